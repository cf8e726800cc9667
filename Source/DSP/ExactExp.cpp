// e^x correctly rounded, in two stages.
//
// Both write x = (256 K + j) ln2/256 + r with integers K and 0 <= j < 256 and
// |r| <= ln2/512 (1 + 2^-39) < 2^-9.52, so that e^x = 2^K * y with
// y = 2^(j/256) e^r in [0.9986, 2.0028]. They work out y as a sum of doubles with a
// bound on its error, and decide the rounding of y on the grid that the result's
// binade has, scaled by 2^-K (for a normal result, the 53-bit grid of y; below the
// smallest normal double, a coarser one).
//
// The quick stage evaluates y within 2^-65.4 (below) and takes the result when every
// value within 2^-65 of its estimate rounds the same way, as all but one of the curve's
// arguments in about 1250 do. The others go to the accurate stage, within 2^-100 relative to e^r - 1
// plus 2^-102 (none of the latter when K = j = 0, where r = x exactly), which then
// decides the rounding by exact comparisons with the two nearest midpoints.
//
// Everything relies on each double operation being rounded once to nearest (no excess
// precision, no contraction into fused multiply-adds) and the default rounding mode.

#include "DSP/ExactExp.h"
#include "DSP/ExactExpTables.h"
#include "DSP/FloatBits.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert (std::numeric_limits<double>::is_iec559, "exactExp needs IEEE-754 doubles");
static_assert (FLT_EVAL_METHOD == 0, "exactExp needs each double operation rounded to double");

namespace torva
{
namespace
{
namespace tables = exactExpTables;

/** An unevaluated sum hi + lo. */
struct DoubleDouble
{
    double hi;
    double lo;
};

/** a + b exactly, as hi + lo, where |a| >= |b| or a is 0. */
inline DoubleDouble fastTwoSum (double a, double b) noexcept
{
    const double sum = a + b;
    return { sum, b - (sum - a) };
}

/** a + b exactly, as hi + lo, whatever their sizes. */
inline DoubleDouble twoSum (double a, double b) noexcept
{
    const double sum = a + b;
    const double bPart = sum - a;
    const double aPart = sum - bPart;
    return { sum, (a - aPart) + (b - bPart) };
}

/** a as two halves of at most 26 significant bits each, a = hi + lo exactly. */
inline DoubleDouble split (double a) noexcept
{
    const double scaled = 0x1.0000002p27 * a; // 2^27 + 1
    const double hi = scaled - (scaled - a);
    return { hi, a - hi };
}

/** a * b exactly, as hi + lo, without a fused multiply-add (when nothing underflows). */
inline DoubleDouble twoProduct (double a, double b) noexcept
{
    const double product = a * b;
    const auto aHalves = split (a);
    const auto bHalves = split (b);
    const double error =
        ((aHalves.hi * bHalves.hi - product) + aHalves.hi * bHalves.lo + aHalves.lo * bHalves.hi)
        + aHalves.lo * bHalves.lo;
    return { product, error };
}

/** a * b within 2^-104 |a b| (the low parts' product and two roundings of the cross terms). */
inline DoubleDouble multiply (DoubleDouble a, DoubleDouble b) noexcept
{
    const auto product = twoProduct (a.hi, b.hi);
    return fastTwoSum (product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

/** a + b within 2^-104 (|a| + |b|). */
inline DoubleDouble add (DoubleDouble a, DoubleDouble b) noexcept
{
    const auto sum = twoSum (a.hi, b.hi);
    return fastTwoSum (sum.hi, sum.lo + (a.lo + b.lo));
}

/** 2^n for -1022 <= n <= 1023. */
inline double powerOfTwo (int n) noexcept
{
    return doubleFromBits (static_cast<std::uint64_t> (n + 1023) << 52);
}

/** value * 2^n for value near 1 or 2: exact where the product is a normal double, infinity above. */
inline double scaledByPowerOfTwo (double value, int n) noexcept
{
    if (n > 1023)
        return value * 0x1p1023 * powerOfTwo (n - 1023);

    if (n < -1022)
        return value * powerOfTwo (n + 512) * 0x1p-512;

    return value * powerOfTwo (n);
}

/** The range the stages work on: e^x overflows above 709.79 and rounds to 0 below -745.14. */
constexpr double largestReduced = 710.0;
constexpr double smallestReduced = -746.0;

/** What every x outside smallestReduced..largestReduced, or NaN, gives. */
inline double outOfRange (double x) noexcept
{
    if (x != x)
        return x + x; // quiet NaN, its payload kept

    return x > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
}

/** x = k ln2/256 + (x - k * stepHead) - ..., with k = 256 scale + index. */
struct Reduction
{
    double k;       // |k| < 2^19, a whole number
    int scale;      // K
    int index;      // j
    double reduced; // x - k * stepHead, exact
};

inline Reduction reduce (double x) noexcept
{
    // Adding and subtracting 1.5 * 2^52 rounds x * 256/ln2 to the nearest whole number;
    // with the rounding of the product, |x / (ln2/256) - k| <= 1/2 + 2^-40.
    constexpr double roundingShift = 0x1.8p52;
    const double k = (x * tables::stepsPerUnit + roundingShift) - roundingShift;
    const auto whole = static_cast<std::int32_t> (k);
    const int index = static_cast<int> (whole & 255);
    const int scale = static_cast<int> ((whole - index) / 256);

    // k * stepHead has at most 34 + 19 significant bits: exact. Where k != 0, |x| >= 2^-10
    // is a multiple of 2^-62, so is k * stepHead (a multiple of 2^-42), and their
    // difference is below 2^-9: a double, so exact.
    return { k, scale, index, x - k * tables::stepHead };
}

// ---------------------------------------------------------------------------
// The quick stage.
//
// z = x - k stepHead (exact, |z| < 2^-9.5) and w = k stepTailQuick (rounded, within
// 2^-77.9 of k (ln2/256 - stepHead), |w| < 2^-25.7): r = z - w within 2^-77.9.
//
// T = head + tail within 2^-80 of 2^(j/256); head has 26 bits, |tail| <= 2^-26. zHead, z
// rounded to a multiple of 2^-36, has at most 27 bits, so head * zHead is exact and
// head + head zHead = start exactly. What is left of T e^r = T (1 + r + p):
// head (zTail - w + p) + tail (1 + r + p), summed into lo.
//
// p = rHi^2/2 + rHi^3 (1/3! + rHi/4! + rHi^2/5!) with rHi = z - w rounded (within 2^-63):
// the Taylor terms from r^6 on, 2^-66.6; p's roundings, 2^-73; p at rHi rather than r,
// 2^-72.5; all three times T (1 + r) < 2.003. lo's seven roundings: about 5 * 2^-72.
// Altogether y = start + lo within 2^-65.4. (A smaller bound costs more operations here
// than the rarer accurate stage saves.)
// ---------------------------------------------------------------------------

/** y * 2^-scale as an unevaluated sum hi + lo, within 2^-65.4 of y. */
struct Estimate
{
    double hi;
    double lo;
    int scale;
};

inline Estimate quickEstimate (double x) noexcept
{
    const auto reduction = reduce (x);
    const double z = reduction.reduced;
    const double w = reduction.k * tables::stepTailQuick;
    const double rHi = z - w;

    constexpr double roundingShift = 0x1.8p16; // rounds to a multiple of 2^(16 - 52)
    const double zHead = (z + roundingShift) - roundingShift;
    const double zTail = z - zHead;
    const auto& t = tables::powersOfTwo[reduction.index];
    const auto start = fastTwoSum (t.head, t.head * zHead);

    const auto& c = tables::inverseFactorials;
    const double square = rHi * rHi;
    const double p = 0.5 * square + (square * rHi) * ((c[3].hi + c[4].hi * rHi) + square * c[5].hi);

    const double lo = start.lo + (t.tail + (t.head * ((zTail - w) + p) + t.tail * (rHi + p)));
    return { start.hi, lo, reduction.scale };
}

/** Covers the bound and the rounding of lo +- margin (|lo| < 2^-18.7: below 2^-72). */
constexpr double quickMargin = 0x1p-65;

/** A result, and whether the stage's error bound decided its rounding. */
struct Rounded
{
    double value;
    bool decided;
};

/** Decides the rounding of the estimate on the grid of the result's binade. */
inline Rounded roundQuick (Estimate estimate) noexcept
{
    const double hi = estimate.hi;
    const double lo = estimate.lo;
    const int scale = estimate.scale;

    // Below the smallest normal double the grid is 2^-1074; 2^scale y lies there when
    // y < c = 2^(-1022 - scale). Adding c (a power of two) puts y on a grid of spacing
    // ulp (c), which is that grid scaled by 2^-scale.
    const double subnormalBound = scale <= -1022 ? powerOfTwo (-1022 - scale) : 0.0;

    if (hi >= subnormalBound)
    {
        // RN is monotonic: when the two ends of the interval round alike, so does y.
        const double above = hi + (lo + quickMargin);
        const double below = hi + (lo - quickMargin);
        return { scaledByPowerOfTwo (above, scale), above == below };
    }

    const auto shifted = twoSum (subnormalBound, hi);
    const double tail = shifted.lo + lo;
    const double wideMargin = quickMargin + std::abs (tail) * 0x1p-51; // the roundings of tail
    const double above = shifted.hi + (tail + wideMargin);
    const double below = shifted.hi + (tail - wideMargin);

    // (above - c) is a whole number of ulp (c) = 2^(-1074 - scale): exact, as is the rest.
    return { ((above - subnormalBound) * powerOfTwo (scale + 1074)) * 0x1p-1074, above == below };
}

// ---------------------------------------------------------------------------
// The accurate stage.
//
// r = rHi + rLo within 3 * 2^-113 (k stepMiddle is exact, the two-sum too; k stepTail and
// stepTail itself are within 2^-113; 0 error when k = 0, where r = x).
// q = e^r - 1 by Horner's scheme in double-double from 1/6! down to 1 on top of
// 1/7! + r/8! + r^2/9! in double, times r: each step within 2^-104 of its result, and
// each step's error shrinks by |r| < 2^-9.5 in the next but the last two; with the
// coefficients (2^-106) and the Taylor terms from r^10 on (|r|^9/10! < 2^-107.5 relative),
// q is within 2^-102 |q|.
// y = (A + B)(1 + q): A + B within 2^-105.9 of 2^(j/256) (exactly 1 for j = 0); A qHi
// exactly (Dekker); the parts summed exactly but for the smallest terms (below 2^-112).
// Altogether y is within 2 * 2^-102 |q| + 2^-103 (the latter 0 when k = 0 and j = 0).
// ---------------------------------------------------------------------------

/** Half the gap between v and the next double up (v a positive normal double). */
inline double halfUlp (double v) noexcept
{
    return doubleFromBits ((bitsOf (v) & 0x7ff0000000000000ULL) - (std::uint64_t{ 53 } << 52));
}

inline bool isPowerOfTwo (double v) noexcept
{
    return (bitsOf (v) & 0x000fffffffffffffULL) == 0;
}

/** distance = a + b + l in two roundings, and a bound on their error added to bound. */
struct Distance
{
    double value;
    double slack;
};

inline Distance distanceOf (DoubleDouble exactPart, double l, double bound) noexcept
{
    const double tail = exactPart.lo + l;
    const double value = exactPart.hi + tail;
    return { value, bound + (std::abs (tail) + std::abs (value)) * 0x1p-52 };
}

/** Decides the rounding of h + m + l (within bound of y, |m| and |l| below a unit of h)
    scaled by 2^scale, by comparing with the midpoints on either side of h + m.
*/
inline Rounded roundAccurate (double h, double m, double l, double bound, int scale) noexcept
{
    const double subnormalBound = scale <= -1022 ? powerOfTwo (-1022 - scale) : 0.0;
    const bool subnormal = h < subnormalBound;

    if (subnormal)
    {
        // As in roundQuick: y + c puts y on the grid of subnormals scaled by 2^-scale.
        const auto shifted = twoSum (subnormalBound, h);
        const auto middle = twoSum (shifted.lo, m);
        h = shifted.hi;
        m = middle.hi;
        l += middle.lo;
    }

    // h + m = nearest + e exactly; y lies within bound of nearest + e + l.
    const auto sum = twoSum (h, m);
    const double nearest = sum.hi;
    const double halfGapAbove = halfUlp (nearest);
    const double halfGapBelow = isPowerOfTwo (nearest) ? halfGapAbove / 2.0 : halfGapAbove;

    // (e + l) - halfGapAbove and (e + l) + halfGapBelow: y's distance from the midpoints.
    const auto above = distanceOf (twoSum (sum.lo, -halfGapAbove), l, bound);
    const auto below = distanceOf (twoSum (sum.lo, halfGapBelow), l, bound);

    bool decided = true;
    double rounded = nearest;

    if (above.value > above.slack)
        rounded = nearest + 2.0 * halfGapAbove;
    else if (below.value < -below.slack)
        rounded = nearest - 2.0 * halfGapBelow;
    else if (!(above.value < -above.slack && below.value > below.slack))
    {
        decided = false; // y may lie on either side of a midpoint: the nearest guess
        rounded = nearest + (sum.lo + l);
    }

    return { subnormal ? ((rounded - subnormalBound) * powerOfTwo (scale + 1074)) * 0x1p-1074
                       : scaledByPowerOfTwo (rounded, scale),
             decided };
}

inline Rounded accurateStage (double x) noexcept
{
    // |x| <= 2^-54: e^x lies strictly between the midpoints 1 - 2^-54 and 1 + 2^-53.
    if (std::abs (x) <= 0x1p-54)
        return { 1.0, true };

    const auto reduction = reduce (x);
    const auto reduced = twoSum (reduction.reduced, -(reduction.k * tables::stepMiddle));
    const auto r = twoSum (reduced.hi, reduced.lo - reduction.k * tables::stepTail);

    const auto& c = tables::inverseFactorials;
    const double highTerms = c[7].hi + r.hi * (c[8].hi + r.hi * c[9].hi);
    DoubleDouble q{ highTerms, 0.0 };

    for (int n = 6; n >= 1; --n)
        q = add ({ c[n].hi, c[n].lo }, multiply (r, q));

    q = multiply (r, q);

    const auto& t = tables::powersOfTwo[reduction.index];
    const auto table = fastTwoSum (t.head, t.tail);
    const double a = table.hi;
    const double b = table.lo + t.tailLow;

    // y = a + a qHi + b + a qLo + b qHi (+ b qLo, below 2^-115).
    const auto product = twoProduct (a, q.hi);
    const auto head = fastTwoSum (a, product.hi);
    const auto middle = twoSum (head.lo, b);
    const auto rest = twoSum (middle.hi, product.lo);
    const double low = (middle.lo + rest.lo) + (a * q.lo + b * q.hi);

    const bool exactReduction = reduction.k == 0.0;
    const double bound = 0x1p-100 * std::abs (q.hi) + (exactReduction ? 0.0 : 0x1p-102);

    return roundAccurate (head.hi, rest.hi, low, bound, reduction.scale);
}

/** exactExp outside the common range: NaN, infinities, overflow, results near or
    below the smallest normal double.
*/
double exactExpAnywhere (double x) noexcept
{
    if (!(x >= smallestReduced && x <= largestReduced))
        return outOfRange (x);

    const auto quick = roundQuick (quickEstimate (x));
    return quick.decided ? quick.value : accurateStage (x).value;
}
} // namespace

double exactExp (double x) noexcept
{
    // Here 2^scale is a normal double and y 2^scale neither overflows nor falls below
    // the smallest normal double.
    if (x >= -707.0 && x <= 709.0)
    {
        const auto estimate = quickEstimate (x);
        const double above = estimate.hi + (estimate.lo + quickMargin);
        const double below = estimate.hi + (estimate.lo - quickMargin);

        if (above == below)
            return above * powerOfTwo (estimate.scale);

        return accurateStage (x).value;
    }

    return exactExpAnywhere (x);
}

bool exactExpQuickStage (double x, double& result) noexcept
{
    if (!(x >= smallestReduced && x <= largestReduced))
    {
        result = outOfRange (x);
        return true;
    }

    const auto quick = roundQuick (quickEstimate (x));
    result = quick.value;
    return quick.decided;
}

bool exactExpAccurateStage (double x, double& result) noexcept
{
    if (!(x >= smallestReduced && x <= largestReduced))
    {
        result = outOfRange (x);
        return true;
    }

    const auto accurate = accurateStage (x);
    result = accurate.value;
    return accurate.decided;
}
} // namespace torva
