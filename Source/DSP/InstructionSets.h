#pragma once

#include <cstdint>

namespace torva
{
/** The instruction sets this CPU and its operating system can run, as Highway's target
    bits (HWY_AVX3, HWY_AVX2, ..., HWY_NEON, ...), always including the baseline.

    Asked of the CPU directly rather than through Highway's runtime library, so that the
    plug-ins carry no dependency on a shared library that hosts' machines may lack.
*/
std::int64_t supportedInstructionSets() noexcept;
} // namespace torva
