#include "SubnormalFlush.h"

#include "FloatBits.h"

#include <cstdint>

namespace torva
{
void flushSubnormals (float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    constexpr std::uint32_t mantissaBits = 0x007fffffu;

    for (int i = 0; i < numSamples; ++i)
    {
        auto bits = bitsOf (samples[i]);

        // A zero exponent field with a non-zero mantissa is subnormal. Branch-free, so
        // the loop vectorises and costs the same on every kind of signal.
        const bool subnormal = (bits & exponentBits) == 0 && (bits & mantissaBits) != 0;
        bits &= subnormal ? 0u : ~0u;

        samples[i] = floatFromBits (bits);
    }
}

} // namespace torva
