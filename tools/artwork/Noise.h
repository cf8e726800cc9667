#pragma once

#include <cmath>
#include <cstdint>

namespace torva::artwork
{
/** Integer-hash noise: the same numbers on every platform and compiler, so the
    artwork regenerates byte for byte (std:: distributions give no such promise).
*/
inline float hashNoise (std::int64_t x, std::int64_t y, std::uint32_t seed) noexcept
{
    auto h = static_cast<std::uint32_t> (x) * 0x8da6b343u ^ static_cast<std::uint32_t> (y) * 0xd8163841u
             ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return static_cast<float> (h & 0xffffffu) / static_cast<float> (0xffffffu) * 2.0f - 1.0f;
}

inline float smoothStep (float edge0, float edge1, float x) noexcept
{
    const float t = std::fmin (1.0f, std::fmax (0.0f, (x - edge0) / (edge1 - edge0)));
    return t * t * (3.0f - 2.0f * t);
}

/** Smooth one-dimensional value noise in -1..1 with features about one unit apart. */
inline float valueNoise (float t, std::uint32_t seed, std::int64_t lane = 0) noexcept
{
    const float cell = std::floor (t);
    const auto i = static_cast<std::int64_t> (cell);
    const float f = t - cell;
    const float blend = f * f * (3.0f - 2.0f * f);
    return hashNoise (i, lane, seed) * (1.0f - blend) + hashNoise (i + 1, lane, seed) * blend;
}
} // namespace torva::artwork
