// Highway compiles this file once per instruction set (foreach_target re-includes it
// with a different HWY_NAMESPACE each time); the tables at the end pick the widest
// set the CPU supports at run time. The build itself targets the architecture's
// baseline, so the one binary runs on every CPU of the architecture.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DSP/VectorShaper.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/VectorShaper.h"

#include <algorithm>
#include <array>
#include <atomic>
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
// lies in -1..1) and relative to b for the hump. The reference's exp (exactExp) is
// correctly rounded: within half a unit in the last place, 2^-53 relative. Ours is
// within 2^-39 (the polynomials' 2^-39.6 or 2^-41.5 plus reduction and evaluation, far
// less; the tests check it); the reciprocal below within 2^-41.
//  - s = 2 / (e + 1) - 1 moves by at most half the relative change of e (the slope
//    2e / (e + 1)^2 is at most 1/2): 2^-40 from our exp, 2^-54 from the reference's.
//    Our 2y - 1 with y within 2^-41 of 1 / (e + 1): 2^-40. The roundings of e + 1,
//    of the quotient and of the subtraction on both sides, and of adding the bound
//    to s: under 2^-49. Together under 1.01 * 2^-39.
//  - b = q * m / 2 * d: 2^-39 from our exp, 2^-53 from the reference's, two roundings
//    on each side and the scaling of the bracket: under 1.01 * 2^-39.
// Both get a margin of about two; 1 +- bound is exact. A looser bound only sends more
// samples to the exact path; with these, for uniform noise, about one in 84 at Drive 0
// (where s stays small and its float steps are fine), one in 2800 at Drive 0.2 and one
// in 5700 at Drive 1.
constexpr double curveBound = 0x1p-38;
constexpr double humpBound = 0x1p-38;

// Two ways to e^x, both Chebyshev fits, highest power first. Without a table, x =
// k ln2 + r with |r| <= ln2 / 2 and a degree-8 fit of e^r: relative error below
// 2^-39.6. With AVX-512's in-register table of 2^(j/8), x = (k + j/8) ln2 + r with
// |r| <= ln2 / 16 and a degree-5 fit: below 2^-41.5, in three fewer operations.
struct ExpCoefficients
{
    std::array<double, 9> wide;
    std::array<double, 6> narrow;
};

constexpr ExpCoefficients expCoefficients{ { 0x1.a160af3b486d9p-16,
                                             0x1.a1b277bf05163p-13,
                                             0x1.6c164950bdeabp-10,
                                             0x1.11107ae0d01d6p-7,
                                             0x1.555555760904ep-5,
                                             0x1.555555a71eff0p-3,
                                             0x1.fffffffff6629p-2,
                                             0x1.ffffffffcfe7ap-1,
                                             0x1.0000000000000p+0 },
                                           { 0x1.1115c4f21562ep-7,
                                             0x1.555d9023a5e62p-5,
                                             0x1.55555547ba4ddp-3,
                                             0x1.ffffffd061440p-2,
                                             0x1.00000000000bbp+0,
                                             0x1.000000000051ap+0 } };

constexpr ExpCoefficients scaledBy (double factor)
{
    ExpCoefficients scaled{};

    for (size_t i = 0; i < scaled.wide.size(); ++i)
        scaled.wide[i] = expCoefficients.wide[i] * factor;

    for (size_t i = 0; i < scaled.narrow.size(); ++i)
        scaled.narrow[i] = expCoefficients.narrow[i] * factor;

    return scaled;
}

// The hump's constant factor m / 2 rides along in the polynomial.
constexpr ExpCoefficients humpCoefficients = scaledBy (0.5 * static_cast<double> (humpWeight));

// AVX-512 has a double reciprocal estimate, an eight-entry table lookup within a
// register, and scales by a power of two in one step.
#undef TORVA_AVX512_HELPERS
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
#define TORVA_AVX512_HELPERS 1
#else
#define TORVA_AVX512_HELPERS 0
#endif

/** factor * e^x for -128 <= x <= 128, with c the coefficients scaled by a factor near
    1 or below: relative error below 2^-39.

    No division and no conversion to integers: the rounding constant leaves k in the
    low mantissa bits of the shifted value.
*/
HWY_INLINE DoubleVector expNear (DoubleTag d, DoubleVector x, const ExpCoefficients& c)
{
    const auto roundingShift = hn::Set (d, 0x1.8p52);

#if TORVA_AVX512_HELPERS
    // k = round (8x / ln2); its low three bits pick 2^(j/8) from the table, k / 8 (with
    // three fraction bits, exact) reduces x and, rounded down, scales the result.
    const auto scaled = hn::MulAdd (x, hn::Set (d, 0x1.71547652b82fep+3), roundingShift);
    const auto kOver8 = hn::MulAdd (scaled, hn::Set (d, 0.125), hn::Set (d, -0x1.8p49));
    const auto r = hn::NegMulAdd (kOver8, hn::Set (d, 0x1.62e42fefa39efp-1), x);

    auto p = hn::MulAdd (hn::Set (d, c.narrow[0]), r, hn::Set (d, c.narrow[1]));
    p = hn::MulAdd (p, r, hn::Set (d, c.narrow[2]));
    p = hn::MulAdd (p, r, hn::Set (d, c.narrow[3]));
    p = hn::MulAdd (p, r, hn::Set (d, c.narrow[4]));
    p = hn::MulAdd (p, r, hn::Set (d, c.narrow[5]));

    const auto powersOfTwo = _mm512_setr_pd (0x1.0000000000000p+0,
                                             0x1.172b83c7d517bp+0,
                                             0x1.306fe0a31b715p+0,
                                             0x1.4bfdad5362a27p+0,
                                             0x1.6a09e667f3bcdp+0,
                                             0x1.8ace5422aa0dbp+0,
                                             0x1.ae89f995ad3adp+0,
                                             0x1.d5818dcfba487p+0);
    const auto eighths = _mm512_permutexvar_pd (_mm512_castpd_si512 (scaled.raw), powersOfTwo);
    return DoubleVector{ _mm512_scalef_pd (_mm512_mul_pd (p.raw, eighths), kOver8.raw) };
#else
    const auto scaled = hn::MulAdd (x, hn::Set (d, 0x1.71547652b82fep0), roundingShift);
    const auto k = hn::Sub (scaled, roundingShift);
    const auto r = hn::NegMulAdd (k, hn::Set (d, 0x1.62e42fefa39efp-1), x);

    // Estrin's scheme: half the latency of Horner's for two more multiplications, so
    // that more samples are in flight at once.
    const auto& w = c.wide;
    const auto r2 = hn::Mul (r, r);
    const auto r4 = hn::Mul (r2, r2);
    const auto p01 = hn::MulAdd (hn::Set (d, w[7]), r, hn::Set (d, w[8]));
    const auto p23 = hn::MulAdd (hn::Set (d, w[5]), r, hn::Set (d, w[6]));
    const auto p45 = hn::MulAdd (hn::Set (d, w[3]), r, hn::Set (d, w[4]));
    const auto p67 = hn::MulAdd (hn::Set (d, w[1]), r, hn::Set (d, w[2]));
    const auto p03 = hn::MulAdd (p23, r2, p01);
    const auto p47 = hn::MulAdd (p67, r2, p45);
    const auto p48 = hn::MulAdd (hn::Set (d, w[0]), r4, p47);
    const auto p = hn::MulAdd (p48, r4, p03);

    // The low 12 bits of the shifted value hold k in two's complement; shifted up they
    // add k to the exponent of p (which stays a normal double for the x used here).
    const hn::RebindToUnsigned<DoubleTag> du;
    return hn::BitCast (d, hn::Add (hn::BitCast (du, p), hn::ShiftLeft<52> (hn::BitCast (du, scaled))));
#endif
}

/** 1 / v for 1 <= v <= 2^100 within 2^-41, without the slow vector division: an
    estimate y0 with relative error h, then y0 (1 + h + h^2 + ... + h^n), which is
    within h^(n+1). x86's float estimate is good to 11.4 bits (n = 3), AVX-512's double
    estimate to 14 (n = 2), Arm's to 8 (n = 5).
*/
HWY_INLINE DoubleVector reciprocal (DoubleTag d, DoubleVector v)
{
#if TORVA_AVX512_HELPERS
    const auto y0 = DoubleVector{ _mm512_rcp14_pd (v.raw) };
    constexpr int terms = 2;
#else
    const FloatTag df;
    const auto y0 = hn::PromoteTo (d, hn::ApproximateReciprocal (hn::DemoteTo (df, v)));
    constexpr int terms = HWY_ARCH_X86 ? 3 : 5;
#endif
    const auto h = hn::NegMulAdd (v, y0, hn::Set (d, 1.0));
    auto sum = h;

    for (int i = 1; i < terms; ++i)
        sum = hn::MulAdd (sum, h, h);

    return hn::MulAdd (y0, sum, y0);
}

/** Which inputs a vector holds: only ordinary ones (2^-60 <= |x| <= 1.25, as in nearly
    all audio), or any float at all (silence, denormals, hot or huge values,
    infinities, NaN).
*/
enum class Inputs
{
    ordinary,
    any
};

/** Lanes whose input is ordinary: |t| <= 50.1 * 1.25 stays within the exp's range and
    e + 1 within float range for the reciprocal's estimate, and u * u <= 5.1 keeps q far
    above the smallest float. False for NaN.
*/
HWY_INLINE FloatMask ordinaryInputs (FloatVector x)
{
    const FloatTag df;
    const auto magnitude = hn::Abs (x);
    return hn::And (hn::Ge (magnitude, hn::Set (df, 0x1p-60f)), hn::Le (magnitude, hn::Set (df, 1.25f)));
}

/** The curve for a vector of samples whose Drive (within 0 to 1) gives the slope
    ((d * 5) + 0.01) * -10 in float and driveWide in double, per lane.
    Lanes left out of exact must be redone by sigmoid(): the reference's exp may round
    them to another float, or the input is NaN (whose bits the reference decides).
*/
template <Inputs inputs>
HWY_INLINE FloatVector
shapeLanes (FloatVector input, FloatVector slope, DoubleVector driveWide, FloatVector gain, FloatMask& exact)
{
    const DoubleTag dd;
    const FloatTag df;
    constexpr bool any = inputs == Inputs::any;

    // Below 2^-60 an input gives exactly what 0 gives: |t| < 2^-54, where the reference's
    // exp gives exactly 1 (any exp within one unit gives e + 1 == 2 after rounding), so s
    // is exactly 0; and x + 1 is 1. Taking 0 keeps silence off the exact path and
    // denormals (with the slow microcode paths they take) out of the arithmetic.
    const auto tiny =
        any ? hn::Lt (hn::Abs (input), hn::Set (df, 0x1p-60f)) : hn::MaskFromVec (hn::Zero (df));
    const auto x = any ? hn::IfThenZeroElse (tiny, input) : input;

    // s = 2 / (e + 1) - 1 from our e, with t in float as the reference has it. Beyond
    // |t| = 64, e is so large or so small that s is exactly -1 or +1 in double
    // whatever either exp returns.
    const auto product = hn::Mul (slope, x);
    const auto t = any ? hn::Min (hn::Max (product, hn::Set (df, -64.0f)), hn::Set (df, 64.0f)) : product;
    const auto y =
        reciprocal (dd, hn::Add (expNear (dd, hn::PromoteTo (dd, t), expCoefficients), hn::Set (dd, 1.0)));
    const auto s = hn::MulAdd (y, hn::Set (dd, 2.0), hn::Set (dd, -1.0));

    // Every double within the bound of s rounds to the same float when both ends do.
    const auto sBelow = hn::DemoteTo (df, hn::Sub (s, hn::Set (dd, curveBound)));
    const auto sAbove = hn::DemoteTo (df, hn::Add (s, hn::Set (dd, curveBound)));
    const auto sFloat = any ? hn::IfThenZeroElse (tiny, sBelow) : sBelow;
    const auto curveDecided = any ? hn::Or (hn::Eq (sBelow, sAbove), tiny) : hn::Eq (sBelow, sAbove);

    // The hump: the same exact square in double as the reference's (u has 24 significant
    // bits, so u * u has at most 48), so a = u * u * -5 is its argument to the bit.
    const auto u = hn::PromoteTo (dd, hn::Add (x, hn::Set (df, 1.0f)));
    const auto a = hn::Mul (hn::Mul (u, u), hn::Set (dd, -5.0));

    // Below -104, q * m / 2 * d is under half the smallest float for any Drive up to
    // 1, so b is a zero with Drive's sign whichever exp computes q; exactly zero here,
    // so that nothing underflows on the way. Ordinary inputs keep a above -26.
    const auto q =
        any ? hn::IfThenElseZero (hn::Ge (a, hn::Set (dd, -104.0)),
                                  expNear (dd, hn::Max (a, hn::Set (dd, -104.0)), humpCoefficients))
            : expNear (dd, a, humpCoefficients);
    const auto b = hn::Mul (q, driveWide);

    const auto bBelow = hn::DemoteTo (df, hn::Mul (b, hn::Set (dd, 1.0 - humpBound)));
    const auto bAbove = hn::DemoteTo (df, hn::Mul (b, hn::Set (dd, 1.0 + humpBound)));
    const auto decided = hn::And (curveDecided, hn::Eq (bBelow, bAbove));
    exact = any ? hn::And (decided, hn::Eq (input, input)) : decided;

    // The same float operations as the reference: the hump is added after the gain.
    return hn::Add (hn::Mul (sFloat, gain), bBelow);
}

inline bool driveInRange (float drive) noexcept
{
    return drive >= 0.0f && drive <= 1.0f; // false for NaN
}

/** Shapes count samples with sigmoid(), each at its own Drive: where Drive lies outside 0
    to 1 (or is NaN), a host's oddity that the vector path leaves to the reference.
*/
HWY_NOINLINE void shapeWithReference (float* samples, const float* drives, size_t count, float gain) noexcept
{
    for (size_t i = 0; i < count; ++i)
        samples[i] = sigmoid (samples[i], drives[i], humpWeight, gain);
}

/** Redoes with sigmoid() the first count lanes of one vector that the guard did not find
    exact, from their inputs and Drives.
*/
HWY_INLINE void recomputeInexact (float* samples,
                                  FloatVector inputs,
                                  FloatMask exact,
                                  const float* drives,
                                  size_t count,
                                  float gain) noexcept
{
    const FloatTag df;

    if (hn::AllTrue (df, exact))
        return;

    HWY_ALIGN float inputLanes[maxLanes];
    std::uint8_t flags[maxLanes / 8 + 8] = {};
    hn::Store (inputs, df, inputLanes);
    hn::StoreMaskBits (df, hn::Not (exact), flags);

    for (size_t i = 0; i < count; ++i)
        if ((flags[i / 8] >> (i % 8)) & 1)
            samples[i] = sigmoid (inputLanes[i], drives[i], humpWeight, gain);
}

/** Shapes count samples (at most one vector's worth) at a place that holds a whole
    vector's worth, each with its own Drive from drives (padded to a whole vector).
*/
HWY_NOINLINE void shapeWithMovingDrive (float* HWY_RESTRICT samples,
                                        const float* HWY_RESTRICT drives,
                                        size_t count,
                                        FloatVector gainVector,
                                        float gain) noexcept
{
    const FloatTag df;
    const DoubleTag dd;

    if (!std::all_of (drives, drives + count, driveInRange))
    {
        shapeWithReference (samples, drives, count, gain);
        return;
    }

    // Each lane's slope as the reference works it out (the padding repeats drives[0]).
    HWY_ALIGN float slopes[maxLanes];

    for (size_t i = 0; i < hn::Lanes (df); ++i)
        slopes[i] = slopeOf (drives[i]);

    const auto x = hn::LoadU (df, samples);
    FloatMask exact;
    hn::StoreU (shapeLanes<Inputs::any> (x,
                                         hn::Load (df, slopes),
                                         hn::PromoteTo (dd, hn::Load (df, drives)),
                                         gainVector,
                                         exact),
                df,
                samples);
    recomputeInexact (samples, x, exact, drives, count, gain);
}

/** What silence comes out as, worked out once with sigmoid() and reused while Drive
    holds still: every input below 2^-60 gives exactly this (see shapeLanes).
*/
class SilenceOutput
{
public:
    float at (float drive, float gain) noexcept
    {
        const auto bits = bitsOf (drive);

        if (!known || bits != driveBits)
        {
            value = sigmoid (0.0f, drive, humpWeight, gain);
            driveBits = bits;
            known = true;
        }

        return value;
    }

private:
    std::uint32_t driveBits = 0;
    bool known = false;
    float value = 0.0f;
};

/** Shapes count samples, at most two vectors' worth, at a place that holds two whole
    vectors' worth of floats. Two vectors at a time give the out-of-order core two
    independent chains of exps to overlap.
*/
HWY_INLINE void shapePair (float* HWY_RESTRICT samples,
                           size_t count,
                           const std::atomic<float>& drive,
                           FloatVector gainVector,
                           float gain,
                           SilenceOutput& silence) noexcept
{
    const FloatTag df;
    const DoubleTag dd;
    const size_t lanes = hn::Lanes (df);

    // Drive is read afresh for every sample. Nearly always every read gives the same
    // value, which then serves the whole pair as a broadcast.
    const float first = drive.load (std::memory_order_relaxed);
    const std::uint32_t firstBits = bitsOf (first);
    bool steady = true;

    HWY_UNROLL (16)
    for (size_t i = 1; i < count; ++i)
        steady = steady && bitsOf (drive.load (std::memory_order_relaxed)) == firstBits;

    if (HWY_UNLIKELY (!steady))
    {
        // Drive moved while the pair was read. Read it again, keeping every value: a
        // later read is as much the sample's own read as the first was.
        HWY_ALIGN float drives[2 * maxLanes];

        for (size_t i = 0; i < count; ++i)
            drives[i] = drive.load (std::memory_order_relaxed);

        for (size_t i = count; i < 2 * lanes; ++i)
            drives[i] = drives[0];

        shapeWithMovingDrive (samples, drives, std::min (count, lanes), gainVector, gain);

        if (count > lanes)
            shapeWithMovingDrive (samples + lanes, drives + lanes, count - lanes, gainVector, gain);

        return;
    }

    // Every sample's Drive, for the reference wherever it steps in (rarely: filled then).
    HWY_ALIGN float drives[2 * maxLanes];

    if (HWY_UNLIKELY (!driveInRange (first)))
    {
        std::fill (drives, drives + count, first);
        shapeWithReference (samples, drives, count, gain);
        return;
    }

    const auto slope = hn::Set (df, slopeOf (first));
    const auto driveWide = hn::Set (dd, static_cast<double> (first));
    const auto x0 = hn::LoadU (df, samples);
    const auto x1 = hn::LoadU (df, samples + lanes);
    FloatMask exact0, exact1;

    if (HWY_LIKELY (hn::AllTrue (df, hn::And (ordinaryInputs (x0), ordinaryInputs (x1)))))
    {
        hn::StoreU (shapeLanes<Inputs::ordinary> (x0, slope, driveWide, gainVector, exact0), df, samples);
        hn::StoreU (shapeLanes<Inputs::ordinary> (x1, slope, driveWide, gainVector, exact1),
                    df,
                    samples + lanes);
    }
    else
    {
        // Silence and denormals: one value for all (false for NaN, which needs its own).
        const auto inaudible = hn::Set (df, 0x1p-60f);

        if (hn::AllTrue (df, hn::And (hn::Lt (hn::Abs (x0), inaudible), hn::Lt (hn::Abs (x1), inaudible))))
        {
            const auto output = hn::Set (df, silence.at (first, gain));
            hn::StoreU (output, df, samples);
            hn::StoreU (output, df, samples + lanes);
            return;
        }

        hn::StoreU (shapeLanes<Inputs::any> (x0, slope, driveWide, gainVector, exact0), df, samples);
        hn::StoreU (shapeLanes<Inputs::any> (x1, slope, driveWide, gainVector, exact1), df, samples + lanes);
    }

    if (HWY_LIKELY (hn::AllTrue (df, hn::And (exact0, exact1))))
        return;

    std::fill (drives, drives + count, first);
    recomputeInexact (samples, x0, exact0, drives, std::min (count, lanes), gain);

    if (count > lanes)
        recomputeInexact (samples + lanes, x1, exact1, drives + lanes, count - lanes, gain);
}

// Exported functions cannot be noexcept: Highway's dispatch table would not take them.
void shapeBlock (float* samples, int numSamples, const std::atomic<float>& drive, float gain)
{
    const FloatTag df;
    const size_t step = 2 * hn::Lanes (df);
    const size_t count = static_cast<size_t> (numSamples);
    const auto gainVector = hn::Set (df, gain);
    SilenceOutput silence;

    size_t i = 0;

    for (; i + step <= count; i += step)
        shapePair (samples + i, step, drive, gainVector, gain, silence);

    if (i < count)
    {
        // The tail goes through whole vectors on the stack; the padding is never read back.
        HWY_ALIGN float tail[2 * maxLanes] = {};
        const size_t rest = count - i;
        std::memcpy (tail, samples + i, rest * sizeof (float));
        shapePair (tail, rest, drive, gainVector, gain, silence);
        std::memcpy (samples + i, tail, rest * sizeof (float));
    }
}

void probeBlock (
    const float* input, float* approximate, std::uint8_t* recomputed, int numSamples, float drive, float gain)
{
    const FloatTag df;
    const DoubleTag dd;
    const size_t lanes = hn::Lanes (df);
    const auto slope = hn::Set (df, slopeOf (drive));
    const auto driveWide = hn::Set (dd, static_cast<double> (drive));
    const auto gainVector = hn::Set (df, gain);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); i += lanes)
    {
        const size_t count = std::min (lanes, static_cast<size_t> (numSamples) - i);
        HWY_ALIGN float block[maxLanes] = {};
        std::uint8_t flags[maxLanes / 8 + 8] = {};
        std::memcpy (block, input + i, count * sizeof (float));

        FloatMask exact;
        hn::Store (shapeLanes<Inputs::any> (hn::Load (df, block), slope, driveWide, gainVector, exact),
                   df,
                   block);
        hn::StoreMaskBits (df, hn::Not (exact), flags);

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
        hn::Store (expNear (dd, hn::Load (dd, block), expCoefficients), dd, block);
        std::memcpy (e + i, block, n * sizeof (double));
    }
}

} // namespace HWY_NAMESPACE
} // namespace torva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "DSP/TargetDispatch.h"
#include "DSP/TargetTables.h"

namespace torva
{
namespace
{
TORVA_TARGET_TABLE (shapeBlock);
TORVA_TARGET_TABLE (probeBlock);
TORVA_TARGET_TABLE (expBlock);
} // namespace

void shapeVector (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept
{
    const auto index = dispatch::targetIndex();

    // Highway's one-lane baseline emulates vectors at twice the reference's cost: CPUs with
    // no vector set of their own run the reference, one sample at a time.
    if (index == dispatch::baselineIndex())
        shapeScalar (samples, numSamples, drive, gain);
    else if (numSamples > 0)
        shapeBlockByTarget[index](samples, numSamples, drive, gain);
}

void probeVectorShaper (const float* input,
                        float* approximate,
                        std::uint8_t* recomputed,
                        int numSamples,
                        float drive,
                        float gain) noexcept
{
    if (numSamples > 0)
        probeBlockByTarget[dispatch::targetIndex()](input, approximate, recomputed, numSamples, drive, gain);
}

void probeVectorExp (const double* x, double* e, int count) noexcept
{
    if (count > 0)
        expBlockByTarget[dispatch::targetIndex()](x, e, count);
}
} // namespace torva
#endif
