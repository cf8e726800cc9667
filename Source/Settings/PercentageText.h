#pragma once

#include <optional>
#include <string>
#include <string_view>

/** A continuous setting (Drive) as hosts show it and users type it: a whole percentage.
    Plain C++, no JUCE: the host parameter (SettingParameter), the CLAP plug-in's value
    texts, the panel and the browser's build (its page and Web Audio Module) all read and
    show Drive through these, so that "52 %" means the same value everywhere.
*/
namespace torva
{
/** The whole percentage, truncated toward zero, then " %": 0.53f (52.999996 % in float)
    gives "52 %". NaN gives "0 %"; a percentage beyond an int stops at the int's end.
*/
std::string percentageText (float value);

/** The value that typed text names: a number, perhaps with a '+' in front, spaces round it
    and a percent sign after it ("52 %", "52%", " +52.5 "), as a percentage; nothing for text
    without a finite number in that form. A whole percentage gets valueForPercentage's value.
*/
std::optional<float> valueForText (std::string_view text);

/** The value for a percentage. A whole percentage gets the float nearest percent / 100 that
    shows as that same percentage: the plain quotient can land just below it (53 / 100 is
    0.529999971f, which shows as "52 %"), so typing what the host shows would change it. A
    fraction gets the plain quotient.
*/
float valueForPercentage (float percent);
} // namespace torva
