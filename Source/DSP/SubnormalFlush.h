#pragma once

/** Subnormal floats on the way out of the plug-in: plain C++, no JUCE.

    A subnormal sample is inaudible, but it costs the next plug-in in the chain a slow
    path on most CPUs whose host has not set flush-to-zero, so none leave Torva.
*/
namespace torva
{
/** Replaces every subnormal sample by +0 and leaves every other value (zeros of either
    sign, normal numbers, infinities, NaN) untouched.

    The zero is unsigned so that the result is the same whether a subnormal was flushed
    here or already by the CPU while computing it: the processor runs with the CPU's
    flush-to-zero mode set, which turns a tiny negative hump into -0 one step earlier,
    and -0 plus the curve's +0 is +0. Works on the bit patterns with integer operations,
    so it gives the same result whatever the CPU's flush-to-zero and denormals-are-zero
    modes.
*/
void flushSubnormals (float* samples, int numSamples) noexcept;
} // namespace torva
