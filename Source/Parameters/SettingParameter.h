#pragma once

#include "Settings/Setting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A continuous setting of the table (torva::settings) as a parameter of JUCE's formats: the
    row that is a VST parameter (Drive, Setting::isVstParameter).

    Its ID is the setting's identifier and its name the setting's name; hosts store
    automation and project data under the ID (for Drive, "drive", which the LV2 parameter
    IRI ends in). VST 3 and Audio Unit hosts see the parameter's index (Drive: 0), because
    the build forces JUCE's index-based parameter IDs. Never change either.

    Hosts see the setting's range as 0 to 1 (torva::settings::normalisedFrom), and its text
    in its unit (torva::settings::textOf): Drive's range is 0 to 1 already, so its value
    passes as it is, and its text is the whole percentage. The value lives in the setting's
    atomic float (torva::SettingsStore) and is stored exactly as the host or the editor
    gives it, without clamping: hosts that write values outside the range get them back
    unchanged, and the signal chain uses them as they are.
*/
class SettingParameter final : public juce::AudioProcessorParameterWithID
{
public:
    /** The storage is owned by the processor and outlives this parameter. */
    SettingParameter (const torva::settings::Setting& continuousSetting, std::atomic<float>& storage);

    const torva::settings::Setting& getSetting() const noexcept { return setting; }

    /** The host's 0 to 1. */
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;

    /** The text of the host's 0 to 1, in the setting's unit: Drive's whole percentage,
        truncated toward zero ("52 %" for 0.53, torva::percentageText).
    */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** The host's 0 to 1 for typed text in the setting's unit ("52 %", "52%" or "52.5" for
        Drive, torva::settings::valueOfText); text without a number leaves the value where
        it is.
    */
    float getValueForText (const juce::String& text) const override;

private:
    const torva::settings::Setting& setting;
    std::atomic<float>& value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingParameter)
};
