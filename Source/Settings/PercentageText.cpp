#include "Settings/PercentageText.h"

#include "Settings/FloatText.h"

#include <cmath>
#include <limits>

namespace torva
{
std::string percentageText (float value)
{
    // The product stays in float: 0.53f * 100 is 52.999996f and shows as 52.
    const float percent = value * 100.0f;

    // A host may store anything; NaN and values beyond an int get a defined text instead of
    // an undefined conversion.
    if (std::isnan (percent))
        return "0 %";

    constexpr float intLimit = 2147483648.0f; // 2^31
    const int whole = percent >= intLimit    ? std::numeric_limits<int>::max()
                      : percent <= -intLimit ? std::numeric_limits<int>::min()
                                             : static_cast<int> (percent); // truncates toward zero

    return std::to_string (whole) + " %";
}

std::optional<float> valueForText (std::string_view text)
{
    text = trimmed (text);
    const char* first = text.data();
    const char* last = first + text.size();

    if (first != last && *first == '+')
        ++first;

    float percent = 0.0f;
    const auto [end, error] = readFloat (first, last, percent, std::chars_format::fixed);

    if (error != std::errc() || !std::isfinite (percent))
        return std::nullopt;

    // Only a percent sign may follow the number.
    const auto rest = trimmed (std::string_view (end, static_cast<std::size_t> (last - end)));

    if (!rest.empty() && rest != "%")
        return std::nullopt;

    return valueForPercentage (percent);
}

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
} // namespace torva
