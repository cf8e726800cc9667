#pragma once

#include <array>
#include <cstdio>
#include <vector>

/** The vector shaper's polynomials and table, worked out afresh with GNU MPFR: what
    Source/DSP/VectorShaperPolynomials.h must hold (torva-vector-proof --print-polynomials
    writes that file, and every proof run checks it against these).
*/
namespace vectorProof
{
/** What a polynomial approximates: expm1 (r) / r (so that r times it is e^r - 1 within
    a relative bound, however small r is), or factor * e^r.
*/
enum class Target
{
    expm1OverR,
    scaledExp
};

struct PolynomialPlan
{
    const char* name;        // as in the header
    const char* description; // for the header and the proof's report
    Target target;
    int degree;
    double factor;          // scaledExp: the factor (exactly this double); expm1OverR: 1
    int stepsPerLn2;        // the reduction's step: ln 2 / stepsPerLn2, so |r| <= ln 2 / (2 steps)
    const double* compiled; // the header's coefficients, highest power first
};

/** The four polynomials: the curve's e^t - 1 and the hump's (m / 2) e^a, each with and
    without the eight-entry table of 2^(j/8) (AVX-512) that narrows the reduced argument.
*/
const std::vector<PolynomialPlan>& polynomialPlans();

/** Chebyshev interpolation of the plan's target at degree + 1 nodes of its interval
    (MPFR, 512 bits), the coefficients rounded to doubles; highest power first.
*/
std::vector<double> fitPolynomial (const PolynomialPlan& plan);

/** 2^(j/8) for j = 0 to 7, each rounded to the nearest double. */
std::array<double, 8> powersOfTwoEighths();

/** The reduction's constants, each the nearest double: ln 2, 8 / ln 2 and 1 / ln 2. */
std::array<double, 3> reductionConstants();

/** Writes the C++ header with the fitted polynomials and the table. */
void printPolynomials (std::FILE* out);
} // namespace vectorProof
