/*
 * Draws a one-line text progress bar for a render, counting samples done against a total known up
 * front. update() throttles drawing: nothing until half a second after construction, then at most
 * one redraw per 100 ms. draw() starts with a carriage return and ends with an
 * erase-to-end-of-line escape, so each redraw overwrites the last, and it sets shown. finish() and
 * clear() check shown, so a bar that was never drawn leaves no trace.
 */
#include "Render/ProgressBar.h"

#include <algorithm>
#include <string>

namespace
{
std::string clockTime (double seconds)
{
    const auto whole = static_cast<long long> (seconds);
    char text[32];
    // Minutes are not capped at 59: 3725.9 seconds truncates to 3725 and prints 62:05.
    std::snprintf (text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}
} // namespace

ProgressBar::ProgressBar (std::int64_t totalSamples, double rate, bool isEnabled, std::FILE* output)
    : total (totalSamples)
    , sampleRate (rate)
    , enabled (isEnabled)
    , stream (output)
{
}

void ProgressBar::update (std::int64_t done)
{
    if (!enabled)
        return;

    const auto now = Clock::now();

    if (!shown && now - start < std::chrono::milliseconds (500))
        return;

    if (shown && now - lastDrawn < std::chrono::milliseconds (100))
        return;

    lastDrawn = now;
    draw (done);
}

void ProgressBar::finish()
{
    if (!shown)
        return;

    draw (total);
    std::fputc ('\n', stream);
    std::fflush (stream);
    shown = false;
}

void ProgressBar::clear()
{
    if (!shown)
        return;

    std::fputs ("\r\033[K", stream);
    std::fflush (stream);
    shown = false;
}

void ProgressBar::draw (std::int64_t done)
{
    constexpr int width = 32;
    // With no samples to render the bar counts as full instead of dividing by zero, and progress
    // past the total is clamped, so 130 of 100 samples shows 100 %.
    const double fraction =
        total > 0 ? std::clamp (static_cast<double> (done) / static_cast<double> (total), 0.0, 1.0) : 1.0;
    // Rounds down: at 0.49 done, 0.49 × 32 = 15.68 fills 15 of the 32 cells.
    const auto filled = static_cast<int> (fraction * width);

    std::string bar (static_cast<size_t> (filled), '#');
    bar.append (static_cast<size_t> (width - filled), '-');

    const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    const double audioDone = static_cast<double> (done) / sampleRate;
    // Seconds of audio per second of wall time: 10 s rendered in 2 s shows 5.0x realtime.
    const double speed = elapsed > 0.0 ? audioDone / elapsed : 0.0;

    std::fprintf (stream,
                  "\rRendering [%s] %3d%%  %s / %s  %.1fx realtime\033[K",
                  bar.c_str(),
                  static_cast<int> (fraction * 100.0),
                  clockTime (audioDone).c_str(),
                  clockTime (static_cast<double> (total) / sampleRate).c_str(),
                  speed);
    std::fflush (stream);
    shown = true;
}
