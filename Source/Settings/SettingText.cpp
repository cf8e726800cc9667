/*
 * Chooses a setting's text forms by its unit: percentages go to the PercentageText functions,
 * decibels to decibelText and decibelsOfText here. textOf and valueOfText give what hosts show and
 * what users type; numberText gives the fewest digits that read back, with " dB" after decibels,
 * for help and messages.
 */
#include "Settings/SettingText.h"

#include "Settings/FloatText.h"
#include "Settings/PercentageText.h"

#include <cmath>
#include <cstdlib>

namespace torva::settings
{
namespace
{
// Only ASCII letters fold; texts of different length never match.
bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;

    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [] (char c)
        { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };

        if (lower (a[i]) != lower (b[i]))
            return false;
    }

    return true;
}

/** Tenths of a decibel, rounded half away from zero: "-6.0 dB". Beyond a million decibels
    (no gain means anything there) the text stops at a million.
*/
std::string decibelText (float value)
{
    // NaN shows as "0.0 dB".
    if (std::isnan (value))
        value = 0.0f;

    constexpr double largest = 1.0e6;
    // Clamping in double keeps the tenths within long long: 3e38 becomes 1e6, or 10000000 tenths.
    const double clamped = std::fmin (std::fmax (static_cast<double> (value), -largest), largest);
    const long long tenths = std::llround (clamped * 10.0);

    // Zero has no sign: -0.04 dB shows as "0.0 dB".
    const auto magnitude = std::llabs (tenths);
    // -6.0 becomes -60 tenths, written as "-", then 60 / 10 = 6, ".", 60 % 10 = 0, giving "-6.0
    // dB"; 2.37 gives 24 tenths and "2.4 dB".
    return (tenths < 0 ? "-" : "") + std::to_string (magnitude / 10) + "." + std::to_string (magnitude % 10)
           + " dB";
}

/** A number, perhaps signed with '+', '-' or the typographic minus (U+2212), then perhaps
    "dB" in any case.
*/
std::optional<float> decibelsOfText (std::string_view text)
{
    text = trimmed (text);
    // U+2212 in UTF-8 is these three bytes.
    constexpr std::string_view typographicMinus = "\xE2\x88\x92";
    bool negative = false;

    if (text.substr (0, typographicMinus.size()) == typographicMinus)
    {
        negative = true;
        text.remove_prefix (typographicMinus.size());
    }
    else if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    // Digits or a point next: one sign only.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;

    float number = 0.0f;
    const char* first = text.data();
    const char* last = first + text.size();
    // The fixed format takes no exponent, so in "1e3 dB" the number is 1 and "e3 dB" then fails
    // the unit check.
    const auto [end, error] = readFloat (first, last, number, std::chars_format::fixed);

    if (error != std::errc() || !std::isfinite (number))
        return std::nullopt;

    const auto unit = trimmed (std::string_view (end, static_cast<std::size_t> (last - end)));

    if (!unit.empty() && !equalsIgnoringCase (unit, "dB"))
        return std::nullopt;

    // The sign was taken off before readFloat, so it is put back here.
    return negative ? -number : number;
}

} // namespace

std::string textOf (const Setting& setting, float value)
{
    switch (setting.range.unit)
    {
        case Unit::decibels:
            return decibelText (value);
        case Unit::percentage:
            break;
    }

    return percentageText (value);
}

std::optional<float> valueOfText (const Setting& setting, std::string_view text)
{
    switch (setting.range.unit)
    {
        case Unit::decibels:
            return decibelsOfText (text);
        case Unit::percentage:
            break;
    }

    return valueForText (text);
}

std::string numberText (const Setting& setting, float value)
{
    switch (setting.range.unit)
    {
        case Unit::decibels:
            return shortestText (value) + " dB";
        case Unit::percentage:
            break;
    }

    return shortestText (value);
}
} // namespace torva::settings
