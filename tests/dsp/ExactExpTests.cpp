// exactExp against values GNU MPFR gives (53 bits, round to nearest, IEEE-754
// subnormals), at the edges of the double range, at tiny arguments where e^x lies close
// to a midpoint, and at arguments of the curve that only the accurate stage decides or
// that the C library here rounds wrongly. The full proof is tools/exp-proof.

#include "DSP/ExactExp.h"
#include "DSP/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

struct ExpCase
{
    double x;
    double expected;
    bool accurateStage; // the quick stage cannot decide it
};

constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

class ExactExpValues : public ::testing::TestWithParam<ExpCase>
{
};

TEST_P (ExactExpValues, RoundToTheListedDouble)
{
    const auto c = GetParam();
    EXPECT_EQ (torva::bitsOf (torva::exactExp (c.x)), torva::bitsOf (c.expected))
        << std::hexfloat << "exp (" << c.x << "): got " << torva::exactExp (c.x) << ", want " << c.expected;

    double quick = 0.0;
    EXPECT_EQ (torva::exactExpQuickStage (c.x, quick), !c.accurateStage) << std::hexfloat << c.x;
}

INSTANTIATE_TEST_SUITE_P (ExactExp,
                          ExactExpValues,
                          ::testing::Values (
                              // Zeros, infinities.
                              ExpCase{ 0.0, 1.0, false },
                              ExpCase{ -0.0, 1.0, false },
                              ExpCase{ infinity, infinity, false },
                              ExpCase{ -infinity, 0.0, false },
                              // The largest argument with a finite result, and the next double up.
                              ExpCase{ 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023, false },
                              ExpCase{ 0x1.62e42fefa39fp+9, infinity, false },
                              // Around the smallest normal result, subnormal results, and the last argument
                              // that rounds up to the smallest subnormal rather than to 0.
                              ExpCase{ -0x1.6232bdd7abcd2p+9, 0x1.000000000007cp-1022, false },
                              ExpCase{ -0x1.6232bdd7abcd3p+9, 0x0.ffffffffffe7cp-1022, false },
                              ExpCase{ -0x1.72p+9, 0x0.0000000000055p-1022, false },
                              ExpCase{ -0x1.74385446d71c3p+9, 0x0.0000000000001p-1022, false },
                              ExpCase{ -0x1.74910d52d3051p+9, 0x0.0000000000001p-1022, false },
                              ExpCase{ -0x1.74910d52d3052p+9, 0.0, false },
                              // Tiny arguments: 1 + x lies on a midpoint or next to one, and x^2 / 2 decides.
                              ExpCase{ 0x1p-54, 1.0, false },
                              ExpCase{ -0x1p-54, 1.0, true },
                              ExpCase{ 0x1p-53, 0x1.0000000000001p+0, true }, // this C library gives 1
                              ExpCase{ -0x1.0000000000001p-54, 0x1.fffffffffffffp-1, true },
                              ExpCase{ 0x1.8p-52, 0x1.0000000000002p+0, true },
                              ExpCase{ 0x0.012688b70e62bp-1022, 1.0, false },
                              // Ordinary arguments.
                              ExpCase{ 1.0, 0x1.5bf0a8b145769p+1, false },
                              ExpCase{ -1.0, 0x1.78b56362cef38p-2, false },
                              // The curve's t that only the accurate stage decides (the first also wrongly
                              // rounded by this C library), and others this C library rounds wrongly.
                              ExpCase{ 0x1.a8009p-1, 0x1.24ff0558b3b5dp+1, true },
                              ExpCase{ 0x1.b29302p+1, 0x1.dd166a8a55033p+4, true },
                              ExpCase{ -0x1.a498f6p+8, 0x1.274e5b5881f18p-607, true },
                              ExpCase{ -0x1.7df626p+0, 0x1.cc9fb5ec80b31p-3, false },
                              ExpCase{ 0x1.0ff85ap+3, 0x1.32e2eaca3db3bp+12, false },
                              ExpCase{ 0x1.cbfab2p+5, 0x1.eefb0502354a3p+82, false },
                              // The hump's -5 u^2 that only the accurate stage decides.
                              ExpCase{ -0x1.a002edeb73fap-51, 0x1.ffffffffffff9p-1, true },
                              ExpCase{ -0x1.233ff8e34a854p-44, 0x1.ffffffffffdbap-1, true }));

TEST (ExactExp, NanGivesNan)
{
    EXPECT_TRUE (std::isnan (torva::exactExp (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (torva::exactExp (-std::numeric_limits<double>::quiet_NaN())));
}

TEST (ExactExp, StagesAgreeWhereverBothDecide)
{
    // Arguments across the whole range, with dense runs through the binade changes of
    // the result (around 0, the smallest normal result and overflow) and every kind of
    // bit pattern besides: where a stage decides, its result is exactExp's.
    std::vector<double> arguments;
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> anywhere (-750.0, 715.0);

    for (int i = 0; i < 100000; ++i)
    {
        arguments.push_back (anywhere (random));
        arguments.push_back (torva::doubleFromBits (random()));
    }

    for (const double centre : { 0.0, -708.396418532264, -745.133219101941, 709.782712893384 })
        for (double x = centre - 0.01, step = 0x1p-20; x < centre + 0.01; x += step)
            arguments.push_back (x);

    for (int e = -60; e < -20; ++e)
        for (int m = 1; m < 64; ++m)
            arguments.push_back ((m % 2 == 0 ? 1.0 : -1.0) * std::ldexp (2 * m + 1, e));

    int disagreements = 0;

    for (const double x : arguments)
    {
        const double result = torva::exactExp (x);
        double quick = 0.0, accurate = 0.0;

        const bool quickDiffers = torva::exactExpQuickStage (x, quick) && torva::bitsOf (quick) != torva::bitsOf (result);
        const bool accurateDiffers =
            torva::exactExpAccurateStage (x, accurate) && torva::bitsOf (accurate) != torva::bitsOf (result);

        if ((quickDiffers || accurateDiffers) && !std::isnan (result) && ++disagreements <= 5)
            ADD_FAILURE() << std::hexfloat << "exp (" << x << "): quick stage " << quick
                          << ", accurate stage " << accurate << ", exactExp " << result;
    }

    EXPECT_EQ (disagreements, 0);
}

TEST (ExactExp, NeverDecreases)
{
    // Across the binade changes of the result, where the grid and the scaling change.
    for (const double start : { -745.2, -708.45, -0.05, 709.7 })
    {
        double previous = torva::exactExp (start);

        for (double x = std::nextafter (start, 1000.0), end = start + 0.1; x < end; x += 0x1p-24)
        {
            const double current = torva::exactExp (x);
            ASSERT_LE (previous, current) << std::hexfloat << "at " << x;
            previous = current;
        }
    }
}
