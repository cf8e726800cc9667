// Highway compiles this file once per instruction set (foreach_target re-includes it
// with a different HWY_NAMESPACE each time); the tables at the end pick the widest
// set the CPU supports at run time. The build itself targets the architecture's
// baseline, so the one binary runs on every CPU of the architecture.
//
// Where each bound comes from, and why it holds: docs/exactness.md ("The vector path"),
// proven by tools/vector-proof.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DSP/VectorShaper.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/VectorShaper.h"
#include "DSP/VectorShaperGuard.h"
#include "DSP/VectorShaperPolynomials.h"
#include "DSP/WasmDoubleOperations.h"

// Every path of every instruction set inlines the lanes' arithmetic. Instrumented for
// AddressSanitizer that is more than ten minutes of clang's time for this one file; as a call
// of its own, under a minute. Those builds look for memory faults, which the call leaves as
// they are, and the arithmetic is the same either way.
#ifndef TORVA_LANES_INLINE
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TORVA_LANES_INLINE HWY_NOINLINE
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TORVA_LANES_INLINE HWY_NOINLINE
#endif
#endif
#ifndef TORVA_LANES_INLINE
#define TORVA_LANES_INLINE HWY_INLINE
#endif
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace torva
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
namespace polynomials = vectorPolynomials;
namespace guard = vectorGuard;

using DoubleTag = hn::ScalableTag<double>;
using FloatTag = hn::Rebind<float, DoubleTag>; // as many float lanes as double lanes
using DoubleVector = hn::Vec<DoubleTag>;
using FloatVector = hn::Vec<FloatTag>;
using FloatMask = hn::Mask<FloatTag>;

constexpr size_t maxLanes = HWY_MAX_BYTES / sizeof (double);

// AVX-512 has an eight-entry table lookup within a register and scales by a power of two
// in one step: its reduction takes steps of ln 2 / 8, the others steps of ln 2.
#undef TORVA_AVX512_HELPERS
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
#define TORVA_AVX512_HELPERS 1
#else
#define TORVA_AVX512_HELPERS 0
#endif

/** c[0] x^(n-1) + ... + c[n-1], highest power first, by Horner's scheme. */
template <size_t n>
HWY_INLINE DoubleVector horner (DoubleTag d, DoubleVector x, const std::array<double, n>& c)
{
    auto p = hn::Set (d, c[0]);

    for (size_t i = 1; i < n; ++i)
        p = hn::MulAdd (p, x, hn::Set (d, c[i]));

    return p;
}

/** The same for nine coefficients by Estrin's scheme: half the latency of Horner's for two
    more multiplications, so that more samples are in flight at once.
*/
HWY_INLINE DoubleVector estrin (DoubleTag d, DoubleVector x, const std::array<double, 9>& c)
{
    const auto x2 = hn::Mul (x, x);
    const auto x4 = hn::Mul (x2, x2);
    const auto p01 = hn::MulAdd (hn::Set (d, c[7]), x, hn::Set (d, c[8]));
    const auto p23 = hn::MulAdd (hn::Set (d, c[5]), x, hn::Set (d, c[6]));
    const auto p45 = hn::MulAdd (hn::Set (d, c[3]), x, hn::Set (d, c[4]));
    const auto p67 = hn::MulAdd (hn::Set (d, c[1]), x, hn::Set (d, c[2]));
    const auto p03 = hn::MulAdd (p23, x2, p01);
    const auto p47 = hn::MulAdd (p67, x2, p45);
    const auto p48 = hn::MulAdd (hn::Set (d, c[0]), x4, p47);
    return hn::MulAdd (p48, x4, p03);
}

/** x = k ln2 / steps + r: returns r, |r| <= ln2 / (2 steps) (a little more; the proof has
    the bound), and gives the power 2^(k / steps). No division and no conversion to
    integers: the rounding constant leaves k in the low mantissa bits of the shifted value.
    (Vectors are passed, never kept in structs: SVE's have no size known to the compiler.)
*/
HWY_INLINE DoubleVector reduce (DoubleTag d, DoubleVector x, DoubleVector& power)
{
    const auto roundingShift = hn::Set (d, 0x1.8p52);

#if TORVA_AVX512_HELPERS
    // k = round (8x / ln2); its low three bits pick 2^(j/8) from the table, k / 8 (with
    // three fraction bits, exact) reduces x and, rounded down, scales the power.
    const auto scaled = hn::MulAdd (x, hn::Set (d, polynomials::eighthStepsPerUnit), roundingShift);
    const auto kOver8 = hn::MulAdd (scaled, hn::Set (d, 0.125), hn::Set (d, -0x1.8p49));
    const auto table = _mm512_loadu_pd (polynomials::powersOfTwoEighths.data());
    const auto eighths = _mm512_permutexvar_pd (_mm512_castpd_si512 (scaled.raw), table);
    power = DoubleVector{ _mm512_scalef_pd (eighths, kOver8.raw) };
    return hn::NegMulAdd (kOver8, hn::Set (d, polynomials::logTwo), x);
#else
    const auto scaled = hn::MulAdd (x, hn::Set (d, polynomials::stepsPerUnit), roundingShift);
    const auto k = hn::Sub (scaled, roundingShift);

    // The low 12 bits of the shifted value hold k in two's complement; shifted up and added
    // to 1.0's bits they make its exponent k (|k| stays far below 1022 here).
    const hn::RebindToUnsigned<DoubleTag> du;
    const auto one = hn::Set (du, bitsOf (1.0));
    power = hn::BitCast (d, hn::Add (hn::ShiftLeft<52> (hn::BitCast (du, scaled)), one));
    return hn::NegMulAdd (k, hn::Set (d, polynomials::logTwo), x);
#endif
}

/** e^x - 1 for |x| <= 64, within a relative bound however small x is: where the reduction
    takes no step (|x| below half a step) the power is 1, r is x, and the result is x times
    the polynomial with no further rounding.
*/
HWY_INLINE DoubleVector expMinusOne (DoubleTag d, DoubleVector x)
{
    DoubleVector power;
    const auto r = reduce (d, x, power);
#if TORVA_AVX512_HELPERS
    const auto polynomial = horner (d, r, polynomials::curveNarrow);
#else
    const auto polynomial = estrin (d, r, polynomials::curveWide);
#endif
    return hn::MulAdd (power, hn::Mul (r, polynomial), hn::Sub (power, hn::Set (d, 1.0)));
}

/** (m / 2) e^x for -104 <= x <= 0, the hump's factor folded into the polynomial. */
HWY_INLINE DoubleVector humpExp (DoubleTag d, DoubleVector x)
{
    DoubleVector power;
    const auto r = reduce (d, x, power);
#if TORVA_AVX512_HELPERS
    return hn::Mul (power, horner (d, r, polynomials::humpNarrow));
#else
    return hn::Mul (power, estrin (d, r, polynomials::humpWide));
#endif
}

// Both ways below give s before its float rounding as a bracket: the reference's s lies
// between the end returned and the other end (in either order). A lane is decided when both
// round to one float, which every double between them then rounds to as well.

/** s = 2 / (e^t + 1) - 1 = E / (-2 - E), E = e^t - 1, within a bound relative to s (the
    vector path's error) plus an absolute one (the reference's roundings of e + 1 and
    2 / w): s (1 + rel) + abs and s (1 - rel) - abs, with abs given s's sign, are the ends
    s +- (|s| rel + abs). For |t| <= 64; beyond, both are exactly +-1 in double.
*/
HWY_INLINE DoubleVector bracketedCurve (DoubleTag d, DoubleVector t, DoubleVector& otherEnd)
{
    const auto e = expMinusOne (d, t);
    const auto s = hn::Div (e, hn::Sub (hn::Set (d, -2.0), e));
    const auto absolute = hn::CopySign (hn::Set (d, guard::curveAbsolute), s);
    otherEnd = hn::MulSub (s, hn::Set (d, 1.0 - guard::curveRelative), absolute);
    return hn::MulAdd (s, hn::Set (d, 1.0 + guard::curveRelative), absolute);
}

/** For |t| < the replay band: the reference's own s, from its e found exactly. The estimate
    hi + rest of e^t = 1 + t + t^2/2 + t^3/6 + t^4/24 (hi + lo = 1 + t exactly, t^2 exact
    for a float t) lies within the margin of e^t, so where both ends round to one double,
    that is the reference's e; then its own e + 1, 2 / w and q - 1 give the reference's s,
    both ends of the bracket at once. Where they differ, the ends lie far apart: the lane is
    undecided.
*/
HWY_INLINE DoubleVector replayedCurve (DoubleTag d, DoubleVector t, DoubleVector& otherEnd)
{
    const auto one = hn::Set (d, 1.0);
    const auto hi = hn::Add (one, t);
    const auto lo = hn::Sub (t, hn::Sub (hi, one));
    const auto c1 = hn::MulAdd (t, hn::Set (d, 1.0 / 24.0), hn::Set (d, 1.0 / 6.0));
    const auto c2 = hn::MulAdd (t, c1, hn::Set (d, 0.5));
    const auto rest = hn::MulAdd (hn::Mul (t, t), c2, lo);

    const auto margin = hn::Set (d, guard::replayMargin);
    const auto eBelow = hn::Add (hi, hn::Sub (rest, margin));
    const auto eAbove = hn::Add (hi, hn::Add (rest, margin));

    const auto q = hn::Div (hn::Set (d, 2.0), hn::Add (eBelow, one));
    const auto s = hn::Sub (q, one);
    const auto width = hn::Mul (hn::Sub (eAbove, eBelow), hn::Set (d, 0x1p60));
    otherEnd = hn::Add (s, width);
    return hn::Sub (s, width);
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

/** How s is decided: by the bracket, or, for vectors wholly below the replay band, by the
    replay of the reference's doubles.
*/
enum class Way
{
    bracket,
    replay
};

/** Lanes whose input is ordinary: |t| <= 50.1 * 1.25 stays within the exp's range, and
    u * u <= 5.1 keeps the hump far above the smallest float. False for NaN.
*/
HWY_INLINE FloatMask ordinaryInputs (FloatVector x)
{
    const FloatTag df;
    const auto magnitude = hn::Abs (x);
    return hn::And (hn::Ge (magnitude, hn::Set (df, 0x1p-60f)), hn::Le (magnitude, hn::Set (df, 1.25f)));
}

/** The input with every value below 2^-60 taken as 0 (for any inputs), and where. Such an
    input gives exactly what 0 gives: |t| < 2^-54, where the reference's exp gives exactly 1,
    so s is exactly 0; and x + 1 is 1. Taking 0 keeps silence off the exact path and
    denormals (with the slow microcode paths they take) out of the arithmetic.
*/
template <Inputs inputs>
HWY_INLINE FloatVector audible (FloatVector input, FloatMask& tiny)
{
    const FloatTag df;

    if constexpr (inputs == Inputs::ordinary)
    {
        tiny = hn::MaskFromVec (hn::Zero (df));
        return input;
    }

    tiny = hn::Lt (hn::Abs (input), hn::Set (df, 0x1p-60f));
    return hn::IfThenZeroElse (tiny, input);
}

/** The curve for a vector of samples whose Drive (within 0 to 1) gives the slope in float
    and driveWide in double, per lane. Lanes left out of exact must be settled otherwise: the
    reference may round them to another float, or the input is NaN (whose bits the
    reference decides). Where only the hump was left undecided, curveExact holds and
    scaledCurve is s * gain as the reference has it.
*/
template <Way way, Inputs inputs>
TORVA_LANES_INLINE FloatVector shapeLanes (FloatVector input,
                                           FloatVector slope,
                                           DoubleVector driveWide,
                                           FloatVector gain,
                                           FloatMask& exact,
                                           FloatMask& curveExact,
                                           FloatVector& scaledCurve)
{
    const DoubleTag dd;
    const FloatTag df;
    constexpr bool any = inputs == Inputs::any;

    FloatMask tiny;
    const auto x = audible<inputs> (input, tiny);
    const auto product = hn::Mul (slope, x);
    DoubleVector end, otherEnd;

    if constexpr (way == Way::replay)
    {
        // Every lane lies below the band (a tiny one is 0, which the replay gives exactly).
        end = replayedCurve (dd, hn::PromoteTo (dd, product), otherEnd);
    }
    else
    {
        // Beyond |t| = 64, e is so large or so small that s is exactly -1 or +1 in double
        // whatever either exp returns.
        const auto t = any ? hn::Min (hn::Max (product, hn::Set (df, -64.0f)), hn::Set (df, 64.0f)) : product;
        end = bracketedCurve (dd, hn::PromoteTo (dd, t), otherEnd);
    }

    const auto sBelow = hn::DemoteTo (df, end);
    const auto sAbove = hn::DemoteTo (df, otherEnd);
    const bool tinyByHand = any && way == Way::bracket;
    const auto sFloat = tinyByHand ? hn::IfThenZeroElse (tiny, sBelow) : sBelow;
    const auto curveDecided = tinyByHand ? hn::Or (hn::Eq (sBelow, sAbove), tiny) : hn::Eq (sBelow, sAbove);

    // The hump: the same exact square in double as the reference's (u has 24 significant
    // bits, so u * u has at most 48, and times 5 at most 51), so a = u * u * -5 is its
    // argument to the bit.
    const auto u = hn::PromoteTo (dd, hn::Add (x, hn::Set (df, 1.0f)));
    const auto a = hn::Mul (hn::Mul (u, u), hn::Set (dd, -5.0));

    // Below -104, q * m / 2 * d is under half the smallest float for any Drive up to
    // 1, so b is a zero with Drive's sign whichever exp computes q; exactly zero here,
    // so that nothing underflows on the way. Ordinary inputs keep a above -26.
    const auto q = any ? hn::IfThenElseZero (hn::Ge (a, hn::Set (dd, -104.0)),
                                             humpExp (dd, hn::Max (a, hn::Set (dd, -104.0))))
                       : humpExp (dd, a);
    const auto b = hn::Mul (q, driveWide);

    const auto bBelow = hn::DemoteTo (df, hn::Mul (b, hn::Set (dd, 1.0 - guard::humpRelative)));
    const auto bAbove = hn::DemoteTo (df, hn::Mul (b, hn::Set (dd, 1.0 + guard::humpRelative)));
    curveExact = any ? hn::And (curveDecided, hn::Eq (input, input)) : curveDecided;
    exact = hn::And (curveExact, hn::Eq (bBelow, bAbove));

    // The same float operations as the reference: the hump is added after the gain.
    scaledCurve = hn::Mul (sFloat, gain);
    return hn::Add (scaledCurve, bBelow);
}

inline bool driveInRange (float drive) noexcept
{
    return drive >= 0.0f && drive <= 1.0f; // false for NaN
}

/** What the block loop does with the samples the vector path leaves: the shipped shaper
    recomputes them with sigmoid(); the probe only marks them and counts every path.
*/
class Recompute
{
public:
    static constexpr bool counting = false;

    void reference (float* target, float x, float drive, float gain) noexcept
    {
        *target = sigmoid (x, drive, humpWeight, gain);
    }

    void count (std::uint64_t VectorShaperPaths::*, size_t) noexcept {}

    void tailAt (const float*, const float*) noexcept {}
};

class Probe
{
public:
    static constexpr bool counting = true;

    Probe (const float* blockStart, std::uint8_t* recomputedFlags, VectorShaperPaths& pathCounts) noexcept
        : start (blockStart)
        , flags (recomputedFlags)
        , paths (pathCounts)
    {
    }

    /** The block's last samples run from a copy at tail: they are the block's from tailOf on. */
    void tailAt (const float* tail, const float* tailOf) noexcept
    {
        tailStart = tail;
        tailOffset = tailOf - start;
    }

    void reference (float* target, float, float, float) noexcept
    {
        const bool inTail = tailStart != nullptr && target >= tailStart && target < tailStart + 2 * maxLanes;
        flags[inTail ? tailOffset + (target - tailStart) : target - start] = 1;
        ++paths.recomputed;
    }

    void count (std::uint64_t VectorShaperPaths::*path, size_t lanes) noexcept { paths.*path += lanes; }

private:
    const float* start;
    std::uint8_t* flags;
    VectorShaperPaths& paths;
    const float* tailStart = nullptr;
    std::ptrdiff_t tailOffset = 0;
};

template <typename Settle>
HWY_INLINE void
countDecided (Settle& settle, std::uint64_t VectorShaperPaths::*path, FloatMask exact, size_t count)
{
    if constexpr (Settle::counting)
    {
        const FloatTag df;
        std::uint8_t bits[maxLanes / 8 + 8] = {};
        hn::StoreMaskBits (df, exact, bits);
        size_t decided = 0;

        for (size_t i = 0; i < count; ++i)
            decided += (bits[i / 8] >> (i % 8)) & 1;

        settle.count (path, decided);
    }
}

/** The reference's hump for the last few u = x + 1 at the block's Drive (quiet input takes
    only a handful of them): where an input's hump alone lies too near a float rounding
    boundary for the bracket, it is computed once, not once a sample.
*/
class HumpMemo
{
public:
    float at (float x, float drive) noexcept
    {
        const std::uint32_t uBits = bitsOf (x + 1.0f);
        const auto index = (uBits ^ (uBits >> 3)) % slotCount;
        auto& slot = slots[index];
        const auto bit = static_cast<std::uint8_t> (1u << index);

        // Only the slots marked filled are read: nothing to clear for each block.
        if ((filled & bit) == 0 || slot.uBits != uBits || slot.driveBits != bitsOf (drive))
        {
            slot = { uBits, bitsOf (drive), hump (x, drive, humpWeight) };
            filled |= bit;
        }

        return slot.value;
    }

private:
    static constexpr std::uint32_t slotCount = 8;

    struct Slot
    {
        std::uint32_t uBits;
        std::uint32_t driveBits;
        float value;
    };

    std::uint8_t filled = 0;
    Slot slots[slotCount];
};

/** What the vector path leaves of a block, settled as cheaply as it can be: an undecided hump
    from the memo; below the replay band, samples that the bracket left undecided (where it
    rarely decides for the smallest |t|), gathered so that the replay runs on whole vectors of
    them, as often as on whole quiet vectors; the rest by the reference.
*/
template <typename Settle>
class Leftovers
{
public:
    Leftovers (Settle& settleWith, float gainValue) noexcept
        : settle (settleWith)
        , gain (gainValue)
    {
    }

    /** A lane left undecided. scaledCurve is s * gain where curveExact says it is decided. */
    void
    take (float* target, float x, float drive, bool curveExact, float scaledCurve, bool replayLater) noexcept
    {
        if (curveExact)
        {
            // The same float addition as the reference's, of the same two floats.
            *target = scaledCurve + humps.at (x, drive);
            settle.count (&VectorShaperPaths::humpAlone, 1);
        }
        else if (replayLater)
        {
            defer (target, x, drive);
        }
        else
        {
            settle.reference (target, x, drive, gain);
        }
    }

    /** Settles every sample held; before the caller reads the targets. */
    HWY_NOINLINE void flush() noexcept
    {
        const FloatTag df;
        const DoubleTag dd;
        const size_t lanes = hn::Lanes (df);

        for (size_t first = 0; first < count; first += lanes)
        {
            const size_t n = std::min (lanes, count - first);
            HWY_ALIGN float x[maxLanes] = {};
            HWY_ALIGN float driveLanes[maxLanes];
            HWY_ALIGN float slopes[maxLanes];
            HWY_ALIGN float output[maxLanes];
            HWY_ALIGN float scaledLanes[maxLanes];

            for (size_t i = 0; i < lanes; ++i)
            {
                const size_t from = first + std::min (i, n - 1);
                x[i] = i < n ? inputs[from] : 0.0f;
                driveLanes[i] = drives[from];
                slopes[i] = slopeOf (driveLanes[i]);
            }

            FloatMask exact, curveExact;
            FloatVector scaledCurve;
            hn::Store (shapeLanes<Way::replay, Inputs::any> (hn::Load (df, x),
                                                             hn::Load (df, slopes),
                                                             hn::PromoteTo (dd, hn::Load (df, driveLanes)),
                                                             hn::Set (df, gain),
                                                             exact,
                                                             curveExact,
                                                             scaledCurve),
                       df,
                       output);
            hn::Store (scaledCurve, df, scaledLanes);

            std::uint8_t exactBits[maxLanes / 8 + 8] = {}, curveBits[maxLanes / 8 + 8] = {};
            hn::StoreMaskBits (df, exact, exactBits);
            hn::StoreMaskBits (df, curveExact, curveBits);

            for (size_t i = 0; i < n; ++i)
            {
                if ((exactBits[i / 8] >> (i % 8)) & 1)
                {
                    *targets[first + i] = output[i];
                    settle.count (&VectorShaperPaths::deferred, 1);
                }
                else
                {
                    take (targets[first + i],
                          inputs[first + i],
                          drives[first + i],
                          ((curveBits[i / 8] >> (i % 8)) & 1) != 0,
                          scaledLanes[i],
                          false);
                }
            }
        }

        count = 0;
    }

private:
    void defer (float* target, float x, float drive) noexcept
    {
        targets[count] = target;
        inputs[count] = x;
        drives[count] = drive;

        if (++count == capacity)
            flush();
    }

    static constexpr size_t capacity = 8 * maxLanes;

    Settle& settle;
    float gain;
    HumpMemo humps;
    size_t count = 0;
    float* targets[capacity];
    float inputs[capacity];
    float drives[capacity];
};

/** Hands the lanes that one vector's way left undecided (the first count of them) to the
    block's leftovers, with their inputs and Drives.
*/
template <Way way, typename Settle>
HWY_INLINE void settleInexact (float* samples,
                               FloatVector inputs,
                               FloatMask exact,
                               FloatMask curveExact,
                               FloatVector scaledCurve,
                               const float* drives,
                               size_t count,
                               Leftovers<Settle>& leftovers) noexcept
{
    const FloatTag df;

    if (hn::AllTrue (df, exact))
        return;

    HWY_ALIGN float inputLanes[maxLanes];
    HWY_ALIGN float scaledLanes[maxLanes];
    std::uint8_t flags[maxLanes / 8 + 8] = {}, curveBits[maxLanes / 8 + 8] = {};
    hn::Store (inputs, df, inputLanes);
    hn::Store (scaledCurve, df, scaledLanes);
    hn::StoreMaskBits (df, hn::Not (exact), flags);
    hn::StoreMaskBits (df, curveExact, curveBits);

    for (size_t i = 0; i < count; ++i)
    {
        if (((flags[i / 8] >> (i % 8)) & 1) == 0)
            continue;

        const float x = inputLanes[i];

        // The replay decides a lane only where the bracket may not have: below the band.
        const bool replayLater =
            way == Way::bracket && std::abs (slopeOf (drives[i]) * x) < guard::replayBand;
        leftovers.take (samples + i,
                        x,
                        drives[i],
                        ((curveBits[i / 8] >> (i % 8)) & 1) != 0,
                        scaledLanes[i],
                        replayLater);
    }
}

/** Shapes count samples with the reference, each at its own Drive: where Drive lies outside
    0 to 1 (or is NaN), a host's oddity that the vector path leaves to the reference.
*/
template <typename Settle>
HWY_NOINLINE void
shapeWithReference (float* samples, const float* drives, size_t count, float gain, Settle& settle) noexcept
{
    for (size_t i = 0; i < count; ++i)
        settle.reference (samples + i, samples[i], drives[i], gain);
}

/** Shapes count samples (at most one vector's worth) at a place that holds a whole
    vector's worth, each with its own Drive from drives (padded to a whole vector).
*/
template <typename Settle>
HWY_NOINLINE void shapeWithMovingDrive (float* HWY_RESTRICT samples,
                                        const float* HWY_RESTRICT drives,
                                        size_t count,
                                        FloatVector gainVector,
                                        float gain,
                                        Settle& settle,
                                        Leftovers<Settle>& leftovers) noexcept
{
    const FloatTag df;
    const DoubleTag dd;

    if (!std::all_of (drives, drives + count, driveInRange))
    {
        shapeWithReference (samples, drives, count, gain, settle);
        return;
    }

    // Each lane's slope as the reference works it out (the padding repeats drives[0]).
    HWY_ALIGN float slopes[maxLanes];

    for (size_t i = 0; i < hn::Lanes (df); ++i)
        slopes[i] = slopeOf (drives[i]);

    const auto input = hn::LoadU (df, samples);
    FloatMask exact, curveExact;
    FloatVector scaledCurve;
    hn::StoreU (shapeLanes<Way::bracket, Inputs::any> (input,
                                                       hn::Load (df, slopes),
                                                       hn::PromoteTo (dd, hn::Load (df, drives)),
                                                       gainVector,
                                                       exact,
                                                       curveExact,
                                                       scaledCurve),
                df,
                samples);
    countDecided (settle, &VectorShaperPaths::bracketed, exact, count);
    settleInexact<Way::bracket> (samples, input, exact, curveExact, scaledCurve, drives, count, leftovers);
}

/** What depends on Drive alone, worked out when it changes rather than for every pair:
    what silence comes out as (every input below 2^-60 gives exactly this, see audible()),
    and the |x| below which |t| = |slope * x| stays within the replay band.
*/
class PerDrive
{
public:
    float silence (float drive, float gain) noexcept
    {
        if (!silenceKnown || bitsOf (drive) != silenceDrive)
        {
            silenceValue = sigmoid (0.0f, drive, humpWeight, gain);
            silenceDrive = bitsOf (drive);
            silenceKnown = true;
        }

        return silenceValue;
    }

    /** Rounded down, so that no float product of the slope with a smaller |x| rounds past
        the band.
    */
    float replayBandInput (float drive) noexcept
    {
        if (!bandKnown || bitsOf (drive) != bandDrive)
        {
            const double limit =
                static_cast<double> (guard::replayBand) / std::abs (static_cast<double> (slopeOf (drive)));
            bandValue = std::nextafter (static_cast<float> (limit), 0.0f);
            bandDrive = bitsOf (drive);
            bandKnown = true;
        }

        return bandValue;
    }

private:
    std::uint32_t silenceDrive = 0, bandDrive = 0;
    bool silenceKnown = false, bandKnown = false;
    float silenceValue = 0.0f, bandValue = 0.0f;
};

/** Shapes a pair of vectors the same way, and settles what that way leaves undecided. */
template <Way way, Inputs inputs, typename Settle>
HWY_INLINE void shapePairOneWay (float* HWY_RESTRICT samples,
                                 size_t count,
                                 FloatVector first,
                                 FloatVector second,
                                 FloatVector slope,
                                 DoubleVector driveWide,
                                 float drive,
                                 FloatVector gainVector,
                                 float gain,
                                 Settle& settle,
                                 Leftovers<Settle>& leftovers) noexcept
{
    const FloatTag df;
    const size_t lanes = hn::Lanes (df);
    constexpr auto path = way == Way::replay ? &VectorShaperPaths::replayed : &VectorShaperPaths::bracketed;

    FloatMask exact0, exact1, curveExact0, curveExact1;
    FloatVector scaledCurve0, scaledCurve1;
    hn::StoreU (
        shapeLanes<way, inputs> (first, slope, driveWide, gainVector, exact0, curveExact0, scaledCurve0),
        df,
        samples);
    hn::StoreU (
        shapeLanes<way, inputs> (second, slope, driveWide, gainVector, exact1, curveExact1, scaledCurve1),
        df,
        samples + lanes);
    countDecided (settle, path, exact0, std::min (count, lanes));
    countDecided (settle, path, exact1, count > lanes ? count - lanes : 0);

    if (HWY_LIKELY (hn::AllTrue (df, hn::And (exact0, exact1))))
        return;

    // Every sample's Drive, for whatever settles it (rarely: filled then).
    HWY_ALIGN float drives[2 * maxLanes];
    std::fill (drives, drives + count, drive);
    settleInexact<way> (samples,
                        first,
                        exact0,
                        curveExact0,
                        scaledCurve0,
                        drives,
                        std::min (count, lanes),
                        leftovers);

    if (count > lanes)
        settleInexact<way> (samples + lanes,
                            second,
                            exact1,
                            curveExact1,
                            scaledCurve1,
                            drives + lanes,
                            count - lanes,
                            leftovers);
}

/** A pair of vectors at one Drive: wholly below the replay band, the replay; otherwise
    the bracket.
*/
template <Inputs inputs, typename Settle>
HWY_INLINE void shapePairAt (float* HWY_RESTRICT samples,
                             size_t count,
                             FloatVector x0,
                             FloatVector x1,
                             float drive,
                             float bandInput,
                             FloatVector gainVector,
                             float gain,
                             Settle& settle,
                             Leftovers<Settle>& leftovers) noexcept
{
    const FloatTag df;
    const DoubleTag dd;
    const auto slope = hn::Set (df, slopeOf (drive));
    const auto driveWide = hn::Set (dd, static_cast<double> (drive));
    const auto band = hn::Set (df, bandInput);

    if (hn::AllTrue (df, hn::And (hn::Lt (hn::Abs (x0), band), hn::Lt (hn::Abs (x1), band))))
        shapePairOneWay<Way::replay, inputs> (samples,
                                              count,
                                              x0,
                                              x1,
                                              slope,
                                              driveWide,
                                              drive,
                                              gainVector,
                                              gain,
                                              settle,
                                              leftovers);
    else
        shapePairOneWay<Way::bracket, inputs> (samples,
                                               count,
                                               x0,
                                               x1,
                                               slope,
                                               driveWide,
                                               drive,
                                               gainVector,
                                               gain,
                                               settle,
                                               leftovers);
}

/** Shapes count samples, at most two vectors' worth, at a place that holds two whole
    vectors' worth of floats. Two vectors at a time give the out-of-order core two
    independent chains of exps to overlap.
*/
template <typename Settle>
HWY_INLINE void shapePair (float* HWY_RESTRICT samples,
                           size_t count,
                           const std::atomic<float>& drive,
                           FloatVector gainVector,
                           float gain,
                           PerDrive& perDrive,
                           Settle& settle,
                           Leftovers<Settle>& leftovers) noexcept
{
    const FloatTag df;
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

        shapeWithMovingDrive (samples, drives, std::min (count, lanes), gainVector, gain, settle, leftovers);

        if (count > lanes)
            shapeWithMovingDrive (samples + lanes,
                                  drives + lanes,
                                  count - lanes,
                                  gainVector,
                                  gain,
                                  settle,
                                  leftovers);

        return;
    }

    if (HWY_UNLIKELY (!driveInRange (first)))
    {
        HWY_ALIGN float drives[2 * maxLanes];
        std::fill (drives, drives + count, first);
        shapeWithReference (samples, drives, count, gain, settle);
        return;
    }

    const auto x0 = hn::LoadU (df, samples);
    const auto x1 = hn::LoadU (df, samples + lanes);

    if (HWY_LIKELY (hn::AllTrue (df, hn::And (ordinaryInputs (x0), ordinaryInputs (x1)))))
    {
        shapePairAt<Inputs::ordinary> (samples,
                                       count,
                                       x0,
                                       x1,
                                       first,
                                       perDrive.replayBandInput (first),
                                       gainVector,
                                       gain,
                                       settle,
                                       leftovers);
        return;
    }

    // Silence and denormals: one value for all (false for NaN, which needs its own).
    const auto inaudible = hn::Set (df, 0x1p-60f);

    if (hn::AllTrue (df, hn::And (hn::Lt (hn::Abs (x0), inaudible), hn::Lt (hn::Abs (x1), inaudible))))
    {
        const auto output = hn::Set (df, perDrive.silence (first, gain));
        hn::StoreU (output, df, samples);
        hn::StoreU (output, df, samples + lanes);
        settle.count (&VectorShaperPaths::silent, count);
        return;
    }

    shapePairAt<Inputs::any> (samples,
                              count,
                              x0,
                              x1,
                              first,
                              perDrive.replayBandInput (first),
                              gainVector,
                              gain,
                              settle,
                              leftovers);
}

template <typename Settle>
HWY_INLINE void
shapeBlockWith (float* samples, size_t count, const std::atomic<float>& drive, float gain, Settle& settle)
{
    const FloatTag df;
    const size_t step = 2 * hn::Lanes (df);
    const auto gainVector = hn::Set (df, gain);
    PerDrive perDrive;
    Leftovers<Settle> leftovers (settle, gain);

    size_t i = 0;

    for (; i + step <= count; i += step)
        shapePair (samples + i, step, drive, gainVector, gain, perDrive, settle, leftovers);

    if (i < count)
    {
        // The tail goes through whole vectors on the stack; the padding is never read back.
        HWY_ALIGN float tail[2 * maxLanes] = {};
        const size_t rest = count - i;
        std::memcpy (tail, samples + i, rest * sizeof (float));
        settle.tailAt (tail, samples + i);
        shapePair (tail, rest, drive, gainVector, gain, perDrive, settle, leftovers);
        leftovers.flush();
        std::memcpy (samples + i, tail, rest * sizeof (float));
    }

    leftovers.flush();
}

// Exported functions cannot be noexcept: Highway's dispatch table would not take them.
void shapeBlock (float* samples, int numSamples, const std::atomic<float>& drive, float gain)
{
    Recompute recompute;
    shapeBlockWith (samples, static_cast<size_t> (numSamples), drive, gain, recompute);
}

void probeBlock (const float* input,
                 float* approximate,
                 std::uint8_t* recomputed,
                 int numSamples,
                 float drive,
                 float gain,
                 VectorShaperPaths& paths)
{
    const std::atomic<float> driveValue{ drive };
    const size_t count = static_cast<size_t> (numSamples);
    std::memcpy (approximate, input, count * sizeof (float));
    std::fill (recomputed, recomputed + count, std::uint8_t{ 0 });
    Probe probe (approximate, recomputed, paths);
    shapeBlockWith (approximate, count, driveValue, gain, probe);
}

void exponentialsBlock (const double* x, double* curve, double* hump, int count)
{
    const DoubleTag dd;
    const size_t lanes = hn::Lanes (dd);

    for (size_t i = 0; i < static_cast<size_t> (count); i += lanes)
    {
        const size_t n = std::min (lanes, static_cast<size_t> (count) - i);
        HWY_ALIGN double block[maxLanes] = {};
        HWY_ALIGN double curveBlock[maxLanes];
        HWY_ALIGN double humpBlock[maxLanes];
        std::memcpy (block, x + i, n * sizeof (double));
        const auto v = hn::Load (dd, block);
        hn::Store (expMinusOne (dd, v), dd, curveBlock);
        hn::Store (humpExp (dd, hn::Min (v, hn::Zero (dd))), dd, humpBlock);
        std::memcpy (curve + i, curveBlock, n * sizeof (double));
        std::memcpy (hump + i, humpBlock, n * sizeof (double));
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
TORVA_TARGET_TABLE (exponentialsBlock);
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
                        float gain,
                        VectorShaperPaths* paths)
{
    VectorShaperPaths counted;

    if (numSamples > 0)
        probeBlockByTarget[dispatch::targetIndex()](input,
                                                    approximate,
                                                    recomputed,
                                                    numSamples,
                                                    drive,
                                                    gain,
                                                    counted);

    if (paths != nullptr)
        *paths = counted;
}

void probeVectorExponentials (const double* x, double* curve, double* hump, int count) noexcept
{
    if (count > 0)
        exponentialsBlockByTarget[dispatch::targetIndex()](x, curve, hump, count);
}
} // namespace torva
#endif
