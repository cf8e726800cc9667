/*
 * Adapts one continuous setting to JUCE's parameter interface: the host works in 0 to 1, while the
 * atomic float holds the value in the setting's own unit. Each read and write converts through
 * normalisedFrom or valueFromNormalised over the setting's range, and text is made from and read
 * into the unit value.
 */
#include "Parameters/SettingParameter.h"

#include "Settings/SettingScale.h"
#include "Settings/SettingText.h"

SettingParameter::SettingParameter (const torva::settings::Setting& continuousSetting,
                                    std::atomic<float>& storage)
    : AudioProcessorParameterWithID (juce::ParameterID{ continuousSetting.identifier, 1 },
                                     continuousSetting.name)
    , setting (continuousSetting)
    , value (storage)
{
    // Settings with choices get no parameter here; the assertion checks this in debug builds only.
    jassert (!setting.hasChoices());
}

float SettingParameter::getValue() const
{
    return torva::settings::normalisedFrom (setting.range, value.load (std::memory_order_relaxed));
}

void SettingParameter::setValue (float newValue)
{
    value.store (torva::settings::valueFromNormalised (setting.range, newValue), std::memory_order_relaxed);
}

float SettingParameter::getDefaultValue() const
{
    return torva::settings::normalisedFrom (setting.range, setting.range.defaultValue);
}

juce::String SettingParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const juce::String text (
        torva::settings::textOf (setting,
                                 torva::settings::valueFromNormalised (setting.range, normalisedValue)));
    // A maximum of zero or less means no limit, so the full text is returned.
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float SettingParameter::getValueForText (const juce::String& text) const
{
    const auto typed = torva::settings::valueOfText (setting, text.toStdString());
    // Text without a number returns the current normalised value, so the host sees no change.
    return typed.has_value() ? torva::settings::normalisedFrom (setting.range, *typed) : getValue();
}
