#include "Parameters/SettingParameter.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
/** The value for a typed percentage. A whole percentage gets the float nearest
    percent / 100 that shows as that same percentage: the plain quotient can land just
    below it (53 / 100 is 0.529999971f, and 0.529999971f * 100 is 52.9999962f, shown as
    "52 %"), so typing what the host shows would change the display.
*/
float valueForPercentage (float percent)
{
    const float quotient = percent / 100.0f;

    if (percent != std::trunc (percent))
        return quotient;

    const float awayFromZero = std::copysign (std::numeric_limits<float>::infinity(), percent);
    float value = quotient;

    for (int step = 0; step < 8; ++step)
    {
        const float shown = std::trunc (value * 100.0f); // as percentageText truncates

        if (shown == percent)
            return value;

        value = std::nextafter (value, std::abs (shown) < std::abs (percent) ? awayFromZero : -awayFromZero);
    }

    // No float shows exactly this percentage (beyond 2^24 floats skip whole numbers).
    return quotient;
}
} // namespace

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

juce::String SettingParameter::percentageText (float v)
{
    // The product stays in float: 0.53f * 100 is 52.999996f and shows as 52.
    const float percent = v * 100.0f;

    // A host may store anything; give NaN and out-of-int values a defined text
    // instead of an undefined conversion.
    if (std::isnan (percent))
        return "0 %";

    constexpr float intLimit = 2147483648.0f; // 2^31
    const int whole = percent >= intLimit    ? std::numeric_limits<int>::max()
                      : percent <= -intLimit ? std::numeric_limits<int>::min()
                                             : static_cast<int> (percent); // truncates toward zero

    return juce::String (whole) + " %";
}

juce::String SettingParameter::getText (float v, int maximumStringLength) const
{
    const auto text = percentageText (v);
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float SettingParameter::getValueForText (const juce::String& text) const
{
    return valueForText (text).value_or (getValue());
}

std::optional<float> SettingParameter::valueForText (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();

    if (first != last && *first == '+')
        ++first;

    float percent = 0.0f;
    const auto [end, error] = std::from_chars (first, last, percent, std::chars_format::fixed);

    if (error != std::errc() || !std::isfinite (percent))
        return std::nullopt;

    // Only a percent sign may follow the number.
    const auto rest = juce::String::fromUTF8 (end, static_cast<int> (last - end)).trim();

    if (rest.isNotEmpty() && rest != "%")
        return std::nullopt;

    return valueForPercentage (percent);
}
