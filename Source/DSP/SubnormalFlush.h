#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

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

/** The CPU's flush-to-zero and denormals-are-zero modes, set for this object's lifetime
    where they are not set already, and the caller's modes back on exit: subnormal samples
    or Drive values, which would send every sample down the CPU's slow path, then count as
    zeros. Writing the mode costs as much as shaping a few samples, so it is left alone when
    the caller (a host, as most do) has set it.

    x86-64: MXCSR's FTZ and DAZ bits; arm64: FPCR's FZ bit. Where the CPU has no such mode
    for this code to set (other CPUs, WebAssembly), isAvailable is false and nothing is done:
    subnormal results are then computed, and the caller flushes them (flushSubnormals).
*/
class ScopedFlushToZero final
{
public:
#if defined(__x86_64__) || defined(_M_X64)
    static constexpr bool isAvailable = true;
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    static constexpr bool isAvailable = true;
#else
    static constexpr bool isAvailable = false;
#endif

    // Inline: the audio thread pays for this in every block.
    ScopedFlushToZero() noexcept
    {
        if constexpr (isAvailable)
        {
            callersModes = readModes();
            changed = (callersModes & flushToZeroBits) != flushToZeroBits;

            if (changed)
                writeModes (callersModes | flushToZeroBits);
        }
    }

    ~ScopedFlushToZero()
    {
        if (changed)
            writeModes (callersModes);
    }

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
#if defined(__x86_64__) || defined(_M_X64)
    static constexpr std::uint64_t flushToZeroBits = 0x8040; // MXCSR's FTZ and DAZ

    static std::uint64_t readModes() noexcept
    {
        return _mm_getcsr();
    }
    static void writeModes (std::uint64_t modes) noexcept
    {
        _mm_setcsr (static_cast<unsigned int> (modes));
    }
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    static constexpr std::uint64_t flushToZeroBits = std::uint64_t{ 1 } << 24; // FPCR's FZ

    static std::uint64_t readModes() noexcept
    {
        std::uint64_t modes = 0;
        asm volatile("mrs %0, fpcr" : "=r"(modes));
        return modes;
    }

    static void writeModes (std::uint64_t modes) noexcept
    {
        asm volatile("msr fpcr, %0" : : "r"(modes));
    }
#else
    static constexpr std::uint64_t flushToZeroBits = 0;

    static std::uint64_t readModes() noexcept
    {
        return 0;
    }
    static void writeModes (std::uint64_t) noexcept
    {
    }
#endif

    std::uint64_t callersModes = 0;
    bool changed = false;
};
} // namespace torva
