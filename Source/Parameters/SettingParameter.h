#pragma once

#include "Settings/SettingsTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A continuous setting of the table (torva::settings) as the host's automatable
    parameter: Drive, and any continuous setting after it.

    Its ID is the setting's identifier and its name the setting's name; hosts store
    automation and project data under the ID (for Drive, "drive", which the LV2 parameter
    IRI ends in). VST 3 and Audio Unit hosts see the parameter's index (Drive: 0), because
    the build forces JUCE's index-based parameter IDs. Never change either.

    Its value lives in the setting's atomic float (torva::SettingsStore) and is stored
    exactly as the host or the editor gives it, without clamping: hosts that write values
    outside the range get them back unchanged, and the signal chain uses them as they are.
    Hosts and users see it as a whole percentage.
*/
class SettingParameter final : public juce::AudioProcessorParameterWithID
{
public:
    /** The storage is owned by the processor and outlives this parameter. */
    SettingParameter (const torva::settings::Setting& continuousSetting, std::atomic<float>& storage);

    const torva::settings::Setting& getSetting() const noexcept { return setting; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;

    /** Whole percentage, truncated toward zero, then " %": 0.53f gives "52 %"
        (torva::percentageText).
    */
    juce::String getText (float value, int maximumStringLength) const override;

    /** Reads back text such as "52 %", "52%" or "52.5" (torva::valueForText); text without
        a number leaves the value where it is.
    */
    float getValueForText (const juce::String& text) const override;

private:
    const torva::settings::Setting& setting;
    std::atomic<float>& value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingParameter)
};
