#pragma once

/** The crossfade of every change of signal path while audio plays (a change of
    oversampling factor, going into and out of bypass): plain C++, no JUCE.
*/
namespace torva
{
/** How long a crossfade lasts: short enough to follow a switch at once, long enough
    that a 20 Hz tone changes path over a tenth of its period without a click.
*/
inline constexpr double crossfadeSeconds = 0.005;

/** crossfadeSeconds in samples at a sample rate, between 1 and 8192; a rate that is
    not finite and positive counts as 44.1 kHz.
*/
int crossfadeSamples (double sampleRate) noexcept;

/** The incoming signal's share at a step of a raised-cosine fade of length steps:
    0.5 - 0.5 cos (pi step / length), so 0 at step 0 and 1 at step length (steps outside
    clamp there), with no corner at either end.

    A fixed polynomial in double precision rather than the C library's cos, which rounds
    differently on different systems: the fade has the same bits everywhere.
*/
float raisedCosine (int step, int length) noexcept;
} // namespace torva
