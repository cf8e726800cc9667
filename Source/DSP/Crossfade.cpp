#include "Crossfade.h"

#include <algorithm>
#include <cmath>

namespace torva
{
namespace
{
/** sin² (pi q / 2) for q from 0 to 1/2: the Taylor series of sin up to x¹¹, whose
    error (below 10⁻¹¹ for x up to pi / 4) is far under a float's rounding.
*/
double risingHalf (double q) noexcept
{
    const double x = 1.5707963267948966 * q;
    const double x2 = x * x;
    const double sine =
        x
        * (1.0
           + x2
                 * (-1.0 / 6.0
                    + x2
                          * (1.0 / 120.0
                             + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0))))));
    return sine * sine;
}
} // namespace

int crossfadeSamples (double sampleRate) noexcept
{
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    return static_cast<int> (std::clamp (rate * crossfadeSeconds, 1.0, 8192.0));
}

float raisedCosine (int step, int length) noexcept
{
    if (step >= length)
        return 1.0f;

    if (step <= 0)
        return 0.0f;

    // 0.5 - 0.5 cos (pi q) is sin² (pi q / 2); past the middle, one less the mirrored
    // first half, where the series is at its most accurate.
    const auto share = [length] (int steps) { return risingHalf (static_cast<double> (steps) / length); };
    return static_cast<float> (2 * step <= length ? share (step) : 1.0 - share (length - step));
}
} // namespace torva
