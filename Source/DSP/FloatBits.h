#pragma once

#include <cstdint>
#include <cstring>

/** The bits of a float or a double, and back. Our outputs are compared, hashed and
    cached by their bits (NaNs and signed zeros included), so one spelling serves all.
*/
namespace torva
{
inline std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline float floatFromBits (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline double doubleFromBits (std::uint64_t bits) noexcept
{
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}
} // namespace torva
