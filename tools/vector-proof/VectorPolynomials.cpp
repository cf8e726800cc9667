#include "VectorPolynomials.h"

#include "DSP/OverdriveCurve.h"
#include "DSP/VectorShaperPolynomials.h"
#include "MpfrNumber.h"

#include <cinttypes>
#include <cmath>

namespace vectorProof
{
namespace
{
constexpr mpfr_prec_t fitBits = 512;

/** The hump's constant factor m / 2 (m = the hump weight, 0.4 as a float), exact in double. */
const double humpFactor = 0.5 * static_cast<double> (torva::humpWeight);

/** target (x) at the working precision. */
void evaluateTarget (const PolynomialPlan& plan, mpfr_srcptr x, mpfr_ptr result)
{
    if (plan.target == Target::scaledExp)
    {
        mpfr_exp (result, x, MPFR_RNDN);
        mpfr_mul_d (result, result, plan.factor, MPFR_RNDN);
        return;
    }

    if (mpfr_zero_p (x))
    {
        mpfr_set_ui (result, 1, MPFR_RNDN);
        return;
    }

    mpfr_expm1 (result, x, MPFR_RNDN);
    mpfr_div (result, result, x, MPFR_RNDN);
}
} // namespace

const std::vector<PolynomialPlan>& polynomialPlans()
{
    namespace compiled = torva::vectorPolynomials;
    static const std::vector<PolynomialPlan> plans = {
        { "curveNarrow",
          "expm1 (r) / r for |r| <= ln 2 / 16 (the reduction with the table of 2^(j/8))",
          Target::expm1OverR,
          5,
          1.0,
          8,
          compiled::curveNarrow.data() },
        { "curveWide",
          "expm1 (r) / r for |r| <= ln 2 / 2 (the reduction without a table)",
          Target::expm1OverR,
          8,
          1.0,
          1,
          compiled::curveWide.data() },
        { "humpNarrow",
          "(m / 2) e^r for |r| <= ln 2 / 16, m = 0.4 as a float (the hump's factor folded in)",
          Target::scaledExp,
          5,
          humpFactor,
          8,
          compiled::humpNarrow.data() },
        { "humpWide",
          "(m / 2) e^r for |r| <= ln 2 / 2, m = 0.4 as a float",
          Target::scaledExp,
          8,
          humpFactor,
          1,
          compiled::humpWide.data() },
    };
    return plans;
}

std::vector<double> fitPolynomial (const PolynomialPlan& plan)
{
    const int count = plan.degree + 1;
    const auto n = static_cast<size_t> (count);

    // The fit's interval: the reduction's half step.
    MpfrNumber radius (fitBits), pi (fitBits), node (fitBits), term (fitBits);
    mpfr_const_log2 (radius.get(), MPFR_RNDN);
    mpfr_div_ui (radius.get(), radius.get(), static_cast<unsigned long> (2 * plan.stepsPerLn2), MPFR_RNDN);
    mpfr_const_pi (pi.get(), MPFR_RNDN);

    // The Vandermonde system at the Chebyshev nodes, one row a node: x^0 ... x^degree | f (x).
    std::vector<std::vector<MpfrNumber>> rows (n);

    for (size_t i = 0; i < n; ++i)
    {
        auto& row = rows[i];

        for (size_t j = 0; j <= n; ++j)
            row.emplace_back (fitBits);

        // x_i = R cos (pi (2i + 1) / (2 (degree + 1)))
        mpfr_mul_ui (node.get(), pi.get(), static_cast<unsigned long> (2 * i + 1), MPFR_RNDN);
        mpfr_div_ui (node.get(), node.get(), static_cast<unsigned long> (2 * count), MPFR_RNDN);
        mpfr_cos (node.get(), node.get(), MPFR_RNDN);
        mpfr_mul (node.get(), node.get(), radius.get(), MPFR_RNDN);

        mpfr_set_ui (row[0].get(), 1, MPFR_RNDN);

        for (size_t j = 1; j < n; ++j)
            mpfr_mul (row[j].get(), row[j - 1].get(), node.get(), MPFR_RNDN);

        evaluateTarget (plan, node.get(), row[n].get());
    }

    // Gaussian elimination with partial pivoting, then back substitution.
    for (size_t column = 0; column < n; ++column)
    {
        size_t pivot = column;

        for (size_t i = column + 1; i < n; ++i)
            if (mpfr_cmpabs (rows[i][column].get(), rows[pivot][column].get()) > 0)
                pivot = i;

        std::swap (rows[column], rows[pivot]);

        for (size_t i = column + 1; i < n; ++i)
        {
            mpfr_div (term.get(), rows[i][column].get(), rows[column][column].get(), MPFR_RNDN);

            for (size_t j = column; j <= n; ++j)
            {
                MpfrNumber product (fitBits);
                mpfr_mul (product.get(), term.get(), rows[column][j].get(), MPFR_RNDN);
                mpfr_sub (rows[i][j].get(), rows[i][j].get(), product.get(), MPFR_RNDN);
            }
        }
    }

    std::vector<double> lowestFirst (n);

    for (size_t column = n; column-- > 0;)
    {
        mpfr_set (term.get(), rows[column][n].get(), MPFR_RNDN);

        for (size_t j = column + 1; j < n; ++j)
        {
            MpfrNumber product (fitBits);
            mpfr_mul_d (product.get(), rows[column][j].get(), lowestFirst[j], MPFR_RNDN);
            mpfr_sub (term.get(), term.get(), product.get(), MPFR_RNDN);
        }

        // Solved with the higher coefficients as they are rounded, so that each lower one
        // makes up for their rounding at the nodes.
        mpfr_div (term.get(), term.get(), rows[column][column].get(), MPFR_RNDN);
        lowestFirst[column] = mpfr_get_d (term.get(), MPFR_RNDN);
    }

    return { lowestFirst.rbegin(), lowestFirst.rend() };
}

std::array<double, 8> powersOfTwoEighths()
{
    std::array<double, 8> powers{};
    MpfrNumber value (fitBits);

    for (int j = 0; j < 8; ++j)
    {
        mpfr_set_si (value.get(), j, MPFR_RNDN);
        mpfr_div_2ui (value.get(), value.get(), 3, MPFR_RNDN);
        mpfr_exp2 (value.get(), value.get(), MPFR_RNDN);
        powers[static_cast<size_t> (j)] = mpfr_get_d (value.get(), MPFR_RNDN);
    }

    return powers;
}

std::array<double, 3> reductionConstants()
{
    MpfrNumber logTwo (fitBits), value (fitBits);
    mpfr_const_log2 (logTwo.get(), MPFR_RNDN);
    std::array<double, 3> constants{};
    constants[0] = mpfr_get_d (logTwo.get(), MPFR_RNDN);
    mpfr_ui_div (value.get(), 8, logTwo.get(), MPFR_RNDN);
    constants[1] = mpfr_get_d (value.get(), MPFR_RNDN);
    mpfr_ui_div (value.get(), 1, logTwo.get(), MPFR_RNDN);
    constants[2] = mpfr_get_d (value.get(), MPFR_RNDN);
    return constants;
}

void printPolynomials (std::FILE* out)
{
    std::fprintf (out,
                  "#pragma once\n\n"
                  "// Written by torva-vector-proof --print-polynomials (tools/vector-proof) with GNU MPFR;\n"
                  "// every proof run checks these values and proves their error bounds\n"
                  "// (docs/exactness.md). Do not edit by hand.\n\n"
                  "#include <array>\n\n"
                  "namespace torva::vectorPolynomials\n{\n"
                  "/** 2^(j/8) for j = 0 to 7, each the nearest double. */\n"
                  "inline constexpr std::array<double, 8> powersOfTwoEighths = {\n");

    for (const double power : powersOfTwoEighths())
        std::fprintf (out, "    %a,\n", power);

    const auto constants = reductionConstants();
    std::fprintf (out,
                  "};\n\n"
                  "/** The reduction x = k ln2 / steps + r: ln 2, and steps / ln 2 for steps of ln 2 / 8\n"
                  "    (with the table) and ln 2 (without), each the nearest double.\n*/\n"
                  "inline constexpr double logTwo = %a;\n"
                  "inline constexpr double eighthStepsPerUnit = %a;\n"
                  "inline constexpr double stepsPerUnit = %a;\n",
                  constants[0],
                  constants[1],
                  constants[2]);

    for (const auto& plan : polynomialPlans())
    {
        std::fprintf (out,
                      "\n/** %s.\n    Chebyshev interpolation, highest power first.\n*/\n"
                      "inline constexpr std::array<double, %d> %s = {\n",
                      plan.description,
                      plan.degree + 1,
                      plan.name);

        for (const double coefficient : fitPolynomial (plan))
            std::fprintf (out, "    %a,\n", coefficient);

        std::fprintf (out, "};\n");
    }

    std::fprintf (out, "} // namespace torva::vectorPolynomials\n");
}
} // namespace vectorProof
