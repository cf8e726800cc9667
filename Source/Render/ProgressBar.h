#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

/** A one-line progress bar on stderr for renders that take a while.

    It appears only after half a second, so short renders print nothing, and is
    redrawn at most ten times a second.
*/
class ProgressBar final
{
public:
    /** total is in samples; a disabled bar never prints. */
    ProgressBar (std::int64_t total, double sampleRate, bool enabled, std::FILE* stream = stderr);

    void update (std::int64_t done);

    /** Draws the full bar and ends its line, if the bar was shown at all. */
    void finish();

    /** Removes the bar from the line, for a message to take its place. */
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    const std::int64_t total;
    const double sampleRate;
    const bool enabled;
    std::FILE* const stream;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn{};
    bool shown = false;

    void draw (std::int64_t done);
};
