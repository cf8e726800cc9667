// torva-render's options of two settings added as docs/architecture.md's checklist adds them
// (TableWithMoreRows.h: a level in dB and a list): their help, their values and their
// refusals, from their rows alone.

#include "Render/SettingOptions.h"
#include "TableWithMoreRows.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using torva::test::testColour;
using torva::test::testLevel;
using torva::test::ValuesWithMoreRows;
namespace options = torva::options;
} // namespace

TEST (AddedSettingOptions, AreInTheHelpWithTheirRangeOrChoices)
{
    // The option and its value name, "  --test-level DB", are 17 characters, so they are padded to
    // column 24 before the description. The range, the default and the unit all come from the
    // level's row.
    EXPECT_EQ (options::helpFor (testLevel),
               "  --test-level DB       the test level from -12 dB to 12 dB (default 0 dB)\n");
    // "  --test-colour warm|bright|dark" runs past column 24, so the description moves to a line
    // of its own, indented to that column. The choices are joined by bars in the row's order.
    EXPECT_EQ (options::helpFor (testColour),
               "  --test-colour warm|bright|dark\n"
               "                        the test colour (default warm)\n");
}

TEST (AddedSettingOptions, SetTheirValuesAndRefuseOthersSayingWhy)
{
    // A null refusal means the text must be accepted. Level and colour are what the values hold
    // afterwards; for a refused text these are the defaults, 0 dB and the first choice. Both
    // bounds are inclusive and a leading plus is taken, but a unit suffix, "nan" and a capitalised
    // choice are not.
    const struct
    {
        const torva::settings::Setting& setting;
        const char* text;
        float level;
        int colour;
        const char* refusal;
    } cases[] = {
        { testLevel, "-6", -6.0f, 0, nullptr },
        { testLevel, "+3.5", 3.5f, 0, nullptr },
        { testLevel, "12", 12.0f, 0, nullptr },
        { testLevel, "-12", -12.0f, 0, nullptr },
        { testLevel, "12.5", 0.0f, 0, "--test-level must be between -12 dB and 12 dB, not 12.5" },
        { testLevel,
          "-6 dB",
          0.0f,
          0,
          "--test-level needs a number between -12 dB and 12 dB, not \"-6 dB\"" },
        { testLevel, "nan", 0.0f, 0, "--test-level needs a number between -12 dB and 12 dB, not \"nan\"" },
        { testColour, "bright", 0.0f, 1, nullptr },
        { testColour, "dark", 0.0f, 2, nullptr },
        { testColour, "Dark", 0.0f, 0, "--test-colour takes warm, bright or dark, not \"Dark\"" },
    };

    for (const auto& c : cases)
    {
        // Fresh values for each case, so a refused read is checked against the defaults rather
        // than against an earlier case's result.
        ValuesWithMoreRows values;

        try
        {
            options::read (c.setting, c.text, values);
            EXPECT_EQ (c.refusal, nullptr) << c.text;
        }
        catch (const options::Refusal& refusal)
        {
            // When acceptance was expected, the message is compared with an empty string, so the
            // failure prints the unexpected refusal.
            EXPECT_EQ (std::string (refusal.what()), c.refusal != nullptr ? c.refusal : "") << c.text;
        }

        EXPECT_EQ (values.number (testLevel), c.level) << c.text;
        EXPECT_EQ (values.valueOf (testColour), c.colour) << c.text;
    }
}
