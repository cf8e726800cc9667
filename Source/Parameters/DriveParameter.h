#pragma once

#include "DSP/OverdriveCurve.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

/** The one automatable parameter, "Drive".

    Its value lives in the processor's atomic float and is stored exactly as the host
    or the editor gives it, without clamping: hosts that write values outside 0 to 1
    get them back unchanged, and the shaper uses them as they are.
*/
class DriveParameter final : public juce::AudioProcessorParameterWithID
{
public:
    /** Hosts store automation and project data under this ID (the LV2 parameter IRI
        ends in it). Never change it. VST 3 and Audio Unit hosts see parameter ID 0,
        because the build forces JUCE's index-based parameter IDs.
    */
    static constexpr const char* parameterID = "drive";

    static constexpr float defaultValue = torva::defaultDrive;

    /** The storage is owned by the processor and outlives this parameter. */
    explicit DriveParameter (std::atomic<float>& storage);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;

    /** Whole percentage, truncated toward zero, then " %": 0.53f gives "52 %". */
    juce::String getText (float value, int maximumStringLength) const override;

    /** Reads back text such as "52 %", "52%" or "52.5"; text without a number
        leaves the value where it is.
    */
    float getValueForText (const juce::String& text) const override;

    /** The text for any value, as hosts show it. */
    static juce::String percentageText (float value);

    /** The value that typed text names, as getValueForText reads it; nothing for text
        without a number.
    */
    static std::optional<float> valueForText (const juce::String& text);

private:
    std::atomic<float>& value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveParameter)
};
