#include "SubnormalFlush.h"

#include <cstdint>
#include <cstring>

namespace torva
{
void flushSubnormals (float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    constexpr std::uint32_t signBit = 0x80000000u;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);

        // A zero exponent field means zero or subnormal: keep only the sign. Branch-free,
        // so the loop vectorises and costs the same on every kind of signal.
        const std::uint32_t keep = (bits & exponentBits) == 0 ? signBit : ~0u;
        bits &= keep;

        std::memcpy (samples + i, &bits, sizeof bits);
    }
}
} // namespace torva
