#pragma once

#include "Settings/SettingsValues.h"

#include <stdexcept>
#include <string>

/** A setting's torva-render option, read and described as its row says
    (settings::RenderOption, and the range and unit of a continuous one): what torva-render's
    command line takes for it, its entry in the help and its refusals. CommandLine reads
    every row of Torva's table through these; any table's rows read the same.
*/
namespace torva::options
{
/** A value that an option may not take; what() is the message. */
class Refusal final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The choice a setting's option names: by its option text, or a number by its digits ("08"
    is 8). Throws a Refusal that lists the choices.
*/
const settings::Choice& choiceFor (const settings::Setting& setting, const std::string& text);

/** A continuous setting's number for its option: a number in its unit ("0.5", "+0.5",
    "-6"), within its range. Throws a Refusal that gives the range.
*/
float numberFor (const settings::Setting& setting, const std::string& text);

/** Sets the setting to what its option's text names. Throws a Refusal. */
template <typename Table>
void read (const settings::Setting& setting, const std::string& text, BasicSettingsValues<Table>& values)
{
    if (setting.hasChoices())
        values.set (setting, choiceFor (setting, text).value);
    else
        values.setNumber (setting, numberFor (setting, text));
}

/** The setting's option values as its choices name them: "1, 2, 4, 8, 16 or 32" with ", "
    and " or ", "linear|low-latency" with "|" alone.
*/
std::string
choicesText (const settings::Setting& setting, const std::string& between, const std::string& beforeLast);

/** The setting's entry in the help. */
std::string helpFor (const settings::Setting& setting);

/** One entry of the help: the usage from column 2, the description from column 24 (on the
    next line after a long usage), words wrapped before column 80.
*/
std::string helpEntry (const std::string& usage, const std::string& description);
} // namespace torva::options
