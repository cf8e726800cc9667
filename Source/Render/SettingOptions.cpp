/*
 * Turns a setting's command-line text into a value, and describes the setting for the help.
 * choiceFor and numberFor check an option's text against the setting's choices or range, and throw
 * a Refusal whose message names the option and what it accepts. choicesText joins the choices that
 * have option text. helpFor builds a usage and a description from the setting's render row and its
 * choices or range, and helpEntry lays them out in columns.
 */
#include "Render/SettingOptions.h"

#include "Render/NumberText.h"
#include "Settings/SettingText.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace torva::options
{
std::string
choicesText (const settings::Setting& setting, const std::string& between, const std::string& beforeLast)
{
    std::vector<std::string> names;

    // Choices with empty option text cannot be named on the command line, so they are left out of
    // the list.
    for (const auto& choice : setting.choices)
        if (!choice.optionText.empty())
            names.emplace_back (choice.optionText.c_str());

    std::string text;

    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 < names.size() ? between : beforeLast) + names[i];

    return text;
}

const settings::Choice& choiceFor (const settings::Setting& setting, const std::string& text)
{
    const auto* choice = setting.choices.optionNamed (text);

    // Text that is not itself an option name is retried as a whole number in plain digits, so "08"
    // finds the choice named "8".
    if (int number = 0; choice == nullptr && parseWholeInt (text, number))
        choice = setting.choices.optionNamed (std::to_string (number));

    if (choice == nullptr)
        throw Refusal (std::string (setting.render.name) + " takes " + choicesText (setting, ", ", " or ")
                       + ", not \"" + text + "\"");

    return *choice;
}

float numberFor (const settings::Setting& setting, const std::string& text)
{
    const auto& range = setting.range;
    // The range text is built before parsing so that both refusals can quote it.
    const auto between = settings::numberText (setting, range.minimum) + " and "
                         + settings::numberText (setting, range.maximum);
    double number = 0.0;

    if (!parseWholeNumber (text, number) || !std::isfinite (number))
        throw Refusal (std::string (setting.render.name) + " needs a number between " + between + ", not \""
                       + text + "\"");

    // The check is made in double, before the narrowing to float on return.
    if (number < range.minimum || number > range.maximum)
    {
        // Where the number alone does not say what users see: "(0.2 is 20 %)".
        const auto shown = settings::numberNeedsItsText (setting)
                               ? " (" + settings::numberText (setting, range.defaultValue) + " is "
                                     + settings::textOf (setting, range.defaultValue) + ")"
                               : std::string();
        throw Refusal (std::string (setting.render.name) + " must be between " + between + shown + ", not "
                       + text);
    }

    return static_cast<float> (number);
}

std::string helpEntry (const std::string& usage, const std::string& description)
{
    constexpr std::size_t indent = 24, width = 80;
    std::string text = "  " + usage;
    std::size_t column = text.size();

    // A usage that comes within two columns of column 24 gets its own line: a 22-character usage
    // makes column 24, and 24 + 2 > 24 moves the description down.
    if (column + 2 > indent)
    {
        text += "\n";
        column = 0;
    }

    std::istringstream words (description);
    bool lineStart = true;

    for (std::string word; words >> word;)
    {
        // A word that would pass column 80 starts a new line. A word longer than a line is still
        // written whole, because the first word on a line is never wrapped.
        if (!lineStart && column + 1 + word.size() > width)
        {
            text += "\n";
            column = 0;
            lineStart = true;
        }

        if (lineStart)
        {
            // Pads to column 24 from wherever the line stands: after "  -x", at column 4, this
            // adds 20 spaces.
            text += std::string (indent - column, ' ');
            column = indent;
        }
        else
        {
            text += ' ';
            ++column;
        }

        text += word;
        column += word.size();
        lineStart = false;
    }

    return text + "\n";
}

std::string helpFor (const settings::Setting& setting)
{
    const auto& option = setting.render;
    const auto usage =
        std::string (option.name) + " "
        + (option.valueName != nullptr ? std::string (option.valueName) : choicesText (setting, "|", "|"));
    std::string description;

    // When the usage shows a value name rather than the choices, the choices are spelled out at
    // the start of the description instead.
    if (setting.hasChoices() && option.valueName != nullptr)
        description += choicesText (setting, ", ", " or ") + ": ";

    description += option.what;

    if (setting.hasChoices())
    {
        description += std::string (" (default ") + setting.choices.byDefault().optionText.c_str() + ")";
    }
    else
    {
        const auto& range = setting.range;
        description += " from " + settings::numberText (setting, range.minimum) + " to "
                       + settings::numberText (setting, range.maximum) + " (default "
                       + settings::numberText (setting, range.defaultValue)
                       + (settings::numberNeedsItsText (setting)
                              ? ", which is " + settings::textOf (setting, range.defaultValue)
                              : std::string())
                       + ")";
    }

    // An empty details string adds no extra sentence.
    if (*option.details != '\0')
        description += std::string (". ") + option.details;

    return helpEntry (usage, description);
}
} // namespace torva::options
