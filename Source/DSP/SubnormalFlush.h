#pragma once

/** Subnormal floats on the way out of the plug-in: plain C++, no JUCE.

    A subnormal sample is inaudible, but it costs the next plug-in in the chain a slow
    path on most CPUs whose host has not set flush-to-zero, so none leave Torva.
*/
namespace torva
{
/** Replaces every subnormal sample by a zero of the same sign, as a CPU's
    flush-to-zero mode would, and leaves every other value (zeros, normal numbers,
    infinities, NaN) untouched.

    Works on the bit patterns with integer operations, so the result is the same
    whether or not the host has set the CPU's flush-to-zero or denormals-are-zero modes.
*/
void flushSubnormals (float* samples, int numSamples) noexcept;
} // namespace torva
