// Highway compiles this file once per instruction set (foreach_target re-includes it
// with a different HWY_NAMESPACE each time); the dispatch table at the end picks the
// widest set the CPU supports at run time. The build itself targets the architecture's
// baseline, so the one binary runs on every CPU of the architecture.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DSP/VectorShaper.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "DSP/DriveShaper.h"
#include "DSP/VectorShaper.h"

#include <algorithm>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace torva
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using DoubleTag = hn::ScalableTag<double>;
using FloatTag = hn::Rebind<float, DoubleTag>; // as many float lanes as double lanes
using DoubleVector = hn::Vec<DoubleTag>;
using FloatVector = hn::Vec<FloatTag>;
using FloatMask = hn::Mask<FloatTag>;

constexpr size_t maxLanes = HWY_MAX_BYTES / sizeof (double);

// How far the reference and this path may disagree, in absolute terms for s (which
// lies in -1..1) and relative to b for the hump. The platform's exp is within one
// unit in the last place (2^-52 relative); ours is within 1.2 units (tests check
// 2): 3 * 2^-52 together.
//  - s = 2 / (e + 1) - 1 moves by at most half the relative change of e (the slope
//    2e / (e + 1)^2 is at most 1/2): 1.5 * 2^-52. Each side rounds e + 1 (2^-52
//    after the division), the quotient (2^-52) and the subtraction (2^-54): 4.5 *
//    2^-52 for both. Adding the bound to s rounds once more (2^-53). 6.5 in all.
//  - b = (q / 2) * m * d: 3 * 2^-52 from q, two roundings on each side (2^-52 each
//    side), one more for scaling the bracket: 5.5 * 2^-52.
// Both are rounded up to 8 * 2^-52 so that 1 +- bound is exact.
constexpr double curveBound = 0x1p-49;
constexpr double humpBound = 0x1p-49;

/** e^x for |x| <= 128, relative error below 1.2 units in the last place.

    x = k ln2 + r with |r| <= ln2 / 2; e^r from its Taylor series to r^13 (truncation
    below 2^-57); 2^k put straight into the exponent bits. No table, no division, no
    conversion to integers: the rounding constant leaves k in the low mantissa bits.
*/
HWY_INLINE DoubleVector expNear (DoubleTag d, DoubleVector x)
{
    const hn::RebindToUnsigned<DoubleTag> du;
    const auto roundingShift = hn::Set (d, 0x1.8p52);
    const auto scaled = hn::MulAdd (x, hn::Set (d, 0x1.71547652b82fep0), roundingShift);
    const auto k = hn::Sub (scaled, roundingShift);

    // ln2 split so that k * ln2High is exact for every k used here.
    auto r = hn::NegMulAdd (k, hn::Set (d, 0x1.62e42fee00000p-1), x);
    r = hn::NegMulAdd (k, hn::Set (d, 0x1.a39ef35793c76p-33), r);

    auto p = hn::Set (d, 1.0 / 6227020800.0);
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 479001600.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 39916800.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 3628800.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 362880.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 40320.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 5040.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 720.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 120.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 24.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0 / 6.0));
    p = hn::MulAdd (p, r, hn::Set (d, 0.5));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0));
    p = hn::MulAdd (p, r, hn::Set (d, 1.0));

    // The low 12 bits of the shifted value hold k in two's complement.
    const auto exponent =
        hn::Add (hn::ShiftLeft<52> (hn::BitCast (du, scaled)), hn::Set (du, uint64_t{ 1023 } << 52));
    return hn::Mul (p, hn::BitCast (d, exponent));
}

/** The curve for a vector of samples, each with its own Drive (within 0 to 1).
    Lanes set in recompute must be redone by sigmoid(): the reference's exp may round
    them to another float, or the input is NaN (whose bits the reference decides).
*/
HWY_INLINE FloatVector shapeLanes (FloatVector x, FloatVector drive, FloatVector gain, FloatMask& recompute)
{
    const DoubleTag dd;
    const FloatTag df;

    // The slope product in float, one rounding per operation, in the reference's order.
    const auto t = hn::Mul (
        hn::Mul (hn::Add (hn::Mul (drive, hn::Set (df, 5.0f)), hn::Set (df, 0.01f)), hn::Set (df, -10.0f)),
        x);

    // s = 2 / (e + 1) - 1, as the reference does it, from our e. Beyond |t| = 64, e is
    // so large or so small that s is exactly -1 or +1 whatever either exp returns.
    const auto one = hn::Set (dd, 1.0);
    const auto tWide = hn::Min (hn::Max (hn::PromoteTo (dd, t), hn::Set (dd, -64.0)), hn::Set (dd, 64.0));
    const auto s = hn::Sub (hn::Div (hn::Set (dd, 2.0), hn::Add (expNear (dd, tWide), one)), one);

    // Every double within the bound of s rounds to the same float when both ends do.
    const auto sBelow = hn::DemoteTo (df, hn::Sub (s, hn::Set (dd, curveBound)));
    const auto sAbove = hn::DemoteTo (df, hn::Add (s, hn::Set (dd, curveBound)));

    // For |t| < 2^-53 any exp within one unit gives e + 1 == 2 after rounding, so
    // s is exactly 0: silence and denormal input never need the exact path.
    const auto tiny = hn::Lt (hn::Abs (t), hn::Set (df, 0x1p-53f));
    const auto sFloat = hn::IfThenZeroElse (tiny, sBelow);
    const auto curveDecided = hn::Or (hn::Eq (sBelow, sAbove), tiny);

    // The hump. pow (u, 2.0) is exactly u * u in double: u has 24 significant bits, so
    // u * u has at most 48 and fits a double's 53 without rounding, and even the
    // largest and smallest floats square to a normal double. pow is accurate to within
    // one unit, and the exact square is a double, so pow returns exactly that double.
    const auto u = hn::PromoteTo (dd, hn::Add (x, hn::Set (df, 1.0f)));

    // Below -120, q and so b are far under the smallest float: b is a zero with
    // Drive's sign whichever exp computes q.
    const auto a = hn::Max (hn::Mul (hn::Mul (u, u), hn::Set (dd, -5.0)), hn::Set (dd, -120.0));
    const auto r = hn::Mul (expNear (dd, a), hn::Set (dd, 0.5)); // exact, as the reference's q / 2.0
    const auto b =
        hn::Mul (hn::Mul (r, hn::Set (dd, static_cast<double> (humpWeight))), hn::PromoteTo (dd, drive));

    const auto bBelow = hn::DemoteTo (df, hn::Mul (b, hn::Set (dd, 1.0 - humpBound)));
    const auto bAbove = hn::DemoteTo (df, hn::Mul (b, hn::Set (dd, 1.0 + humpBound)));
    const auto humpDecided = hn::Eq (bBelow, bAbove);

    recompute = hn::Not (hn::And (hn::And (curveDecided, humpDecided), hn::Eq (x, x)));

    // The same float operations as the reference: the hump is added after the gain.
    return hn::Add (hn::Mul (sFloat, gain), bBelow);
}

inline bool sameBits (float a, float b) noexcept
{
    std::uint32_t aBits, bBits;
    std::memcpy (&aBits, &a, sizeof aBits);
    std::memcpy (&bBits, &b, sizeof bBits);
    return aBits == bBits;
}

/** Shapes count samples (at most one vector's worth) at a place that holds a whole
    vector's worth of floats.
*/
HWY_INLINE void shapeChunk (float* HWY_RESTRICT samples,
                            size_t count,
                            const std::atomic<float>& drive,
                            FloatVector gainVector,
                            float gain)
{
    const FloatTag df;
    const size_t lanes = hn::Lanes (df);

    // Drive is read afresh for every sample. While it holds still (nearly always) a
    // broadcast avoids reading back the lanes just stored.
    HWY_ALIGN float drives[maxLanes];
    const float first = drive.load (std::memory_order_relaxed);
    bool steady = true;
    drives[0] = first;

    for (size_t i = 1; i < count; ++i)
    {
        drives[i] = drive.load (std::memory_order_relaxed);
        steady = steady && sameBits (drives[i], first);
    }

    for (size_t i = count; i < lanes; ++i)
        drives[i] = first;

    const auto driveVector = steady ? hn::Set (df, first) : hn::Load (df, drives);

    // Drive outside 0 to 1 (or NaN) is a host's oddity: the reference handles it.
    if (!hn::AllTrue (
            df,
            hn::And (hn::Ge (driveVector, hn::Zero (df)), hn::Le (driveVector, hn::Set (df, 1.0f)))))
    {
        for (size_t i = 0; i < count; ++i)
            samples[i] = sigmoid (samples[i], drives[i], humpWeight, gain);
        return;
    }

    const auto x = hn::LoadU (df, samples);
    FloatMask recompute;
    const auto y = shapeLanes (x, driveVector, gainVector, recompute);
    hn::StoreU (y, df, samples);

    if (HWY_LIKELY (hn::AllFalse (df, recompute)))
        return;

    HWY_ALIGN float inputs[maxLanes];
    std::uint8_t flags[maxLanes / 8 + 8] = {};
    hn::Store (x, df, inputs);
    hn::StoreMaskBits (df, recompute, flags);

    for (size_t i = 0; i < count; ++i)
        if ((flags[i / 8] >> (i % 8)) & 1)
            samples[i] = sigmoid (inputs[i], drives[i], humpWeight, gain);
}

// Exported functions cannot be noexcept: Highway's dispatch table would not take them.
void shapeBlock (float* samples, int numSamples, const std::atomic<float>& drive, float gain)
{
    const FloatTag df;
    const size_t lanes = hn::Lanes (df);
    const size_t count = static_cast<size_t> (numSamples);
    const auto gainVector = hn::Set (df, gain);

    size_t i = 0;

    for (; i + lanes <= count; i += lanes)
        shapeChunk (samples + i, lanes, drive, gainVector, gain);

    if (i < count)
    {
        // The tail goes through a full vector on the stack; the padding is never read back.
        HWY_ALIGN float tail[maxLanes] = {};
        const size_t rest = count - i;
        std::memcpy (tail, samples + i, rest * sizeof (float));
        shapeChunk (tail, rest, drive, gainVector, gain);
        std::memcpy (samples + i, tail, rest * sizeof (float));
    }
}

void probeBlock (
    const float* input, float* approximate, std::uint8_t* recomputed, int numSamples, float drive, float gain)
{
    const FloatTag df;
    const size_t lanes = hn::Lanes (df);
    const auto driveVector = hn::Set (df, drive);
    const auto gainVector = hn::Set (df, gain);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); i += lanes)
    {
        const size_t count = std::min (lanes, static_cast<size_t> (numSamples) - i);
        HWY_ALIGN float block[maxLanes] = {};
        std::uint8_t flags[maxLanes / 8 + 8] = {};
        std::memcpy (block, input + i, count * sizeof (float));

        FloatMask recompute;
        hn::Store (shapeLanes (hn::Load (df, block), driveVector, gainVector, recompute), df, block);
        hn::StoreMaskBits (df, recompute, flags);

        for (size_t j = 0; j < count; ++j)
        {
            approximate[i + j] = block[j];
            recomputed[i + j] = (flags[j / 8] >> (j % 8)) & 1;
        }
    }
}

void expBlock (const double* x, double* e, int count)
{
    const DoubleTag dd;
    const size_t lanes = hn::Lanes (dd);

    for (size_t i = 0; i < static_cast<size_t> (count); i += lanes)
    {
        const size_t n = std::min (lanes, static_cast<size_t> (count) - i);
        HWY_ALIGN double block[maxLanes] = {};
        std::memcpy (block, x + i, n * sizeof (double));
        hn::Store (expNear (dd, hn::Load (dd, block)), dd, block);
        std::memcpy (e + i, block, n * sizeof (double));
    }
}

const char* targetName()
{
    return hwy::TargetName (HWY_TARGET);
}
} // namespace HWY_NAMESPACE
} // namespace torva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torva
{
HWY_EXPORT (shapeBlock);
HWY_EXPORT (probeBlock);
HWY_EXPORT (expBlock);
HWY_EXPORT (targetName);

void shapeVector (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept
{
    if (numSamples > 0)
        HWY_DYNAMIC_DISPATCH (shapeBlock) (samples, numSamples, drive, gain);
}

void prepareVectorShaper() noexcept
{
    // The first dispatched call asks the CPU what it supports and remembers the answer.
    (void) vectorShaperTarget();
}

const char* vectorShaperTarget() noexcept
{
    return HWY_DYNAMIC_DISPATCH (targetName)();
}

void probeVectorShaper (const float* input,
                        float* approximate,
                        std::uint8_t* recomputed,
                        int numSamples,
                        float drive,
                        float gain) noexcept
{
    if (numSamples > 0)
        HWY_DYNAMIC_DISPATCH (probeBlock) (input, approximate, recomputed, numSamples, drive, gain);
}

void probeVectorExp (const double* x, double* e, int count) noexcept
{
    if (count > 0)
        HWY_DYNAMIC_DISPATCH (expBlock) (x, e, count);
}
} // namespace torva
#endif
