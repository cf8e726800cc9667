// The settings as text without JUCE (Source/Settings/FloatText, PercentageText): floats read
// and written as std::from_chars and std::to_chars do, by the C library where the standard
// library has neither (the WebAssembly build, which runs these cases under node), and Drive's
// typed percentages the same in every build.

#include "DSP/FloatBits.h"
#include "FloatTexts.h"
#include "Settings/FloatText.h"
#include "Settings/PercentageText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{

#if !defined(__EMSCRIPTEN__)
/** The C library's reading against std::from_chars: the end, the error and the value's bits. */
void expectReadAsFromChars (const std::string& text, std::chars_format format)
{
    // Both targets start from the same value, so where neither reading stores anything the bits
    // still agree, and where only one stores they differ.
    const float before = 0.25f;
    float expected = before, actual = before;
    const auto* first = text.data();
    const auto* last = first + text.size();
    const auto wanted = std::from_chars (first, last, expected, format);
    const auto got = torva::readFloatWithStrtof (first, last, actual, format);

    // The characters read are compared even on an error; from_chars still reports the full length
    // of a number out of range.
    ASSERT_EQ (got.ptr - first, wanted.ptr - first) << '"' << text << '"';
    ASSERT_EQ (got.ec, wanted.ec) << '"' << text << '"';
    // A NaN is checked only as a NaN; its bits are compared nowhere.
    ASSERT_EQ (std::isnan (actual), std::isnan (expected)) << '"' << text << '"';

    if (!std::isnan (expected))
        ASSERT_EQ (torva::bitsOf (actual), torva::bitsOf (expected)) << '"' << text << '"';
}

TEST (SettingsText, TheCLibrarysReadingAndWritingAreTheStandardLibrarys)
{
    // A fixed seed gives the same 20000 bit patterns on every run and every build.
    std::mt19937 random (36);
    auto texts = torva::test::floatTextsAtTheEdges();
    std::vector<float> values{ 0.0f,
                               -0.0f,
                               0.2f,
                               1.0f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };

    // Any float's nine digits, and its halfway points to its neighbours in twenty digits
    // (ties round to even).
    for (int i = 0; i < 20000; ++i)
    {
        // Any 32-bit pattern can come up, so NaNs, infinities and subnormals reach the writing
        // check through values; only finite ones give texts.
        const float value = torva::floatFromBits (static_cast<std::uint32_t> (random()));
        values.push_back (value);

        if (std::isfinite (value))
        {
            texts.push_back (torva::nineDigitText (value));
            char text[64];
            // The mean of two neighbouring floats needs one bit more than a float, so it is exact
            // in double. For the largest finite float the neighbour is infinity and the text is an
            // infinity's.
            const double next =
                static_cast<double> (std::nextafter (value, std::numeric_limits<float>::infinity()));
            std::snprintf (text, sizeof (text), "%.20g", (static_cast<double> (value) + next) / 2.0);
            texts.push_back (text);
        }
    }

    for (const auto& text : texts)
        for (const auto format : { std::chars_format::general, std::chars_format::fixed })
        {
            expectReadAsFromChars (text, format);

            // The first failing text ends the test, so one bad reading logs once and not thousands
            // of times.
            if (testing::Test::HasFailure())
                return;
        }

    // Writing is checked for every value, including the NaNs and infinities that were never turned
    // into text.
    for (const float value : values)
        ASSERT_EQ (torva::nineDigitTextWithSnprintf (value), torva::nineDigitText (value)) << value;
}
#endif

TEST (SettingsText, ReadsAndWritesFloatsAsEveryBuildDoes)
{
    struct Case
    {
        const char* text;
        std::optional<float> value; // nothing: not read
        // The characters consumed, checked whether or not the reading succeeds.
        std::size_t length;
    };

    // In the general format, as the saved state reads Drive.
    const Case cases[] = {
        { "0.200000003", 0.2f, 11 },
        { "0.5x", 0.5f, 3 },
        { "-0", -0.0f, 2 },
        { "1e-45", 1.4e-45f, 5 },
        { "1e-05", 1.0e-5f, 5 },
        { "3.40282357e38", std::nullopt, 13 },
        { "1e-50", std::nullopt, 5 },
        { "0e-400", 0.0f, 6 },
        { "+1", std::nullopt, 0 },
        { "0.50000002980232238769531251", 0.50000006f, 28 },
        { ".5", 0.5f, 2 },
        { "1e", 1.0f, 1 },
        { "x", std::nullopt, 0 },
    };

    for (const auto& [text, value, length] : cases)
    {
        // The starting value is never checked; only successful readings compare bits.
        float read = 0.75f;
        const std::string_view view (text);
        const auto result =
            torva::readFloat (view.data(), view.data() + view.size(), read, std::chars_format::general);

        EXPECT_EQ (result.ec == std::errc(), value.has_value()) << text;
        // Out-of-range texts still consume all their characters (13 for "3.40282357e38"), "+1" and
        // "x" consume none, and "1e" stops after the "1".
        EXPECT_EQ (static_cast<std::size_t> (result.ptr - view.data()), length) << text;

        if (value.has_value())
            EXPECT_EQ (torva::bitsOf (read), torva::bitsOf (*value)) << text;
    }

    // Nine significant digits with trailing zeros dropped and a two-digit exponent: 1.0e-5f comes
    // out as "9.99999975e-06".
    EXPECT_EQ (torva::nineDigitText (0.2f), "0.200000003");
    EXPECT_EQ (torva::nineDigitText (1.0e-5f), "9.99999975e-06");
    EXPECT_EQ (torva::nineDigitText (-0.0f), "-0");
    EXPECT_EQ (torva::nineDigitText (1.0f), "1");
}

TEST (SettingsText, DrivesTextAndTypedPercentages)
{
    // 0.53f lies just below 0.53, and its times 100 lies below 53, so the whole percent toward
    // zero is 52. NaN shows as 0, and 1.0e30f is capped at the int maximum.
    EXPECT_EQ (torva::percentageText (0.53f), "52 %");
    EXPECT_EQ (torva::percentageText (0.2f), "20 %");
    EXPECT_EQ (torva::percentageText (-0.105f), "-10 %");
    EXPECT_EQ (torva::percentageText (std::numeric_limits<float>::quiet_NaN()), "0 %");
    EXPECT_EQ (torva::percentageText (1.0e30f), "2147483647 %");

    // "53" reads as the float just above 0.53f, which is why a typed 53 shows again as "53 %" and
    // not "52 %". Surrounding whitespace, one "+" and one trailing "%" are accepted. Exponents,
    // hex, nan, inf and overflow are refused.
    const std::pair<const char*, std::optional<float>> typed[] = {
        { "53", std::nextafter (0.53f, 1.0f) },
        { " +35 ", 0.35f },
        { "12.5%", 0.125f },
        { "-10 %", -0.1f },
        { "\t75\n", 0.75f },
        { "5e1", std::nullopt },
        { "50 % %", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "%", std::nullopt },
        { "nan", std::nullopt },
        { "inf %", std::nullopt },
        { "1e40", std::nullopt },
        { "++5", std::nullopt },
        { "0x10", std::nullopt },
    };

    for (const auto& [text, value] : typed)
    {
        const auto read = torva::valueForText (text);
        // A refused text must give no value, so the value is dereferenced only when one is
        // expected.
        ASSERT_EQ (read.has_value(), value.has_value()) << '"' << text << '"';

        if (value.has_value())
            EXPECT_EQ (torva::bitsOf (*read), torva::bitsOf (*value)) << '"' << text << '"';
    }

    // Every whole percentage typed shows as itself again.
    for (int percent = -100; percent <= 200; ++percent)
        ASSERT_EQ (torva::percentageText (*torva::valueForText (std::to_string (percent))),
                   std::to_string (percent) + " %");
}
} // namespace
