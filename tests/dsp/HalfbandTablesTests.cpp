// The committed filter tables, checked from their own numbers rather than the design
// program's word: each stage's response on a dense grid, the round trip's passband, and the
// low-latency family's latency and stability, in double precision with the coefficients as
// the filters use them.

#include "Oversampling/HalfbandTables.h"
#include "Oversampling/OversampledShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
namespace tables = torva::halfbandTables;
using torva::OversampledShaper;
using torva::OversamplingFilters;
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

/** The band that must pass, as a fraction of the host rate (20 kHz at 44.1 kHz). */
constexpr double passEdge = 0.4535;

/** Stage s runs at 2^s times the host rate: the pass edge in radians per sample there. */
double passEdgeAt (int stage)
{
    return 2.0 * pi * passEdge / std::ldexp (1.0, stage);
}

std::vector<float> linearPhaseTaps (int stage)
{
    switch (stage)
    {
        case 1:
            return { tables::linearPhaseStage1.begin(), tables::linearPhaseStage1.end() };
        case 2:
            return { tables::linearPhaseStage2.begin(), tables::linearPhaseStage2.end() };
        case 3:
            return { tables::linearPhaseStage3.begin(), tables::linearPhaseStage3.end() };
        case 4:
            return { tables::linearPhaseStage4.begin(), tables::linearPhaseStage4.end() };
        default:
            return { tables::linearPhaseStage5.begin(), tables::linearPhaseStage5.end() };
    }
}

/** The half-band FIR's (real, zero-phase) response: 1/2 + sum_j 2 a_j cos ((2j + 1) w). */
double linearPhaseResponse (const std::vector<float>& taps, double w)
{
    double sum = 0.5;

    for (size_t j = 0; j < taps.size(); ++j)
        sum += 2.0 * static_cast<double> (taps[j]) * std::cos (static_cast<double> (2 * j + 1) * w);

    return sum;
}

const tables::AllPassStage* lowLatencyStages (int factor)
{
    switch (factor)
    {
        case 2:
            return tables::lowLatency2x;
        case 4:
            return tables::lowLatency4x;
        case 8:
            return tables::lowLatency8x;
        case 16:
            return tables::lowLatency16x;
        default:
            return tables::lowLatency32x;
    }
}

int stagesOf (int factor)
{
    return static_cast<int> (std::lround (std::log2 (factor)));
}

/** A section as the filters run it: sum_k numerator[k] zeta^-k / (1 - recursion zeta^-4). */
Complex sectionResponse (const tables::AllPassSection& section, Complex zeta)
{
    Complex numerator = 0.0;

    for (size_t k = section.numerator.size(); k-- > 0;)
        numerator = numerator / zeta + static_cast<double> (section.numerator[k]);

    return numerator / (1.0 - static_cast<double> (section.recursion) / (zeta * zeta * zeta * zeta));
}

/** (A0 (z^2) + z^-1 A1 (z^2)) / 2 at w radians per sample of the stage's rate. */
Complex lowLatencyResponse (const tables::AllPassStage& stage, double w)
{
    const Complex z = std::polar (1.0, w), zeta = z * z;
    Complex chain0 = 1.0, chain1 = 1.0;

    for (int i = 0; i < stage.chain0Sections; ++i)
        chain0 *= sectionResponse (stage.chain0[i], zeta);

    for (int i = 0; i < stage.chain1Sections; ++i)
        chain1 *= sectionResponse (stage.chain1[i], zeta);

    return 0.5 * (chain0 + chain1 / z);
}

/** The round trip's response at f, a fraction of the host rate: every stage up and down. */
Complex roundTrip (int factor, OversamplingFilters filters, double f)
{
    Complex response = 1.0;

    for (int stage = 1; stage <= stagesOf (factor); ++stage)
    {
        const double w = 2.0 * pi * f / std::ldexp (1.0, stage);
        const Complex h = filters == OversamplingFilters::linearPhase
                              ? Complex (linearPhaseResponse (linearPhaseTaps (stage), w))
                              : lowLatencyResponse (lowLatencyStages (factor)[stage - 1], w);
        response *= h * h;
    }

    return response;
}

double decibels (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

/** The largest magnitude on a dense grid over [from, to] (radians). */
template <typename Response>
double largestOver (double from, double to, Response response)
{
    constexpr int points = 40000;
    double largest = 0.0;

    for (int i = 0; i <= points; ++i)
        largest = std::max (largest, std::abs (response (from + (to - from) * i / points)));

    return largest;
}

const int everyFactor[] = { 2, 4, 8, 16, 32 };
} // namespace

TEST (HalfbandTables, LinearPhaseStagesPassFlatAndReject120Decibels)
{
    for (int stage = 1; stage <= 5; ++stage)
    {
        SCOPED_TRACE (testing::Message() << "stage " << stage);
        const auto taps = linearPhaseTaps (stage);
        const double wp = passEdgeAt (stage);

        // Images on the way up and aliases on the way down both come from beyond pi - wp.
        const double rejection =
            -decibels (largestOver (pi - wp, pi, [&] (double w) { return linearPhaseResponse (taps, w); }));
        const double ripple =
            largestOver (0.0, wp, [&] (double w) { return linearPhaseResponse (taps, w) - 1.0; });

        EXPECT_GE (rejection, 120.0);
        EXPECT_LE (ripple, 1.0e-6);
    }
}

TEST (HalfbandTables, EveryRoundTripIsFlatWithin0Point01DecibelsTo20KilohertzAt44Point1)
{
    for (const auto filters : { OversamplingFilters::linearPhase, OversamplingFilters::lowLatency })
        for (const int factor : everyFactor)
        {
            SCOPED_TRACE (testing::Message()
                          << factor << "x, low latency " << (filters == OversamplingFilters::lowLatency));
            const double deviation =
                largestOver (0.0,
                             passEdge,
                             [&] (double f) { return decibels (std::abs (roundTrip (factor, filters, f))); });
            EXPECT_LE (deviation, 0.01);
        }
}

TEST (HalfbandTables, LowLatencyStagesRejectWhatTheirDesignPromised)
{
    // The stopband of each (factor, stage) as designed, less a margin for the grid.
    const struct
    {
        int factor, stage;
        double decibels;
    } cases[] = {
        { 2, 1, 65.0 },   { 4, 1, 78.0 },   { 4, 2, 95.5 },   { 8, 1, 116.0 },  { 8, 2, 124.5 },
        { 8, 3, 98.0 },   { 16, 1, 103.5 }, { 16, 2, 147.0 }, { 16, 3, 98.0 },  { 16, 4, 128.0 },
        { 32, 1, 127.5 }, { 32, 2, 124.5 }, { 32, 3, 150.5 }, { 32, 4, 128.0 }, { 32, 5, 92.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.factor << "x, stage " << c.stage);
        const auto& stage = lowLatencyStages (c.factor)[c.stage - 1];
        const double wp = passEdgeAt (c.stage);
        EXPECT_GE (
            -decibels (largestOver (pi - wp, pi, [&] (double w) { return lowLatencyResponse (stage, w); })),
            c.decibels);
    }
}

TEST (HalfbandTables, LowLatencySectionsAreStable)
{
    for (const int factor : everyFactor)
        for (int s = 0; s < stagesOf (factor); ++s)
        {
            const auto& stage = lowLatencyStages (factor)[s];

            for (int i = 0; i < stage.chain0Sections; ++i)
                EXPECT_LT (std::abs (stage.chain0[i].recursion), 1.0f);

            for (int i = 0; i < stage.chain1Sections; ++i)
                EXPECT_LT (std::abs (stage.chain1[i].recursion), 1.0f);

            EXPECT_TRUE (stage.chain0Sections == stage.chain1Sections
                         || stage.chain0Sections == stage.chain1Sections + 1);
        }
}

TEST (HalfbandTables, LowLatencyIsTheGroupDelayAt1KilohertzRoundedAlikeAt44Point1And48)
{
    for (const int factor : everyFactor)
        for (const double rate : { 44100.0, 48000.0 })
        {
            const double f = 1000.0 / rate, step = 1.0e-7;
            const double phaseBelow =
                std::arg (roundTrip (factor, OversamplingFilters::lowLatency, f - step));
            const double phaseAbove =
                std::arg (roundTrip (factor, OversamplingFilters::lowLatency, f + step));
            const double delay = -(phaseAbove - phaseBelow) / (2.0 * pi * 2.0 * step);

            EXPECT_EQ (std::lround (delay),
                       OversampledShaper::latencyFor (factor, OversamplingFilters::lowLatency))
                << factor << "x at " << rate << " Hz: group delay " << delay;
        }
}
