// Two settings added as docs/architecture.md's checklist adds them (TableWithMoreRows.h: a
// level in dB and a list), through what every new row goes through: the saved state, the
// texts and typed reading, and the host's 0 to 1 of JUCE's parameters.

#include "DSP/FloatBits.h"
#include "Parameters/SettingParameter.h"
#include "Settings/SettingScale.h"
#include "Settings/SettingText.h"
#include "State/SettingsEnvelope.h"
#include "TableWithMoreRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace settings = torva::settings;
using torva::SettingsEnvelope;
using torva::SettingsValues;
using torva::test::TableWithMoreRows;
using torva::test::testColour;
using torva::test::testLevel;
using torva::test::ValuesWithMoreRows;

// Drops the first eight bytes and the last two of a saved state, leaving the settings text between
// them; the state must be at least ten bytes long.
std::string textOf (const std::vector<unsigned char>& state)
{
    return std::string (state.begin() + 8, state.end() - 2);
}

/** Torva's values, the added settings at their defaults. */
ValuesWithMoreRows withMoreRows (const SettingsValues& values)
{
    // Copies each of Torva's settings into the larger table. The rows it adds are not in
    // settings::all, so they keep their defaults.
    ValuesWithMoreRows more;

    for (const auto* setting : settings::all)
    {
        // A setting with choices is copied as its chosen index, any other as its float, each
        // through the setter that matches its kind.
        if (setting->hasChoices())
            more.set (*setting, values.valueOf (*setting));
        else
            more.setNumber (*setting, values.number (*setting));
    }

    return more;
}
} // namespace

TEST (AddedSettings, AtTheirDefaultsTheStateIsTorvasOwnBytes)
{
    // Three sets of values, from all defaults to several changed. Each must give the same bytes
    // with or without the added rows, so rows at their defaults leave older saved states
    // unchanged.
    for (const auto& values :
         { SettingsValues{},
           SettingsValues{}.with (settings::oversampling, 8).withNumber (settings::drive, 0.53f),
           SettingsValues{}.with (settings::dcFilter, 1).with (settings::filters, 1) })
        EXPECT_EQ (SettingsEnvelope::write (withMoreRows (values)), SettingsEnvelope::write (values));
}

TEST (AddedSettings, AreWrittenAwayFromTheirDefaultsAfterTorvasAndReadBack)
{
    const struct
    {
        float level;
        int colour;
        // The exact text expected: added attributes come after Drive, the level before the colour,
        // and floats are written with nine significant digits, as in 0.1f giving "0.100000001",
        // enough to read the same float back.
        const char* text;
    } cases[] = {
        { -6.0f, 0, "<VESKTORVASETTINGS Drive=\"0.200000003\" TestLevel=\"-6\"/>" },
        { 12.0f, 0, "<VESKTORVASETTINGS Drive=\"0.200000003\" TestLevel=\"12\"/>" },
        { 0.1f, 0, "<VESKTORVASETTINGS Drive=\"0.200000003\" TestLevel=\"0.100000001\"/>" },
        { 0.0f, 2, "<VESKTORVASETTINGS Drive=\"0.200000003\" TestColour=\"dark\"/>" },
        { -12.0f, 1, "<VESKTORVASETTINGS Drive=\"0.200000003\" TestLevel=\"-12\" TestColour=\"bright\"/>" },
        // -0 is the default 0: not written.
        { -0.0f, 0, "<VESKTORVASETTINGS Drive=\"0.200000003\"/>" },
    };

    for (const auto& c : cases)
    {
        const auto values = ValuesWithMoreRows{}.withNumber (testLevel, c.level).with (testColour, c.colour);
        const auto state = SettingsEnvelope::write (values);
        EXPECT_EQ (textOf (state), c.text);

        const auto restored = SettingsEnvelope::read<TableWithMoreRows> (state.data(), state.size());
        ASSERT_TRUE (restored.has_value()) << c.text;
        EXPECT_TRUE (restored->restores (testLevel) && restored->restores (testColour)) << c.text;
        // An exact comparison, which the nine-digit text makes possible; the -0 case passes
        // because -0 == 0 for floats.
        EXPECT_EQ (restored->values.number (testLevel), c.level) << c.text;
        EXPECT_EQ (restored->values.valueOf (testColour), c.colour) << c.text;

        // Torva, which knows neither, reads the rest of the state as its own.
        const auto torvas = SettingsEnvelope::read (state.data(), state.size());
        ASSERT_TRUE (torvas.has_value());
        // Torva's own reader skips both added attributes and gets its defaults, so the Drive
        // written above is Torva's default drive.
        EXPECT_EQ (torvas->values, SettingsValues{});
    }
}

TEST (AddedSettings, AStateWithoutThemOrWithAnythingElseRestoresTheirDefaults)
{
    const struct
    {
        const char* attributes;
        float level;
        int colour;
    } cases[] = {
        // Every state saved before they existed.
        { "", 0.0f, 0 },
        { " Oversampling=\"8\" DcFilter=\"on\"", 0.0f, 0 },
        // Not a value on offer, written exactly so.
        { " TestLevel=\"loud\" TestColour=\"Bright\"", 0.0f, 0 },
        { " TestLevel=\"nan\" TestColour=\"\"", 0.0f, 0 },
        { " TestLevel=\"-6 dB\" TestColour=\"1\"", 0.0f, 0 },
        { " TestLevel=\"inf\"", 0.0f, 0 },
        // A number beyond the range is clamped into it.
        { " TestLevel=\"100\" TestColour=\"dark\"", 12.0f, 2 },
        { " TestLevel=\"-1e30\"", -12.0f, 0 },
        { " TestLevel=\"-6\" TestLevel=\"6\"", -6.0f, 0 },
    };

    for (const auto& c : cases)
    {
        // Drive 0.5 in every case shows that an added attribute that cannot be read still leaves
        // the known ones in place.
        const auto text = std::string ("<VESKTORVASETTINGS Drive=\"0.5\"") + c.attributes + "/>";
        const auto state = SettingsEnvelope::envelopeOf (text);

        // Even from values away from their defaults: a restore sets every saved setting.
        auto values = ValuesWithMoreRows{}.withNumber (testLevel, 3.0f).with (testColour, 1);
        const auto restored = SettingsEnvelope::read<TableWithMoreRows> (state.data(), state.size());
        ASSERT_TRUE (restored.has_value()) << text;

        // Only settings the restore reports are copied. The level and colour start at 3 and 1, so
        // an expected 0 shows they were reset to the default, not left alone.
        for (const auto* setting : TableWithMoreRows::settings)
            if (restored->restores (*setting))
                values.setFrom (*setting, restored->values);

        // Out of range is clamped: 100 becomes 12 and -1e30 becomes -12. With a repeated
        // attribute, the first one, -6, is kept.
        EXPECT_EQ (values.number (testLevel), c.level) << text;
        EXPECT_EQ (values.valueOf (testColour), c.colour) << text;
        EXPECT_EQ (values.number (settings::drive), 0.5f) << text;
    }
}

TEST (AddedSettings, DecibelsShowToATenthAndReadAsTyped)
{
    const struct
    {
        float value;
        const char* text;
    } texts[] = {
        { -6.0f, "-6.0 dB" },
        { 0.0f, "0.0 dB" },
        { -0.0f, "0.0 dB" },
        { -0.04f, "0.0 dB" },
        { 0.05f, "0.1 dB" },
        { -0.05f, "-0.1 dB" },
        { 5.96f, "6.0 dB" },
        { 12.0f, "12.0 dB" },
        { -11.94f, "-11.9 dB" },
        { 1.0e30f, "1000000.0 dB" },
        { -std::numeric_limits<float>::infinity(), "-1000000.0 dB" },
        { std::numeric_limits<float>::quiet_NaN(), "0.0 dB" },
    };

    // Shown to a tenth: -0.04 rounds to "0.0" with no minus sign, NaN shows as 0.0, and huge or
    // infinite values stop at ±1000000.0.
    for (const auto& t : texts)
        EXPECT_EQ (settings::textOf (testLevel, t.value), t.text) << t.value;

    const struct
    {
        const char* typed;
        std::optional<float> value;
    } typed[] = {
        { "-6", -6.0f },
        { "-6 dB", -6.0f },
        { "-6dB", -6.0f },
        { " +3.5 DB ", 3.5f },
        { "\xE2\x88\x92"
          "6 dB",
          -6.0f },
        { ".5", 0.5f },
        { "12.25 db", 12.25f },
        { "", std::nullopt },
        { "dB", std::nullopt },
        { "6 %", std::nullopt },
        { "--6", std::nullopt },
        { "+-6", std::nullopt },
        { "six", std::nullopt },
        { "nan", std::nullopt },
        { "inf dB", std::nullopt },
        { "6 dB dB", std::nullopt },
        { "1e3", std::nullopt },
        { "- 6", std::nullopt },
    };

    // Typed text may carry surrounding spaces, a leading sign and a "dB" in any case. It is
    // refused when empty, when it has a doubled sign, a space after the sign, an exponent, nan or
    // inf, or a second unit.
    for (const auto& t : typed)
        EXPECT_EQ (settings::valueOfText (testLevel, t.typed), t.value) << t.typed;

    // What a host shows reads back to a value that shows the same.
    for (int tenths = -130; tenths <= 130; ++tenths)
    {
        // Tenths from -13 to 13 run past the ±12 range, so the round trip is checked for clamped
        // values too.
        const auto shown = settings::textOf (testLevel, static_cast<float> (tenths) / 10.0f);
        const auto read = settings::valueOfText (testLevel, shown);
        ASSERT_TRUE (read.has_value()) << shown;
        EXPECT_EQ (settings::textOf (testLevel, *read), shown);
    }
}

TEST (AddedSettings, JucesParameterSpansTheRangeWithTheHostsZeroToOne)
{
    std::atomic<float> level{ testLevel.range.defaultValue };
    // The parameter writes the level in decibels into the atomic, which starts at the range's
    // default.
    SettingParameter parameter (testLevel, level);

    const struct
    {
        float hostValue;
        // The mapping is linear over -12 to 12. For example, 0.9 gives -12 + 0.9 × 24 = 9.6.
        float decibels;
    } cases[] = { { 0.0f, -12.0f }, { 1.0f, 12.0f }, { 0.5f, 0.0f }, { 0.75f, 6.0f }, { 0.9f, 9.6f } };

    for (const auto& c : cases)
    {
        parameter.setValue (c.hostValue);
        EXPECT_NEAR (level.load(), c.decibels, 1.0e-5f) << c.hostValue;
        EXPECT_NEAR (parameter.getValue(), c.hostValue, 1.0e-7f) << c.hostValue;
    }

    // The ends are exact, both ways.
    for (const float end : { 0.0f, 1.0f })
        EXPECT_EQ (
            settings::normalisedFrom (testLevel.range, settings::valueFromNormalised (testLevel.range, end)),
            end);

    // The 0 dB default is (0 + 12) / 24 = 0.5 on the host's scale.
    EXPECT_EQ (parameter.getDefaultValue(), 0.5f);
    EXPECT_EQ (parameter.getText (0.9f, 1024), "9.6 dB");
    // -6 dB maps to (-6 + 12) / 24 = 0.25.
    EXPECT_EQ (parameter.getValueForText ("-6 dB"), 0.25f);

    parameter.setValue (0.75f);
    // Text that cannot be read leaves the value where it was, 0.75.
    EXPECT_EQ (parameter.getValueForText ("loud"), parameter.getValue());
}
