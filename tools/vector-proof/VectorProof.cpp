// Proves the bounds that the vector shaper's guard decides with (Source/DSP/VectorShaperGuard.h):
//   - each of its four polynomials against its target, with GNU MPFR: the approximation
//     error over the whole interval (a sampled maximum plus a proven bound on how far the
//     error can move between samples) and the evaluation's roundings (a bound for any
//     evaluation order with or without fused multiply-adds);
//   - the reduction of the argument and its table;
//   - the error budgets that the guard's bounds must cover: s where the bracket decides it
//     (the argument unreduced, and reduced), the hump, and the replay of the reference's
//     doubles below the band;
// and checks that the compiled-in polynomials and constants are the ones MPFR gives.
// docs/exactness.md follows the same steps in words. torva-vector-proof --help lists the
// options.
//
// Throughout, u = 2^-53, the unit roundoff of doubles. Bounds are worked out in MPFR and
// rounded outwards, so every number printed is a true bound.

#include "DSP/ExactExp.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/VectorShaperGuard.h"
#include "DSP/VectorShaperPolynomials.h"
#include "MpfrNumber.h"
#include "ToolOptions.h"
#include "VectorPolynomials.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using vectorProof::PolynomialPlan;
using vectorProof::Target;

constexpr mpfr_prec_t bits = 160;
constexpr double unitRoundoff = 0x1p-53;

/** The largest |t| the curve's reduction sees (the vector path clamps t to +-64) and the
    largest |a| the hump's sees (it takes e^a as 0 below -104).
*/
constexpr double largestCurveArgument = 64.0;
constexpr double largestHumpArgument = 104.0;

// ---------------------------------------------------------------------------
// Outward-rounded arithmetic on bounds.
// ---------------------------------------------------------------------------

/** A nonnegative number known from above (or, for Lower, from below), in MPFR. */
class Bound final
{
public:
    explicit Bound (double value = 0.0)
        : number (bits)
    {
        mpfr_set_d (number.get(), value, MPFR_RNDN); // exact
    }

    Bound (const Bound& other)
        : number (bits)
    {
        mpfr_set (number.get(), other.number.get(), MPFR_RNDN);
    }

    Bound& operator= (const Bound& other)
    {
        mpfr_set (number.get(), other.number.get(), MPFR_RNDN);
        return *this;
    }

    mpfr_ptr get() noexcept { return number.get(); }
    mpfr_srcptr get() const noexcept { return number.get(); }

    double up() const { return mpfr_get_d (number.get(), MPFR_RNDU); }
    double down() const { return mpfr_get_d (number.get(), MPFR_RNDD); }

    /** log2 of the value, for reports. */
    double log2() const
    {
        MpfrNumber logarithm (64);
        mpfr_log2 (logarithm.get(), number.get(), MPFR_RNDN);
        return mpfr_get_d (logarithm.get(), MPFR_RNDN);
    }

private:
    MpfrNumber number;
};

enum class Rounding
{
    up,
    down
};

mpfr_rnd_t modeOf (Rounding r)
{
    return r == Rounding::up ? MPFR_RNDU : MPFR_RNDD;
}

Bound add (const Bound& a, const Bound& b, Rounding r = Rounding::up)
{
    Bound result;
    mpfr_add (result.get(), a.get(), b.get(), modeOf (r));
    return result;
}

Bound subtract (const Bound& a, const Bound& b, Rounding r = Rounding::up)
{
    Bound result;
    mpfr_sub (result.get(), a.get(), b.get(), modeOf (r));
    return result;
}

Bound multiply (const Bound& a, const Bound& b, Rounding r = Rounding::up)
{
    Bound result;
    mpfr_mul (result.get(), a.get(), b.get(), modeOf (r));
    return result;
}

Bound divide (const Bound& a, const Bound& b, Rounding r = Rounding::up)
{
    Bound result;
    mpfr_div (result.get(), a.get(), b.get(), modeOf (r));
    return result;
}

Bound exponential (const Bound& a, Rounding r = Rounding::up)
{
    Bound result;
    mpfr_exp (result.get(), a.get(), modeOf (r));
    return result;
}

Bound logTwo (Rounding r)
{
    Bound result;
    mpfr_const_log2 (result.get(), modeOf (r));
    return result;
}

Bound onePlus (const Bound& a, Rounding r = Rounding::up)
{
    return add (Bound (1.0), a, r);
}

/** (1 + a) (1 + b) - 1, from above. */
Bound compose (const Bound& a, const Bound& b)
{
    return subtract (multiply (onePlus (a), onePlus (b)), Bound (1.0));
}

const Bound u (unitRoundoff);

// ---------------------------------------------------------------------------
// The polynomials.
// ---------------------------------------------------------------------------

/** The interval a polynomial must serve: the reduction's half step with a little room,
    checked against the reduction's actual reach in reductionReach().
*/
Bound radiusOf (const PolynomialPlan& plan)
{
    auto half = divide (logTwo (Rounding::up), Bound (2.0 * plan.stepsPerLn2));
    return multiply (half, Bound (1.0 + 0x1p-30));
}

/** The target's Taylor coefficient of r^m: 1 / (m + 1)! for expm1 (r) / r, factor / m! for
    factor e^r, rounded to nearest at the working precision (far below what matters).
*/
void taylorCoefficient (const PolynomialPlan& plan, int m, mpfr_ptr result)
{
    const unsigned long n = static_cast<unsigned long> (plan.target == Target::expm1OverR ? m + 1 : m);
    mpfr_fac_ui (result, n, MPFR_RNDN);
    mpfr_ui_div (result, 1, result, MPFR_RNDN);

    if (plan.target == Target::scaledExp)
        mpfr_mul_d (result, result, plan.factor, MPFR_RNDN);
}

/** The target at x, rounded to nearest at the working precision. */
void target (const PolynomialPlan& plan, mpfr_srcptr x, mpfr_ptr result)
{
    if (plan.target == Target::scaledExp)
    {
        mpfr_exp (result, x, MPFR_RNDN);
        mpfr_mul_d (result, result, plan.factor, MPFR_RNDN);
    }
    else if (mpfr_zero_p (x))
    {
        mpfr_set_ui (result, 1, MPFR_RNDN);
    }
    else
    {
        mpfr_expm1 (result, x, MPFR_RNDN);
        mpfr_div (result, result, x, MPFR_RNDN);
    }
}

/** The compiled-in coefficients, lowest power first. */
std::vector<double> lowestFirst (const PolynomialPlan& plan)
{
    std::vector<double> c (plan.compiled, plan.compiled + plan.degree + 1);
    std::reverse (c.begin(), c.end());
    return c;
}

struct PolynomialBound
{
    Bound approximation; // sup |p (r) / f (r) - 1| over the interval
    Bound evaluation;    // the evaluation's roundings, relative to f (r)
    Bound total;         // the computed p (r) against f (r)
    std::uint64_t samples = 0;
};

/** sup |p (r) / f (r) - 1| over |r| <= R, proven: with e = p - f, |e| at the centre of each
    of N cells of width h, plus h / 2 times a bound on |e'|, divided by f at the cell's
    left end (f increases). The bound on |e'| comes from the Taylor series of f:
    e' = sum m (c_m - f_m) r^(m-1) - sum over m > degree of m f_m r^(m-1).
*/
Bound approximationError (const PolynomialPlan& plan,
                          const Bound& radius,
                          unsigned threads,
                          std::uint64_t& samples)
{
    const auto c = lowestFirst (plan);
    const int degree = plan.degree;

    // A bound on |e'| over the interval.
    Bound slope (0x1p-300), term, power (1.0);
    MpfrNumber f (bits);

    for (int m = 1; m <= degree + 60; ++m)
    {
        taylorCoefficient (plan, m, f.get());

        if (m <= degree)
            mpfr_sub_d (f.get(), f.get(), c[static_cast<size_t> (m)], MPFR_RNDN); // exact at 256 bits

        mpfr_abs (term.get(), f.get(), MPFR_RNDU);
        mpfr_mul_ui (term.get(), term.get(), static_cast<unsigned long> (m), MPFR_RNDU);
        slope = add (slope, multiply (term, power));
        power = multiply (power, radius);
    }

    // Each cell's bound.
    const auto cellBound = [&] (std::uint64_t cells, std::uint64_t first, std::uint64_t step, Bound& worst)
    {
        MpfrNumber width (bits), centre (bits), p (bits), value (bits), error (bits), oneLessHalfWidth (bits);
        mpfr_mul_2ui (width.get(), radius.get(), 1, MPFR_RNDN);
        mpfr_div_ui (width.get(), width.get(), static_cast<unsigned long> (cells), MPFR_RNDN);
        mpfr_div_2ui (oneLessHalfWidth.get(), width.get(), 1, MPFR_RNDU);
        mpfr_ui_sub (oneLessHalfWidth.get(), 1, oneLessHalfWidth.get(), MPFR_RNDD);
        mpfr_mul_d (oneLessHalfWidth.get(), oneLessHalfWidth.get(), 1.0 - 0x1p-140, MPFR_RNDD);
        Bound halfWidthSlope;
        mpfr_mul (halfWidthSlope.get(), width.get(), slope.get(), MPFR_RNDU);
        mpfr_div_2ui (halfWidthSlope.get(), halfWidthSlope.get(), 1, MPFR_RNDU);
        Bound local;

        for (std::uint64_t i = first; i < cells; i += step)
        {
            // centre = -R + (i + 1/2) h
            mpfr_mul_d (centre.get(), width.get(), static_cast<double> (i) + 0.5, MPFR_RNDN);
            mpfr_sub (centre.get(), centre.get(), radius.get(), MPFR_RNDN);

            mpfr_set_d (p.get(), c[static_cast<size_t> (degree)], MPFR_RNDN);

            for (int m = degree - 1; m >= 0; --m)
            {
                mpfr_mul (p.get(), p.get(), centre.get(), MPFR_RNDN);
                mpfr_add_d (p.get(), p.get(), c[static_cast<size_t> (m)], MPFR_RNDN);
            }

            target (plan, centre.get(), value.get());
            mpfr_sub (error.get(), p.get(), value.get(), MPFR_RNDN);
            mpfr_abs (error.get(), error.get(), MPFR_RNDU);
            // Room for the roundings at 160 bits, far below 2^-140.
            mpfr_add_d (error.get(), error.get(), 0x1p-140, MPFR_RNDU);
            mpfr_add (error.get(), error.get(), halfWidthSlope.get(), MPFR_RNDU);

            // f at the cell's left end: f' / f lies in 0..1 for both targets (e^r, and
            // expm1 (r) / r, whose is 1 / (1 - e^-r) - 1 / r), so f (left) >= f (centre) (1 - h/2).
            mpfr_mul (value.get(), value.get(), oneLessHalfWidth.get(), MPFR_RNDD);
            mpfr_div (error.get(), error.get(), value.get(), MPFR_RNDU);

            if (mpfr_cmp (error.get(), local.get()) > 0)
                mpfr_set (local.get(), error.get(), MPFR_RNDN);
        }

        worst = local;
    };

    const auto sweep = [&] (std::uint64_t cells)
    {
        std::vector<Bound> worst (threads);
        std::vector<std::thread> workers;

        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back (
                [&, t]
                {
                    cellBound (cells, t, threads, worst[t]);
                    mpfr_free_cache2 (MPFR_FREE_LOCAL_CACHE); // this thread's constants and pools
                });

        for (auto& worker : workers)
            worker.join();

        Bound result;

        for (const auto& w : worst)
            if (mpfr_cmp (w.get(), result.get()) > 0)
                result = w;

        mpfr_free_cache2 (MPFR_FREE_LOCAL_CACHE);
        return result;
    };

    // A coarse sweep tells the size of the error; the fine one makes the cells narrow
    // enough that the slope term adds under 2^-6 of it.
    const auto coarse = sweep (4096);
    Bound cellsNeeded =
        divide (multiply (multiply (Bound (2.0), radius), slope), multiply (coarse, Bound (0x1p-6)));
    const double wanted = std::min (cellsNeeded.up(), 0x1p24);
    const auto cells =
        std::max<std::uint64_t> (4096, (static_cast<std::uint64_t> (wanted) + 2) & ~std::uint64_t{ 1 });
    samples = cells + 4096;
    return sweep (cells);
}

/** Any evaluation in which every term c_m r^m passes through at most K = 2 degree + 2
    roundings (Horner's scheme or Estrin's, with or without fused multiply-adds) is within
    gamma_K sum |c_m| |r|^m of the exact polynomial, gamma_K = K u / (1 - K u).
*/
Bound evaluationError (const PolynomialPlan& plan, const Bound& radius)
{
    const auto c = lowestFirst (plan);
    const double roundings = 2.0 * plan.degree + 2.0;
    const auto gamma = divide (multiply (Bound (roundings), u),
                               subtract (Bound (1.0), multiply (Bound (roundings), u), Rounding::down));

    Bound sum, power (1.0);

    for (const double coefficient : c)
    {
        sum = add (sum, multiply (Bound (std::abs (coefficient)), power));
        power = multiply (power, radius);
    }

    // The target's smallest value on the interval, at -R.
    MpfrNumber left (bits), smallest (bits);
    mpfr_neg (left.get(), radius.get(), MPFR_RNDN);
    target (plan, left.get(), smallest.get());
    Bound least;
    mpfr_mul_d (least.get(), smallest.get(), 1.0 - 0x1p-140, MPFR_RNDD);
    return divide (multiply (gamma, sum), least);
}

PolynomialBound provePolynomial (const PolynomialPlan& plan, unsigned threads)
{
    PolynomialBound result;
    const auto radius = radiusOf (plan);
    result.approximation = approximationError (plan, radius, threads, result.samples);
    result.evaluation = evaluationError (plan, radius);
    result.total = compose (result.approximation, result.evaluation);
    return result;
}

// ---------------------------------------------------------------------------
// The reduction: x = k ln2 / steps + r, k = the whole number nearest x * C (C the double
// nearest steps / ln2, the rounding by adding and subtracting 1.5 * 2^52), r = x - (k /
// steps) L (L the double nearest ln 2), with or without a fused multiply-add.
// ---------------------------------------------------------------------------

struct Reduction
{
    Bound reach;            // |r| <= reach, with r as computed
    Bound deviation;        // |r - (x - (k / steps) ln 2)|
    Bound smallestWithStep; // |x| at least this where k != 0
};

Reduction reductionFor (int steps, double largestArgument, double stepsPerUnit)
{
    Reduction reduction;
    const Bound largest (largestArgument);

    Bound exactStepsPerUnit;
    mpfr_const_log2 (exactStepsPerUnit.get(), MPFR_RNDN);
    mpfr_ui_div (exactStepsPerUnit.get(),
                 static_cast<unsigned long> (steps),
                 exactStepsPerUnit.get(),
                 MPFR_RNDN);

    Bound unitError; // |steps / ln2 - C|
    mpfr_sub_d (unitError.get(), exactStepsPerUnit.get(), stepsPerUnit, MPFR_RNDN);
    mpfr_abs (unitError.get(), unitError.get(), MPFR_RNDU);
    mpfr_mul_d (unitError.get(), unitError.get(), 1.0 + 0x1p-100, MPFR_RNDU);

    Bound logTwoError; // |ln 2 - L|
    mpfr_const_log2 (logTwoError.get(), MPFR_RNDN);
    mpfr_sub_d (logTwoError.get(), logTwoError.get(), torva::vectorPolynomials::logTwo, MPFR_RNDN);
    mpfr_abs (logTwoError.get(), logTwoError.get(), MPFR_RNDU);
    mpfr_mul_d (logTwoError.get(), logTwoError.get(), 1.0 + 0x1p-100, MPFR_RNDU);

    // |x steps / ln2 - k| <= 1/2 + u |x C| (the product's rounding without a fused
    // multiply-add) + |x| |steps / ln2 - C|.
    const auto product = multiply (largest, Bound (stepsPerUnit));
    const auto offset = add (add (Bound (0.5), multiply (u, product)), multiply (largest, unitError));
    const auto step = divide (logTwo (Rounding::up), Bound (steps));
    const auto exactReach = multiply (offset, step);

    // |k / steps| <= (|x| C + 1) / steps; r's deviation: (k / steps) (ln 2 - L), the
    // rounding of (k / steps) L without a fused multiply-add, and r's own rounding.
    const auto multiple = divide (add (product, Bound (1.0)), Bound (steps));
    reduction.deviation =
        add (add (multiply (multiple, logTwoError),
                  multiply (u, multiply (multiple, Bound (torva::vectorPolynomials::logTwo)))),
             multiply (u, multiply (exactReach, Bound (2.0))));
    reduction.reach = add (exactReach, reduction.deviation);

    // k != 0 needs |RN (x C)| >= 1/2: |x| >= (1/2) / (C (1 + u)).
    reduction.smallestWithStep =
        divide (Bound (0.5), multiply (Bound (stepsPerUnit), onePlus (u)), Rounding::down);
    return reduction;
}

// ---------------------------------------------------------------------------
// The report.
// ---------------------------------------------------------------------------

int failures = 0;

/** Prints a requirement with its margin (available over needed), counting failures. */
void require (const char* what, const Bound& available, const Bound& needed)
{
    const bool holds = mpfr_cmp (available.get(), needed.get()) > 0;
    const auto ratio = divide (available, needed, Rounding::down);
    std::printf ("  %-62s 2^%7.2f needed, 2^%7.2f there: %s",
                 what,
                 needed.log2(),
                 available.log2(),
                 holds ? "holds" : "FAILS");

    if (ratio.down() >= 1.01)
        std::printf (" (margin %.2f)\n", ratio.down());
    else
        std::printf (" (margin 1 + 2^%.1f)\n", subtract (ratio, Bound (1.0), Rounding::down).log2());
    failures += holds ? 0 : 1;
}

bool compiledMatchMpfr (const std::vector<PolynomialPlan>& plans)
{
    namespace compiled = torva::vectorPolynomials;
    int differing = 0;

    const auto check = [&] (const char* name, size_t index, double inCode, double fromMpfr)
    {
        if (torva::bitsOf (inCode) != torva::bitsOf (fromMpfr))
        {
            ++differing;
            std::printf ("  %s[%zu] is %a, MPFR gives %a\n", name, index, inCode, fromMpfr);
        }
    };

    const auto powers = vectorProof::powersOfTwoEighths();

    for (size_t j = 0; j < powers.size(); ++j)
        check ("powersOfTwoEighths", j, compiled::powersOfTwoEighths[j], powers[j]);

    const auto constants = vectorProof::reductionConstants();
    check ("logTwo", 0, compiled::logTwo, constants[0]);
    check ("eighthStepsPerUnit", 0, compiled::eighthStepsPerUnit, constants[1]);
    check ("stepsPerUnit", 0, compiled::stepsPerUnit, constants[2]);

    for (const auto& plan : plans)
    {
        const auto fitted = vectorProof::fitPolynomial (plan);

        for (size_t m = 0; m < fitted.size(); ++m)
            check (plan.name, m, plan.compiled[m], fitted[m]);
    }

    return differing == 0;
}

/** The curve where the bracket decides it: s = E / (-2 - E), E = T P + (T - 1) the vector
    path's e^t - 1, against the reference's s.
*/
void proveCurve (const PolynomialPlan& plan, const Bound& polynomial, const Reduction& reduction)
{
    namespace guard = torva::vectorGuard;
    std::printf ("curve, %s:\n", plan.stepsPerLn2 == 8 ? "with the table (AVX-512)" : "without a table");

    // P = r Q rounded: relative to e^r - 1 within dP.
    const auto dP = compose (polynomial, u);

    // The bracket's ends, s (1 + rel) + c and s (1 - rel) - c with c = abs given s's sign,
    // each rounded at most twice (the product, without a fused multiply-add, and the sum),
    // lie beyond s +- (|s| (rel - 2u (1 + rel)) + abs (1 - u)): that much of each part is
    // there to hold the reference's s.
    const auto relativeThere =
        subtract (Bound (guard::curveRelative),
                  multiply (multiply (Bound (2.0), u), onePlus (Bound (guard::curveRelative))),
                  Rounding::down);
    const auto absoluteThere =
        multiply (Bound (guard::curveAbsolute), subtract (Bound (1.0), u, Rounding::down), Rounding::down);

    // The reference's s = RN (RN (2 / RN (e + 1)) - 1), e = RN (e^t): its own error. e's
    // rounding moves s by at most u/2 (the slope 2 e / (e + 1)^2 is at most 1/2), w's by at
    // most 2u (2 |dw| / w^2 with |dw| <= u for w < 2, 2u for w < 4, u w beyond), q's
    // rounding by u (q < 2), and q - 1 is exact where q lies in 1/2..2, within u/2 beyond.
    // With |t| below the reduction's first step, w lies in 1.7..2.42: there w's rounding
    // moves q by at most u. A little room for the second-order terms.
    const auto room = Bound (1.0 + 0x1p-40);
    const auto referenceNear = multiply (Bound (2.5 * unitRoundoff), room);
    const auto referenceAnywhere = multiply (Bound (3.5 * unitRoundoff), room);

    // Unreduced (k = 0, |t| <= R): T = 1, r = t exactly, E = P. s = E / RN (-2 - E) rounded:
    // s / s_true = (1 + dP) / (1 - dP s_true) times two roundings, |s_true| <= tanh (R / 2).
    Bound halfReach;
    mpfr_div_2ui (halfReach.get(), reduction.reach.get(), 1, MPFR_RNDU);
    Bound largestS;
    mpfr_tanh (largestS.get(), halfReach.get(), MPFR_RNDU);
    const auto ratio = divide (multiply (onePlus (dP), onePlus (u)),
                               multiply (subtract (Bound (1.0), multiply (dP, largestS), Rounding::down),
                                         subtract (Bound (1.0), u, Rounding::down),
                                         Rounding::down));
    const auto rho = subtract (ratio, Bound (1.0));
    // |s - s_true| <= rho |s_true| <= rho / (1 - rho) |s|.
    const auto relativeNeeded = divide (rho, subtract (Bound (1.0), rho, Rounding::down));
    require ("|t| within the first step: relative part", relativeThere, relativeNeeded);
    require ("|t| within the first step: absolute part (the reference's)", absoluteThere, referenceNear);

    // Reduced (k != 0): |t| >= smallestWithStep, so |s| >= tanh of half that (less a
    // little for the error). E's error:
    //   T e^r = e^t (1 + eT) e^dr: (1/2)((1 + u) e^|dr| - 1) in s;
    //   T (e^r - 1) dP: (1/2)(1 + u) e^|dr| (e^R - 1) dP;
    //   T - 1 rounded: 2u (1 + u) e^(R + |dr|);
    //   T P rounded (no fused multiply-add): (u/2)(1 + u) e^|dr| (e^R - 1)(1 + dP);
    //   E rounded: 2u;
    // each times s's slope 2 / (E + 2)^2 against e^t, which the factors above already
    // include; then D and the quotient, 2u relative.
    const auto growth = exponential (reduction.deviation);
    const auto radiusGrowth = subtract (exponential (radiusOf (plan)), Bound (1.0));
    const auto scaled = multiply (onePlus (u), growth);
    auto fastAbsolute = multiply (Bound (0.5), subtract (scaled, Bound (1.0)));
    fastAbsolute = add (fastAbsolute, multiply (Bound (0.5), multiply (scaled, multiply (radiusGrowth, dP))));
    fastAbsolute =
        add (fastAbsolute,
             multiply (multiply (Bound (2.0), u),
                       multiply (onePlus (u), exponential (add (radiusOf (plan), reduction.deviation)))));
    fastAbsolute =
        add (fastAbsolute,
             multiply (multiply (Bound (0.5), u), multiply (scaled, multiply (radiusGrowth, onePlus (dP)))));
    fastAbsolute = add (fastAbsolute, multiply (Bound (2.0), u));
    fastAbsolute = multiply (fastAbsolute, Bound (1.0 + 0x1p-30)); // E's error over E + 2's size
    const auto fastRelative = multiply (multiply (Bound (2.0), u), Bound (1.0 + 0x1p-40));

    Bound smallestS;
    mpfr_div_2ui (smallestS.get(), reduction.smallestWithStep.get(), 1, MPFR_RNDD);
    mpfr_tanh (smallestS.get(), smallestS.get(), MPFR_RNDD);
    smallestS = multiply (smallestS, Bound (1.0 - 0x1p-30), Rounding::down);

    // At the smallest |s| (the bracket grows faster than the error with |s|):
    // |s| (rel there - fastRelative) + abs there >= fastAbsolute + the reference's.
    const auto reducedThere =
        add (multiply (smallestS, subtract (relativeThere, fastRelative, Rounding::down), Rounding::down),
             absoluteThere,
             Rounding::down);
    require ("reduced |t| (the bracket at the smallest such |s|)",
             reducedThere,
             add (fastAbsolute, referenceAnywhere));
}

/** The hump: b = q d with q = T p (r), against the reference's three roundings after its
    correctly rounded exp.
*/
void proveHump (const PolynomialPlan& plan, const Bound& polynomial, const Reduction& reduction)
{
    namespace guard = torva::vectorGuard;
    std::printf ("hump, %s:\n", plan.stepsPerLn2 == 8 ? "with the table (AVX-512)" : "without a table");

    // The vector path's b over the true one: the table entry, the polynomial, r's deviation,
    // T p rounded, q d rounded. The reference's: e^a, r m and (r m) d rounded (q / 2 exact).
    const auto growth = exponential (reduction.deviation);
    const auto fastHigh = multiply (multiply (multiply (onePlus (u), onePlus (u)), onePlus (u)),
                                    multiply (onePlus (polynomial), growth));
    const auto lowFactor = subtract (Bound (1.0), u, Rounding::down);
    const auto fastLow =
        multiply (multiply (multiply (lowFactor, lowFactor, Rounding::down), lowFactor, Rounding::down),
                  divide (subtract (Bound (1.0), polynomial, Rounding::down), growth, Rounding::down),
                  Rounding::down);
    const auto referenceHigh = multiply (multiply (onePlus (u), onePlus (u)), onePlus (u));
    const auto referenceLow =
        multiply (multiply (lowFactor, lowFactor, Rounding::down), lowFactor, Rounding::down);

    // The bracket b (1 - rel) and b (1 + rel), each rounded, must hold the reference's b:
    // (1 + rel)(1 - u) >= b_ref / b and (1 - rel)(1 + u) <= b_ref / b.
    const auto upper = divide (referenceHigh, fastLow);
    const auto lower = divide (referenceLow, fastHigh, Rounding::down);
    const auto above =
        multiply (onePlus (Bound (guard::humpRelative), Rounding::down), lowFactor, Rounding::down);
    const auto below = multiply (subtract (Bound (1.0), Bound (guard::humpRelative)), onePlus (u));
    require ("upper end: (1 + rel)(1 - u) - 1 against b_ref / b - 1",
             subtract (above, Bound (1.0), Rounding::down),
             subtract (upper, Bound (1.0)));
    require ("lower end: 1 - (1 - rel)(1 + u) against 1 - b_ref / b",
             subtract (Bound (1.0), below, Rounding::down),
             subtract (Bound (1.0), lower));
}

/** The replay below the band: the estimate hi + rest of e^t, with hi + lo = 1 + t exactly,
    rest = RN (t^2 c2 + lo), c2 = RN (t c1 + 1/2), c1 = RN (t (1/24) + 1/6) (each product
    rounded too without a fused multiply-add), and e taken when RN (hi + RN (rest - m)) and
    RN (hi + RN (rest + m)) agree.
*/
void proveReplay()
{
    namespace guard = torva::vectorGuard;
    std::printf ("replay, |t| < 2^%.0f:\n", std::log2 (static_cast<double> (guard::replayBand)));

    const Bound band (static_cast<double> (guard::replayBand));
    const Bound sixth = divide (Bound (1.0), Bound (6.0));
    const Bound twentyFourth = divide (Bound (1.0), Bound (24.0));

    const auto constantError = [] (double inCode, double denominator)
    {
        Bound exact;
        mpfr_ui_div (exact.get(), 1, Bound (denominator).get(), MPFR_RNDN);
        mpfr_sub_d (exact.get(), exact.get(), inCode, MPFR_RNDN);
        mpfr_abs (exact.get(), exact.get(), MPFR_RNDU);
        return multiply (exact, Bound (1.0 + 0x1p-100));
    };

    // c1 against 1/6 + t/24.
    const auto c1Largest = add (sixth, multiply (band, twentyFourth));
    const auto c1Error =
        add (add (add (constantError (1.0 / 6.0, 6.0), multiply (band, constantError (1.0 / 24.0, 24.0))),
                  multiply (u, c1Largest)),
             multiply (u, multiply (band, twentyFourth)));
    // c2 against 1/2 + t/6 + t^2/24.
    const auto c2Largest = add (Bound (0.5), multiply (band, c1Largest));
    const auto c2Error = add (add (multiply (band, c1Error), multiply (u, c2Largest)),
                              multiply (u, multiply (band, c1Largest)));
    // rest against t^2 c2 + lo, |lo| <= 2^-53 (half a step of hi, which lies near 1).
    const auto square = multiply (band, band);
    const auto restLargest = add (multiply (square, c2Largest), Bound (0x1p-53));
    const auto restError = add (multiply (u, restLargest), multiply (u, multiply (square, c2Largest)));
    // The Taylor terms from t^5 on: at most |t|^5 / 120 e^|t|.
    Bound fifth = multiply (multiply (square, square), band);
    const auto truncation = multiply (divide (fifth, Bound (120.0)), exponential (band));

    const auto estimateError = add (add (multiply (square, c2Error), restError), truncation);
    std::printf ("  the estimate of e^t: within 2^%.2f (c2: 2^%.2f, rest: 2^%.2f, Taylor terms: 2^%.2f)\n",
                 estimateError.log2(),
                 multiply (square, c2Error).log2(),
                 restError.log2(),
                 truncation.log2());

    // rest +- m rounded: what is left of the margin must cover the estimate's error.
    const Bound margin (guard::replayMargin);
    const auto marginLeft =
        subtract (margin, multiply (u, multiply (add (restLargest, margin), onePlus (u))), Rounding::down);
    require ("the margin left after rest +- m is rounded", marginLeft, estimateError);
}

/** The reference's s against the exact tanh (-t / 2) on every strideth float t (|t| <= 64):
    the largest error seen, in units of u, near 0 (|t| below the unreduced reach without a
    table) and anywhere, beside the bounds (2.5 and 3.5) the proof uses.
*/
void measureReference (std::uint64_t stride, unsigned threads, double nearReach)
{
    std::atomic<std::uint64_t> next{ 0 };
    std::mutex lock;
    double worstNear = 0.0, worstAnywhere = 0.0;
    std::uint64_t checked = 0;
    constexpr std::uint64_t patterns = std::uint64_t{ 1 } << 32;
    constexpr std::uint64_t chunk = std::uint64_t{ 1 } << 20;

    const auto work = [&]
    {
        MpfrNumber exact (128), argument (128);
        double near = 0.0, anywhere = 0.0;
        std::uint64_t count = 0;

        for (std::uint64_t start = next.fetch_add (chunk); start < patterns; start = next.fetch_add (chunk))
        {
            for (std::uint64_t pattern = (start + stride - 1) / stride * stride; pattern < start + chunk;
                 pattern += stride)
            {
                const float t = torva::floatFromBits (static_cast<std::uint32_t> (pattern));

                if (!(std::abs (t) <= 64.0f))
                    continue;

                // The reference's steps, as sigmoid() takes them.
                const double e = torva::exactExp (static_cast<double> (t));
                const double s = 2.0 / (e + 1.0) - 1.0;

                mpfr_set_d (argument.get(), -0.5 * static_cast<double> (t), MPFR_RNDN); // exact
                mpfr_tanh (exact.get(), argument.get(), MPFR_RNDN);
                mpfr_sub_d (exact.get(), exact.get(), s, MPFR_RNDN);
                const double units = std::abs (mpfr_get_d (exact.get(), MPFR_RNDN)) / unitRoundoff;

                anywhere = std::max (anywhere, units);

                if (std::abs (t) <= nearReach)
                    near = std::max (near, units);

                ++count;
            }
        }

        std::lock_guard<std::mutex> guard (lock);
        worstNear = std::max (worstNear, near);
        worstAnywhere = std::max (worstAnywhere, anywhere);
        checked += count;
        mpfr_free_cache2 (MPFR_FREE_LOCAL_CACHE);
    };

    std::vector<std::thread> workers;

    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back (work);

    for (auto& worker : workers)
        worker.join();

    std::printf ("the reference's s against tanh (-t/2) on %" PRIu64 " floats t (every %" PRIu64
                 "th bit pattern, |t| <= 64): at most %.3f u for |t| <= %.4f (bound 2.5 u), %.3f u "
                 "anywhere (bound 3.5 u)\n",
                 checked,
                 stride,
                 worstNear,
                 nearReach,
                 worstAnywhere);

    if (worstNear > 2.5 || worstAnywhere > 3.5)
    {
        std::printf ("FAIL: the reference's error exceeds its bound\n");
        ++failures;
    }
}

struct Options
{
    unsigned threads = torva::tools::everyCore();
    bool printPolynomials = false;
    std::uint64_t referenceStride = 4099;
};

std::optional<int> parse (int argc, char** argv, Options& options)
{
    CLI::App app ("Proves the error bounds that the vector shaper's guard decides with.",
                  "torva-vector-proof");
    torva::tools::addThreads (app, options.threads);
    app.add_flag ("--print-polynomials",
                  options.printPolynomials,
                  "print VectorShaperPolynomials.h as MPFR computes it");
    app.add_option ("--reference-stride",
                    options.referenceStride,
                    "measure the reference's own error on every Nth float bit pattern (0: not at all)")
        ->capture_default_str();
    return torva::tools::parseCommandLine (app, argc, argv);
}
} // namespace

static int runProof (int argc, char** argv)
{
    Options options;

    if (const auto stop = parse (argc, argv, options))
        return *stop;

    if (options.printPolynomials)
    {
        vectorProof::printPolynomials (stdout);
        return 0;
    }

    const auto start = std::chrono::steady_clock::now();
    std::printf ("torva-vector-proof: the vector shaper's bounds with GNU MPFR %s, %u threads\n",
                 mpfr_get_version(),
                 options.threads);
    const auto& plans = vectorProof::polynomialPlans();

    if (!compiledMatchMpfr (plans))
    {
        std::printf ("FAIL: the compiled-in polynomials differ from MPFR's (torva-vector-proof "
                     "--print-polynomials)\n");
        return 1;
    }

    std::printf ("polynomials and constants: as MPFR computes them\n");
    std::printf ("%-11s %-9s %-9s %14s %12s %12s %12s\n",
                 "polynomial",
                 "degree",
                 "|r| <=",
                 "samples",
                 "approximation",
                 "evaluation",
                 "total");

    std::vector<PolynomialBound> bounds;

    for (const auto& plan : plans)
    {
        bounds.push_back (provePolynomial (plan, options.threads));
        const auto& b = bounds.back();
        std::printf ("%-11s %-9d %-9.6f %14" PRIu64 "   2^%7.2f   2^%7.2f   2^%7.2f\n",
                     plan.name,
                     plan.degree,
                     radiusOf (plan).up(),
                     b.samples,
                     b.approximation.log2(),
                     b.evaluation.log2(),
                     b.total.log2());
    }

    namespace compiled = torva::vectorPolynomials;
    const Reduction curveNarrow = reductionFor (8, largestCurveArgument, compiled::eighthStepsPerUnit);
    const Reduction curveWide = reductionFor (1, largestCurveArgument, compiled::stepsPerUnit);
    const Reduction humpNarrow = reductionFor (8, largestHumpArgument, compiled::eighthStepsPerUnit);
    const Reduction humpWide = reductionFor (1, largestHumpArgument, compiled::stepsPerUnit);

    std::printf ("reduction:\n");

    for (const auto& [name, reduction, plan] :
         { std::tuple{ "curve, with the table", &curveNarrow, &plans[0] },
           std::tuple{ "curve, without a table", &curveWide, &plans[1] },
           std::tuple{ "hump, with the table", &humpNarrow, &plans[2] },
           std::tuple{ "hump, without a table", &humpWide, &plans[3] } })
    {
        std::printf ("  %-24s |r| <= %.9f, r within 2^%.2f of x - (k / steps) ln 2\n",
                     name,
                     reduction->reach.up(),
                     reduction->deviation.log2());
        require ("  ... inside the polynomial's interval", radiusOf (*plan), reduction->reach);
    }

    proveCurve (plans[0], bounds[0].total, curveNarrow);
    proveCurve (plans[1], bounds[1].total, curveWide);
    proveHump (plans[2], bounds[2].total, humpNarrow);
    proveHump (plans[3], bounds[3].total, humpWide);
    proveReplay();

    if (options.referenceStride > 0)
        measureReference (options.referenceStride, options.threads, curveWide.reach.down());

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%s: %d requirements fail; %.1f s\n", failures == 0 ? "PASS" : "FAIL", failures, seconds);
    return failures == 0 ? 0 : 1;
}

int main (int argc, char** argv)
{
    const int status = runProof (argc, argv);
    mpfr_free_cache();
    return status;
}
