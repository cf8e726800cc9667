#pragma once

#include <optional>
#include <string>
#include <vector>

/** Automated Drive for an offline render, read from a text file.

    One point a line, "time,value": the time in seconds (finite, not negative,
    strictly increasing from line to line) and the Drive amount (0 to 1). Blank
    lines, lines starting with '#' and a first line "time,value" are skipped;
    spaces and tabs around the numbers and Windows line ends are allowed.

    Between two points the value is interpolated linearly, in double precision;
    before the first point it is the first value and after the last point the
    last value.
*/
class DriveAutomation final
{
public:
    struct Point
    {
        double seconds;
        double drive;
    };

    /** The automation in the text, or nothing with the reason (naming the line) in error. */
    static std::optional<DriveAutomation> parse (const std::string& text, std::string& error);

    /** Automation that holds one value for ever. */
    static DriveAutomation constant (double drive);

    /** The Drive amount at this time, rounded to the parameter's float. */
    float valueAt (double seconds) const noexcept;

    const std::vector<Point>& getPoints() const noexcept { return points; }

private:
    explicit DriveAutomation (std::vector<Point> pointsInOrder);

    std::vector<Point> points;
};
