#pragma once

#include "Settings/Setting.h"

#include <optional>
#include <string>
#include <string_view>

/** A continuous setting's value as hosts show it and users type it, in the setting's unit
    (Range::unit): the VST parameters' texts, the CLAP value texts, the panel's readout and
    typed entry, and torva-render's help and messages all go through these, so that a text
    means the same value everywhere. Plain C++, no JUCE.
*/
namespace torva::settings
{
/** The value as hosts show it: Drive's truncated whole percentage ("52 %" for 0.53,
    torva::percentageText), or decibels to a tenth ("-6.0 dB"). Defined for every float:
    NaN shows as zero, values beyond what the text can hold stop at its end.
*/
std::string textOf (const Setting& setting, float value);

/** The value that typed text names, in the setting's unit, or nothing for text without a
    finite number in that form: Drive's percentage ("52 %", "52%", "52", torva::valueForText),
    or decibels ("-6", "-6 dB", "+3.5dB", the typographic minus too). Not clamped: the
    consumer decides what a value beyond the range does, as for any value a host sends.
*/
std::optional<float> valueOfText (const Setting& setting, std::string_view text);

/** A number of the row (its range, its default, a value typed for its torva-render option)
    in the fewest digits that give it back, with the unit where the number is in it: "0.2",
    "-12 dB".
*/
std::string numberText (const Setting& setting, float value);

/** The number alone does not say what users see, so that texts for people give both
    ("0.2, which is 20 %"): a fraction shown as a percentage. A number in decibels says it.
*/
constexpr bool numberNeedsItsText (const Setting& setting) noexcept
{
    return setting.range.unit == Unit::percentage;
}
} // namespace torva::settings
