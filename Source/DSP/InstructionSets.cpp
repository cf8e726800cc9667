/*
 * Works out which of Highway's target bits this CPU and its operating system can run by asking the
 * processor itself. On x86 it reads CPUID leaves 1, 7 and 0x80000001 and the XCR0 register. It
 * grants a target only when every feature group Highway compiles that target for is present. For
 * the AVX targets, the operating system must also save the wider registers. On 64-bit ARM Linux it
 * adds NEON, and SVE and SVE2 where the auxiliary vector reports them.
 */
#include "DSP/InstructionSets.h"

#include <hwy/detect_targets.h>

#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#elif HWY_ARCH_X86 && defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace torva
{
namespace
{
#if HWY_ARCH_X86
struct CpuidRegisters
{
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidRegisters cpuid (std::uint32_t leaf, std::uint32_t subleaf = 0) noexcept
{
    CpuidRegisters r;
#if defined(__GNUC__) || defined(__clang__)
    // The high bit of leaf picks the basic or the extended range. A leaf past that range's maximum
    // is not queried, so its registers stay 0 and its features read as absent.
    if (__get_cpuid_max (leaf & 0x80000000u, nullptr) >= leaf)
        __cpuid_count (leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    int registers[4] = {};
    __cpuidex (registers, static_cast<int> (leaf), static_cast<int> (subleaf));
    r.eax = static_cast<std::uint32_t> (registers[0]);
    r.ebx = static_cast<std::uint32_t> (registers[1]);
    r.ecx = static_cast<std::uint32_t> (registers[2]);
    r.edx = static_cast<std::uint32_t> (registers[3]);
#endif
    return r;
}

/** Which register states the operating system saves on a context switch. */
std::uint64_t enabledRegisterStates() noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    std::uint32_t low = 0, high = 0;
    // xgetbv with ecx = 0 reads XCR0. It is only reached once CPUID reports OSXSAVE, because the
    // && chains at its callers stop first.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t> (high) << 32) | low;
#else
    return _xgetbv (0);
#endif
}

constexpr bool has (std::uint32_t reg, int bit) noexcept
{
    return ((reg >> bit) & 1u) != 0;
}
#endif
} // namespace

std::int64_t supportedInstructionSets() noexcept
{
    // The static target is compiled into the binary, so it is reported whatever the checks below
    // find.
    std::int64_t targets = HWY_STATIC_TARGET;

#if HWY_ARCH_X86
    // The feature groups Highway compiles each x86 target for.
    const auto basic = cpuid (1);
    const auto extended = cpuid (7);
    const auto amd = cpuid (0x80000001u);

    const bool ssse3 = has (basic.edx, 25) && has (basic.edx, 26) && has (basic.ecx, 0) && has (basic.ecx, 9);
    const bool sse4 = ssse3 && has (basic.ecx, 19) && has (basic.ecx, 20) // SSE4.1, SSE4.2
                      && has (basic.ecx, 1) && has (basic.ecx, 25);       // CLMUL, AES

    // Bit 27 of ecx is OSXSAVE. XCR0 bits 1 and 2 (0x6) mean the SSE and AVX states are saved.
    const bool osSavesAvx = has (basic.ecx, 27) && (enabledRegisterStates() & 0x6) == 0x6;
    const bool avx2 = sse4 && osSavesAvx && has (basic.ecx, 28)         // AVX
                      && has (extended.ebx, 5) && has (extended.ebx, 3) // AVX2, BMI1
                      && has (extended.ebx, 8) && has (basic.ecx, 12)   // BMI2, FMA
                      && has (basic.ecx, 29) && has (amd.ecx, 5);       // F16C, LZCNT

    // 0xe6 also needs bits 5 to 7, the opmask and both ZMM states.
    const bool osSavesAvx512 = osSavesAvx && (enabledRegisterStates() & 0xe6) == 0xe6;
    const bool avx3 = avx2 && osSavesAvx512 && has (extended.ebx, 16)     // AVX-512 F
                      && has (extended.ebx, 17) && has (extended.ebx, 30) // DQ, BW
                      && has (extended.ebx, 31);                          // VL

    if (ssse3)
        targets |= HWY_SSSE3;
    if (sse4)
        targets |= HWY_SSE4;
    if (avx2)
        targets |= HWY_AVX2;
    if (avx3)
        targets |= HWY_AVX3;
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
    targets |= HWY_NEON;
#if defined(HWCAP_SVE)
    if ((getauxval (AT_HWCAP) & HWCAP_SVE) != 0)
        targets |= HWY_SVE;
#endif
#if defined(HWCAP2_SVE2)
    if ((getauxval (AT_HWCAP2) & HWCAP2_SVE2) != 0)
        targets |= HWY_SVE2;
#endif
#endif

    return targets;
}
} // namespace torva
