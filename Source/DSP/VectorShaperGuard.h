#pragma once

/** The bounds that the vector shaper's guard decides with, and the band below which it
    replays the reference's own doubles instead. torva-vector-proof (tools/vector-proof)
    proves that they hold for every input, and docs/exactness.md gives the proof.

    A float rounding is decided when both ends of a bracket around the vector path's double
    round to the same float: every double between them does, the reference's among them.
*/
namespace torva::vectorGuard
{
/** s, the S-curve before its float rounding, 2 / (e^t + 1) - 1: the vector path's and
    the reference's lie within curveRelative |s| + curveAbsolute of each other wherever
    the bracket is used. The relative part covers the vector path's own error, the
    absolute part the reference's roundings of e + 1 and 2 / w, which stay near 2^-52
    however small s is.
*/
inline constexpr double curveRelative = 0x1p-38;
inline constexpr double curveAbsolute = 0x1p-51;

/** b, the hump before its float rounding: within humpRelative b. */
inline constexpr double humpRelative = 0x1p-38;

/** Where |t| lies below this, a float step of s is finer than the reference's own
    roundings, and no bracket decides: there the vector path finds the reference's e
    (the double nearest e^t) from 1 + t + t^2/2 + t^3/6 + t^4/24, and then does the
    reference's own e + 1, 2 / w and q - 1.
*/
inline constexpr float replayBand = 0x1p-16f;

/** The replay's e is taken when every value within replayMargin of its estimate of e^t
    rounds to it; the estimate lies closer to e^t than that.
*/
inline constexpr double replayMargin = 0x1p-83;
} // namespace torva::vectorGuard
