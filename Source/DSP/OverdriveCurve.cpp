#include "OverdriveCurve.h"
#include "ExactExp.h"
#include "FloatBits.h"
#include "TargetDispatch.h"
#include "VectorShaper.h"

#include <algorithm>

namespace torva
{
namespace
{
float quieted (float nan) noexcept
{
    // The quiet bit, as the CPU sets it on a signalling NaN.
    return floatFromBits (bitsOf (nan) | 0x00400000u);
}
} // namespace

float sigmoid (float x, float drive, float weight, float gain) noexcept
{
    // A NaN sample comes out as itself, quieted. Computed, it would meet a NaN Drive or gain
    // in some operation, and which of two NaNs an operation passes on depends on the order
    // the compiler put the operands in: the bits would differ between builds.
    if (x != x)
        return quieted (x);

    // The slope product stays in float, one rounding per operation, in this order.
    const float t = slopeOf (drive) * x;
    const double e = exactExp (static_cast<double> (t));

    // exp overflowing to inf gives -1, underflowing to 0 gives +1: never NaN for finite t.
    const float s = static_cast<float> (2.0 / (e + 1.0) - 1.0);

    // The hump is added after the gain: it is not level-compensated.
    return (s * gain) + hump (x, drive, weight);
}

float hump (float x, float drive, float weight) noexcept
{
    if (!(weight > 0.0f)) // a NaN weight counts as no hump
        return 0.0f;

    const float u = x + 1.0f;
    // pow (u, 2.0) exactly: a float's 24 significant bits square to at most 48, which a
    // double holds, and every float's square lies within the double range.
    const double p = static_cast<double> (u) * static_cast<double> (u);
    const double q = exactExp (p * -5.0);
    const double r = q / 2.0;
    const float m = std::min (0.5f, weight);
    return static_cast<float> ((r * static_cast<double> (m)) * static_cast<double> (drive));
}

float levelCompensation (float drive) noexcept
{
    return compensatedLevel / sigmoid (compensatedLevel, drive, humpWeight, 1.0f);
}

void shapeScalar (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = sigmoid (samples[i], drive.load (std::memory_order_relaxed), humpWeight, gain);
}

void shape (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept
{
#if TORVA_SCALAR_SHAPER
    shapeScalar (samples, numSamples, drive, gain);
#else
    shapeVector (samples, numSamples, drive, gain);
#endif
}

void prepareShaper() noexcept
{
    dispatch::prepare();
}
} // namespace torva
