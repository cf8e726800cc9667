#pragma once

#include <cstdint>
#include <vector>

namespace torva::test
{
/** A level that the benchmarks measure at: uniform noise in -1..1 times the gain. */
struct InputLevel
{
    const char* name; // for tables: "full scale", "-20 dBFS", ...
    const char* key;  // for command lines: "0", "-20", ..., "subnormal", "silence"
    float gain;
};

/** Full scale, -20, -60, -90 (a 16-bit recording's floor), -120 and -140 dBFS, subnormal
    (every sample below 2^-126) and silence: a fade's way down to nothing.
*/
inline constexpr InputLevel inputLevels[] = {
    { "full scale", "0", 1.0f },
    { "-20 dBFS", "-20", 0.1f },
    { "-60 dBFS", "-60", 1.0e-3f },
    { "-90 dBFS", "-90", 3.16227766e-5f },
    { "-120 dBFS", "-120", 1.0e-6f },
    { "-140 dBFS", "-140", 1.0e-7f },
    { "subnormal", "subnormal", 0x1p-130f },
    { "silence", "silence", 0.0f },
};

/** Uniform noise in -1..1 times gain, the same for a seed in every program on a system. */
std::vector<float> levelNoise (int numSamples, float gain, std::uint32_t seed);
} // namespace torva::test
