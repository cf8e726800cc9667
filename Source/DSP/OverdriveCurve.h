#pragma once

#include <atomic>

/** The overdrive curve and its block loop: plain C++, no JUCE, so the tests, the
    benchmarks and the exhaustive checker run exactly the code that ships.

    Every float and double step below is part of the sound: hosts recall projects
    and expect the same output bits, so the order and precision of each operation
    are fixed. This unit is compiled with -ffp-contract=off so that no fused
    multiply-add changes a rounding, and its exp is exactExp (correctly rounded), not
    the C library's, so that the bits are the same on every platform.
*/
namespace torva
{
/** The default Drive: 0.2, where a double-click on the knob returns to (a double, as the
    knob counts), and as a new instance's float value, the float nearest it.
*/
inline constexpr double defaultDriveOnTheKnob = 0.2;
inline constexpr float defaultDrive = static_cast<float> (defaultDriveOnTheKnob);

/** Weight of the bell-shaped term centred on -1 that makes the curve asymmetric. */
inline constexpr float humpWeight = 0.4f;

/** The input level that comes out unchanged whatever the Drive amount. */
inline constexpr float compensatedLevel = 0.6f;

/** The curve's slope factor ((drive * 5) + 0.01) * -10 in float, one rounding per step in
    this order; the curve's argument is t = slopeOf (drive) * x.
*/
constexpr float slopeOf (float drive) noexcept
{
    return ((drive * 5.0f) + 0.01f) * -10.0f;
}

/** The S-curve with its hump: returns (s * gain) + b for the input sample x.

    s = 2 / (exp (t) + 1) - 1 with t = ((drive * 5) + 0.01) * -10 * x,
    b = min (0.5, weight) * drive * exp (-5 (x + 1)^2) / 2, only when weight > 0.
*/
// The name the product's design gives the curve's function, kept as it is.
float sigmoid (float x, float drive, float weight, float gain) noexcept;

/** The hump alone, b as sigmoid() adds it: 0 unless weight > 0. It depends on x only
    through u = x + 1 in float.
*/
float hump (float x, float drive, float weight) noexcept;

/** The gain that brings an input of 0.6 back out at 0.6 at this Drive amount. */
float levelCompensation (float drive) noexcept;

/** Shapes numSamples samples in place, one at a time through sigmoid().
    Drive is read afresh for every sample so that automation bends the curve from
    the next sample on; the gain was worked out once for the block by the caller.
*/
void shapeScalar (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept;

/** Shapes numSamples samples in place with the fastest path this machine offers
    (see VectorShaper.h). Gives the same output bits as shapeScalar.
*/
void shape (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept;

/** Does once, off the audio thread, what the first call of shape() (or of the
    oversampling filters) would otherwise do: find out which instruction set this CPU
    offers.
*/
void prepareShaper() noexcept;
} // namespace torva
