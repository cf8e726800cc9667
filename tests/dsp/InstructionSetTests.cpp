// Our own detection of the instruction sets (the plug-ins ask the CPU themselves, so that
// they need no Highway library at run time) against Highway's runtime library on this
// machine: for each instruction set that ours asks about, both must find the same.

#include "DSP/InstructionSets.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace
{
/** What our detection asks the CPU about, besides the baseline that the build targets.
    Highway knows more (AVX3_DL, SVE_256, ...), which the vector shaper is not built for.
*/
#if HWY_ARCH_X86
constexpr std::int64_t askedAbout = HWY_SSSE3 | HWY_SSE4 | HWY_AVX2 | HWY_AVX3;
#elif HWY_ARCH_ARM_A64
constexpr std::int64_t askedAbout = HWY_NEON | HWY_SVE | HWY_SVE2;
#else
constexpr std::int64_t askedAbout = 0;
#endif

std::string namesOf (std::int64_t targets)
{
    std::string names;

    for (; targets != 0; targets &= targets - 1)
        names += (names.empty() ? "" : " ") + std::string (hwy::TargetName (targets & -targets));

    return names.empty() ? "none" : names;
}
} // namespace

TEST (InstructionSets, FindsWhatHighwaysRuntimeFindsOnThisMachine)
{
    const auto compared = askedAbout | HWY_STATIC_TARGET;
    const auto ours = torva::supportedInstructionSets() & compared;
    const auto highways = hwy::SupportedTargets() & compared;

    EXPECT_EQ (ours, highways) << "ours: " << namesOf (ours) << "; Highway's: " << namesOf (highways);
    EXPECT_NE (ours & HWY_STATIC_TARGET, 0) << "the baseline is always there";
    std::cout << "[          ] this machine: " << namesOf (ours) << "\n";
}
