#include "Parameters/SettingParameter.h"

#include "Settings/PercentageText.h"

SettingParameter::SettingParameter (const torva::settings::Setting& continuousSetting,
                                    std::atomic<float>& storage)
    : AudioProcessorParameterWithID (juce::ParameterID{ continuousSetting.identifier, 1 },
                                     continuousSetting.name)
    , setting (continuousSetting)
    , value (storage)
{
    jassert (!setting.hasChoices());
}

float SettingParameter::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void SettingParameter::setValue (float newValue)
{
    value.store (newValue, std::memory_order_relaxed);
}

float SettingParameter::getDefaultValue() const
{
    return setting.range.defaultValue;
}

juce::String SettingParameter::getText (float v, int maximumStringLength) const
{
    const juce::String text (torva::percentageText (v));
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float SettingParameter::getValueForText (const juce::String& text) const
{
    return torva::valueForText (text.toStdString()).value_or (getValue());
}
