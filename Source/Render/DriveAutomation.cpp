/*
 * Parses a drive-curve text file into a sorted list of time/value points and answers the Drive
 * value at any time by linear interpolation. Parsing works line by line: it trims each line, skips
 * blanks, comments and one leading header, and splits each remaining line at its single comma.
 * Each point must be finite, in time order and within the Drive parameter's range. parse and
 * constant are the only ways to build an automation, and both leave at least one point, which
 * valueAt relies on.
 */
#include "Render/DriveAutomation.h"

#include "Render/NumberText.h"
#include "Settings/SettingText.h"
#include "Settings/SettingsTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>

namespace
{
// Carriage returns count as spaces, so lines from Windows files lose the '\r' that getline leaves.
// A line of only spaces becomes empty and is skipped as blank.
std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r");

    if (first == std::string::npos)
        return {};

    const auto last = text.find_last_not_of (" \t\r");
    return text.substr (first, last - first + 1);
}

/** The whole field, spaces around it aside, as a number. */
bool parseNumber (const std::string& field, double& result)
{
    return parseWholeNumber (trimmed (field), result);
}

// Spaces and tabs are removed and letters lowercased before comparing, so "Time, Value" and
// "TIME,VALUE" both count as the header.
bool isHeader (const std::string& line)
{
    auto lower = line;
    lower.erase (std::remove_if (lower.begin(), lower.end(), [] (char c) { return c == ' ' || c == '\t'; }),
                 lower.end());
    std::transform (lower.begin(),
                    lower.end(),
                    lower.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return lower == "time,value";
}
} // namespace

DriveAutomation::DriveAutomation (std::vector<Point> pointsInOrder)
    : points (std::move (pointsInOrder))
{
}

// The single point at time 0 is both the first and the last point, so valueAt returns its value at
// every time.
DriveAutomation DriveAutomation::constant (double drive)
{
    return DriveAutomation ({ Point{ 0.0, drive } });
}

std::optional<DriveAutomation> DriveAutomation::parse (const std::string& text, std::string& error)
{
    const auto& drive = torva::settings::drive;
    std::vector<Point> points;

    // Editors on Windows like to start with a byte order mark.
    const std::string byteOrderMark = "\xef\xbb\xbf";
    // Only a mark at the very start is removed; text shorter than the mark just fails the compare
    // and is kept whole.
    std::istringstream lines (text.compare (0, byteOrderMark.size(), byteOrderMark) == 0
                                  ? text.substr (byteOrderMark.size())
                                  : text);
    std::string line;
    int lineNumber = 0;
    bool mayBeHeader = true;

    // lineNumber counts blank and comment lines too, so the number in the error matches the line
    // in the file.
    const auto fail = [&] (const std::string& reason)
    {
        error = "line " + std::to_string (lineNumber) + ": " + reason;
        return std::nullopt;
    };

    while (std::getline (lines, line))
    {
        ++lineNumber;
        const auto content = trimmed (line);

        if (content.empty() || content.front() == '#')
            continue;

        // std::exchange clears the flag on the first line with content, so only that line may be a
        // header; a later "time,value" line fails as a bad number.
        if (std::exchange (mayBeHeader, false) && isHeader (content))
            continue;

        const auto comma = content.find (',');

        // Exactly one comma is required, so "1,0.5,2" and "1 0.5" are both refused with the same
        // message.
        if (comma == std::string::npos || content.find (',', comma + 1) != std::string::npos)
            return fail ("expected \"time,value\", got \"" + content + "\"");

        Point point{};

        if (!parseNumber (content.substr (0, comma), point.seconds) || !std::isfinite (point.seconds))
            return fail ("the time \"" + trimmed (content.substr (0, comma))
                         + "\" is not a number of seconds");

        if (!parseNumber (content.substr (comma + 1), point.drive) || !std::isfinite (point.drive))
            return fail (std::string ("the ") + drive.name + " value \""
                         + trimmed (content.substr (comma + 1)) + "\" is not a number");

        if (point.seconds < 0.0)
            return fail ("the time is negative");

        // Times must strictly increase, so a repeated time is refused. This keeps every interval
        // in valueAt longer than zero.
        if (!points.empty() && point.seconds <= points.back().seconds)
            return fail ("the times must increase from line to line");

        if (point.drive < drive.range.minimum || point.drive > drive.range.maximum)
            return fail (std::string ("the ") + drive.name + " value must be between "
                         + torva::settings::numberText (drive, drive.range.minimum) + " and "
                         + torva::settings::numberText (drive, drive.range.maximum));

        points.push_back (point);
    }

    if (points.empty())
    {
        error = "no \"time,value\" points";
        return std::nullopt;
    }

    return DriveAutomation (std::move (points));
}

// points is not empty here, because parse refuses an empty list and constant makes one point.
float DriveAutomation::valueAt (double seconds) const noexcept
{
    if (seconds <= points.front().seconds)
        return static_cast<float> (points.front().drive);

    if (seconds >= points.back().seconds)
        return static_cast<float> (points.back().drive);

    // Times at or beyond either end were handled above, so the first point later than seconds is
    // neither the first nor past the end, and after - 1 is valid. For example, with points (0, 0)
    // and (2, 1), at 0.5 s the value is 0 + (1 - 0) * 0.5 / 2 = 0.25.
    const auto after = std::upper_bound (points.begin(),
                                         points.end(),
                                         seconds,
                                         [] (double t, const Point& p) { return t < p.seconds; });
    const auto& p1 = *after;
    const auto& p0 = *(after - 1);

    return static_cast<float> (p0.drive
                               + (p1.drive - p0.drive) * (seconds - p0.seconds) / (p1.seconds - p0.seconds));
}
