// torva-web-settings: writes the settings table (Source/Settings/SettingsTable.h) as an
// ES module for the site, so that torva.js, the worklet, the page and the Web Audio Module
// read the same rows as the plug-ins do.
//   torva-web-settings <output settings.js> <version>
// The build runs it whenever the table or the program changes.

#include "Settings/SettingsTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace
{
namespace settings = torva::settings;

/** A JSON string: the table's texts are plain ASCII, but say so if one is not. */
std::string quoted (std::string_view text)
{
    // Builds a JSON string literal: a backslash goes before each double quote and each backslash,
    // so a"b comes out as "a\"b". Bytes at or above 0x80 pass through unchanged. Only bytes below
    // 0x20 throw, and main's catch turns that into exit status 1 before the output file is opened.
    std::string result = "\"";

    for (const char character : text)
    {
        if (character == '"' || character == '\\')
            result += '\\';

        // The cast is needed because char may be signed, and a byte above 0x7f would then be
        // negative and compare below 0x20.
        if (static_cast<unsigned char> (character) < 0x20)
            throw std::invalid_argument ("a control character in the settings table");

        result += character;
    }

    return result + "\"";
}

/** A float as the shortest decimal that reads back as the same float. */
std::string number (float value)
{
    char text[32];

    // Tries 1 to 9 significant digits and stops at the first text that strtof reads back as the
    // same float. For example, 0.5f already matches at "%.1g" as "0.5". When no shorter text
    // matches, the nine-digit form from the last pass stays in text.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, static_cast<double> (value));

        if (std::strtof (text, nullptr) == value)
            break;
    }

    return text;
}

// Kind::list, and any value outside the three enumerators, both reach the final return and give
// "list".
const char* kindName (settings::Kind kind)
{
    switch (kind)
    {
        case settings::Kind::continuous:
            return "continuous";
        case settings::Kind::toggle:
            return "toggle";
        case settings::Kind::list:
            break;
    }

    return "list";
}

// Writes one row as a JSON object, indented to sit inside main's array. A row with choices lists
// them in the table's order, with their value, label and saved text; any other row gives its
// range. Commas go between entries but never after the last one, so the text also parses as JSON.
std::string describe (const settings::Setting& setting, std::size_t row)
{
    std::ostringstream out;
    out << "  {\n"
        << "    \"row\": " << row << ",\n"
        << "    \"identifier\": " << quoted (setting.identifier) << ",\n"
        << "    \"name\": " << quoted (setting.name) << ",\n"
        << "    \"kind\": " << quoted (kindName (setting.kind)) << ",\n";

    if (setting.hasChoices())
    {
        out << "    \"choices\": [\n";

        for (std::size_t i = 0; i < setting.choices.count; ++i)
        {
            const auto& choice = setting.choices[i];
            out << "      { \"value\": " << choice.value << ", \"label\": " << quoted (choice.label.view())
                << ", \"savedText\": " << quoted (choice.savedText.view()) << " }"
                << (i + 1 < setting.choices.count ? ",\n" : "\n");
        }

        out << "    ],\n";
    }
    else
    {
        out << "    \"range\": { \"minimum\": " << number (setting.range.minimum)
            << ", \"maximum\": " << number (setting.range.maximum)
            << ", \"defaultValue\": " << number (setting.range.defaultValue) << " },\n";
    }

    out << "    \"inMenu\": " << (setting.inMenu ? "true" : "false") << ",\n";
    // A setting whose saved attribute is a null pointer is written as JSON null, not as a string.
    out << "    \"savedAttribute\": "
        << (setting.saved.attribute != nullptr ? quoted (setting.saved.attribute) : std::string ("null"))
        << "\n"
        << "  }";
    return out.str();
}
} // namespace

int main (int argc, char** argv)
{
    // Exit status 2 means wrong arguments; status 1 means a rejected row or a failed write.
    if (argc != 3)
    {
        std::cerr << "usage: torva-web-settings <output settings.js> <version>\n";
        return 2;
    }

    std::ostringstream module;
    module << "// Torva's settings, as Source/Settings/SettingsTable.h describes them; written by\n"
           << "// torva-web-settings at build time. Each row: its identifier, what users see, its\n"
           << "// range or its choices (the default first), whether the panel's menu offers it\n"
           << "// and its saved-state attribute.\n"
           << "export const version = " << quoted (argv[2]) << ";\n\n"
           << "export const settings = Object.freeze([\n";

    // Every row is formatted in memory before the output file is opened, so a row that quoted
    // rejects leaves an existing output file as it was.
    try
    {
        for (std::size_t row = 0; row < std::size (settings::all); ++row)
            module << describe (*settings::all[row], row)
                   << (row + 1 < std::size (settings::all) ? ",\n" : "\n");
    }
    catch (const std::exception& error)
    {
        std::cerr << "torva-web-settings: " << error.what() << "\n";
        return 1;
    }

    module << "]);\n";

    // trunc drops any earlier contents; binary writes the newlines exactly as they are in the
    // text.
    std::ofstream output (argv[1], std::ios::binary | std::ios::trunc);
    output << module.str();

    // flush returns the stream, whose test fails when opening the path or writing to it failed.
    if (!output.flush())
    {
        std::cerr << "torva-web-settings: cannot write " << argv[1] << "\n";
        return 1;
    }

    return 0;
}
