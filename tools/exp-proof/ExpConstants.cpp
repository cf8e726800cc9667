#include "ExpConstants.h"

#include <mpfr.h>

namespace
{
constexpr mpfr_prec_t workingBits = 400;

/** MPFR numbers at the working precision, freed at the end of the scope. */
class Number final
{
public:
    Number() { mpfr_init2 (value, workingBits); }
    ~Number() { mpfr_clear (value); }
    Number (const Number&) = delete;
    Number& operator= (const Number&) = delete;

    mpfr_ptr get() noexcept { return value; }

private:
    mpfr_t value;
};

/** value rounded to the nearest number of the given significant bits, as a double. */
double roundedTo (mpfr_srcptr value, mpfr_prec_t bits)
{
    mpfr_t rounded;
    mpfr_init2 (rounded, bits);
    mpfr_set (rounded, value, MPFR_RNDN);
    const double result = mpfr_get_d (rounded, MPFR_RNDN); // exact: bits <= 53
    mpfr_clear (rounded);
    return result;
}

/** Splits value into parts rounded to the given bits each, subtracting every part
    from value as it goes (value holds the remainder afterwards).
*/
template <size_t count>
void splitInto (mpfr_ptr value, const std::array<mpfr_prec_t, count>& bits, double* parts)
{
    for (size_t i = 0; i < count; ++i)
    {
        parts[i] = roundedTo (value, bits[i]);
        mpfr_sub_d (value, value, parts[i], MPFR_RNDN); // exact at 400 bits
    }
}
} // namespace

ExpConstants computeExpConstants()
{
    ExpConstants constants;
    Number value, logTwo;
    mpfr_const_log2 (logTwo.get(), MPFR_RNDN);

    for (int j = 0; j < 256; ++j)
    {
        mpfr_set_si (value.get(), j, MPFR_RNDN);
        mpfr_div_2ui (value.get(), value.get(), 8, MPFR_RNDN);
        mpfr_exp2 (value.get(), value.get(), MPFR_RNDN);
        splitInto<3> (value.get(), { 26, 53, 53 }, constants.powersOfTwo[static_cast<size_t> (j)].data());
    }

    mpfr_ui_div (value.get(), 256, logTwo.get(), MPFR_RNDN);
    constants.stepsPerUnit = roundedTo (value.get(), 53);

    double step[3];
    mpfr_div_2ui (value.get(), logTwo.get(), 8, MPFR_RNDN);
    splitInto<3> (value.get(), { 34, 34, 53 }, step);
    constants.stepHead = step[0];
    constants.stepMiddle = step[1];
    constants.stepTail = step[2];

    mpfr_div_2ui (value.get(), logTwo.get(), 8, MPFR_RNDN);
    mpfr_sub_d (value.get(), value.get(), constants.stepHead, MPFR_RNDN);
    constants.stepTailQuick = roundedTo (value.get(), 53);

    mpfr_set_ui (value.get(), 1, MPFR_RNDN);

    for (unsigned n = 0; n < constants.inverseFactorials.size(); ++n)
    {
        Number inverse;
        mpfr_fac_ui (inverse.get(), n, MPFR_RNDN); // exact for n <= 9
        mpfr_ui_div (inverse.get(), 1, inverse.get(), MPFR_RNDN);
        splitInto<2> (inverse.get(), { 53, 53 }, constants.inverseFactorials[n].data());
    }

    return constants;
}

void printExpConstants (const ExpConstants& c, std::FILE* out)
{
    std::fprintf (out,
                  "#pragma once\n\n"
                  "// Written by torva-exp-proof --print-tables (tools/exp-proof) with GNU MPFR; every\n"
                  "// proof run checks these values against MPFR again. Do not edit by hand.\n\n"
                  "namespace torva::exactExpTables\n{\n"
                  "/** 2^(j/256) = head + tail + tailLow for j = 0 to 255. head has at most 26\n"
                  "    significant bits, so that its product with a 27-bit number is exact; tail and\n"
                  "    tailLow are what is left, each rounded to the nearest double.\n*/\n"
                  "struct PowerOfTwo\n{\n    double head;\n    double tail;\n    double tailLow;\n};\n\n"
                  "inline constexpr PowerOfTwo powersOfTwo[256] = {\n");

    for (const auto& entry : c.powersOfTwo)
        std::fprintf (out, "    { %a, %a, %a },\n", entry[0], entry[1], entry[2]);

    std::fprintf (
        out,
        "};\n\n"
        "/** 256 / ln 2, rounded to the nearest double. */\n"
        "inline constexpr double stepsPerUnit = %a;\n\n"
        "/** ln 2 / 256 = stepHead + stepMiddle + stepTail. Head and middle have 34\n"
        "    significant bits, so that their products with any |k| < 2^19 are exact.\n*/\n"
        "inline constexpr double stepHead = %a;\n"
        "inline constexpr double stepMiddle = %a;\n"
        "inline constexpr double stepTail = %a;\n\n"
        "/** ln 2 / 256 - stepHead, rounded to the nearest double. */\n"
        "inline constexpr double stepTailQuick = %a;\n\n"
        "/** 1 / n! for n = 0 to 9 as the nearest double and the nearest double to what is left. */\n"
        "struct InverseFactorial\n{\n    double hi;\n    double lo;\n};\n\n"
        "inline constexpr InverseFactorial inverseFactorials[10] = {\n",
        c.stepsPerUnit,
        c.stepHead,
        c.stepMiddle,
        c.stepTail,
        c.stepTailQuick);

    for (const auto& entry : c.inverseFactorials)
        std::fprintf (out, "    { %a, %a },\n", entry[0], entry[1]);

    std::fprintf (out, "};\n} // namespace torva::exactExpTables\n");
}
