/*
 * Tests DriveAutomation's parsing of "time,value" text and its lookup of a value at a time. parsed
 * expects parse to succeed and errorFor expects it to fail and returns the message. The tests
 * check interpolation and holding beyond the ends, the formatting that is tolerated, and the exact
 * message for each kind of mistake.
 */
#include <gtest/gtest.h>

#include "Render/DriveAutomation.h"

namespace
{
DriveAutomation parsed (const std::string& text)
{
    std::string error;
    auto automation = DriveAutomation::parse (text, error);
    EXPECT_TRUE (automation.has_value()) << error;
    // On failure the EXPECT reports the error, and a constant -1 comes back, outside 0 to 1, so
    // later value checks fail too.
    return automation.value_or (DriveAutomation::constant (-1.0));
}

std::string errorFor (const std::string& text)
{
    std::string error;
    EXPECT_FALSE (DriveAutomation::parse (text, error).has_value()) << text;
    return error;
}
} // namespace

TEST (DriveAutomation, InterpolatesBetweenPointsAndHoldsOutside)
{
    // From 1 s to 3 s Drive rises from 0.2 to 0.6, so 2 s gives 0.4 and 2.5 s gives 0.5; from 3 s
    // to 4 s it falls to 0.1, so 3.5 s gives 0.35. Before 1 s it holds 0.2, after 4 s it holds
    // 0.1.
    const auto automation = parsed ("1,0.2\n3,0.6\n4,0.1\n");

    const struct
    {
        double seconds;
        float drive;
    } cases[] = { { 0.0, 0.2f }, { 1.0, 0.2f },  { 2.0, 0.4f }, { 2.5, 0.5f },
                  { 3.0, 0.6f }, { 3.5, 0.35f }, { 4.0, 0.1f }, { 1e9, 0.1f } };

    for (const auto& c : cases)
        EXPECT_EQ (automation.valueAt (c.seconds), c.drive) << c.seconds << " s";

    EXPECT_EQ (DriveAutomation::constant (0.75).valueAt (123.0), 0.75f);
}

TEST (DriveAutomation, AcceptsHeadersCommentsSpacesAndWindowsLineEnds)
{
    // A UTF-8 byte order mark, a header, a comment, a blank line, CR LF endings, spaces, a tab and
    // "+2.5e0" all pass; only two points remain, and 1.25 s lies halfway from 0 at 0 s to 1 at 2.5
    // s, giving 0.5.
    const auto automation =
        parsed ("\xef\xbb\xbftime , value\r\n# start quiet\r\n\r\n  0 ,\t0\r\n  +2.5e0, 1 \r\n");
    ASSERT_EQ (automation.getPoints().size(), 2u);
    EXPECT_EQ (automation.valueAt (1.25), 0.5f);
}

TEST (DriveAutomation, NamesTheLineOfEveryMistake)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        { "", "no \"time,value\" points" },
        { "# only a comment\n", "no \"time,value\" points" },
        { "0 0.5\n", "line 1: expected \"time,value\", got \"0 0.5\"" },
        { "0,0.5,1\n", "line 1: expected \"time,value\", got \"0,0.5,1\"" },
        { "0,0.5\n\nx,0.5\n", "line 3: the time \"x\" is not a number of seconds" },
        { "0,0.5\n1,\n", "line 2: the Drive value \"\" is not a number" },
        { "0,0,5\n", "line 1: expected \"time,value\", got \"0,0,5\"" },
        { "-1,0.5\n", "line 1: the time is negative" },
        { "inf,0.5\n", "line 1: the time \"inf\" is not a number of seconds" },
        { "1,0.5\n1,0.6\n", "line 2: the times must increase from line to line" },
        { "2,0.5\n1,0.6\n", "line 2: the times must increase from line to line" },
        { "0,1.01\n", "line 1: the Drive value must be between 0 and 1" },
        { "0,-0.2\n", "line 1: the Drive value must be between 0 and 1" },
        { "time,value\ntime,value\n", "line 2: the time \"time\" is not a number of seconds" },
    };

    // Messages are compared whole. Line numbers count blank and comment lines, and a header is
    // accepted only on the first line; a second one is read as a bad time.
    for (const auto& c : cases)
        EXPECT_EQ (errorFor (c.text), c.error) << c.text;
}
