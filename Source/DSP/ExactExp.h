#pragma once

/** e^x in double precision, correctly rounded (to nearest), the same bits on every
    platform: the curve's one transcendental function does not depend on the C library,
    whose exp rounds differently from one system to another in rare cases.

    Plain portable C++ on IEEE-754 doubles without excess precision, compiled with
    -ffp-contract=off: no fused multiply-add, no long double, no wide integers, no
    library maths. Real-time safe: no allocation, no lock, no state; the tables are
    constant data.
*/
namespace torva
{
/** e^x rounded to the nearest double.

    Proven correctly rounded, by comparison with GNU MPFR, for every argument the curve
    gives it: every float widened to double, and (double) u * (double) u * -5.0 for every
    float u (tools/exp-proof). For any other double the result is correctly rounded
    unless e^x lies within 2^-99 (relative) of the midpoint between two doubles, where it
    may round to the other side.

    NaN gives NaN, +inf and everything above the largest finite result +inf, -inf 0;
    results below the smallest normal double are correctly rounded subnormals or 0.
*/
double exactExp (double x) noexcept;

/** For the proof tool and the tests: the quick stage of exactExp on its own. True and
    the correctly rounded e^x in result where its error bound decides the rounding, false
    where exactExp goes on to the accurate stage.
*/
bool exactExpQuickStage (double x, double& result) noexcept;

/** For the proof tool and the tests: the accurate stage on its own, for any x. True and
    the correctly rounded e^x where its error bound decides the rounding; false where even
    it cannot (result then holds its nearest guess, which exactExp returns).
*/
bool exactExpAccurateStage (double x, double& result) noexcept;
} // namespace torva
