// torva-halfband-design: designs the oversampling filters and writes them as a C++ header of
// hex-float literals (Source/Oversampling/HalfbandTables.h), so that every platform filters
// with the same coefficients, bit for bit. A summary of each design goes to stderr.
//
//   cmake --build --preset dev --target regenerate-halfband-tables
//
// Both families are cascades of half-band stages, one per doubling. Stage s runs at 2^s times
// the host rate and must pass everything up to 0.4535 of the host rate (20 kHz at 44.1 kHz)
// and stop everything that would fold back below that edge when the rate halves, which for
// a half-band is everything above 2^(s-1) - 0.4535 of the host rate: the transition band is
// symmetric about a quarter of the stage's rate, and grows with every stage.
//
// Linear phase: equiripple FIRs. A half-band's taps at even distances from the centre are
// zero and its centre tap is 1/2, so H(w) = 1/2 + F(w) with F(w) = sum_j 2 a_j cos ((2j + 1) w),
// and F(pi - w) = -F(w): the passband error F - 1/2 on [0, wp] is the stopband's response
// mirrored. One Remez exchange on that single band gives the optimal taps. Each stage gets
// the fewest taps whose float-rounded values reject at least 120 dB.
//
// Low latency: elliptic (equiripple in both bands) half-bands of two parallel chains of
// first-order all-pass sections in z^2, H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, whose
// coefficients have a closed form in Jacobi's elliptic functions (computed here through the
// nome q and its theta series). Their counts per stage are chosen per factor, from the
// aliasing of a 5 kHz sine at Drive 1 (see lowLatencyCounts below).
//
// Everything is computed in long double (64-bit significands on x86-64), far more than the
// float coefficients need; every check is made on the float-rounded values.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
using Real = long double;
using Complex = std::complex<Real>;

constexpr Real pi = 3.141592653589793238462643383279502884L;

/** The edge of the band that must pass, as a fraction of the host rate. */
constexpr Real passEdge = 0.4535L;

/** What the linear-phase stages must reject, in decibels. */
constexpr Real linearPhaseRejection = 120.0L;

constexpr int stageCount = 5; // 2x up to 32x

/** Where the low-latency family's latency is taken: its group delay at 1 kHz. */
constexpr Real latencyFrequency = 1000.0L;
constexpr Real hostRates[] = { 44100.0L, 48000.0L };

/** The level below which the round trip's impulse response counts as rung out. */
constexpr Real tailLevel = 1.0e-6L; // -120 dB

/** Low latency: all-pass coefficients per stage for each factor, 2x to 32x. An odd count
    gives chain 0 one section more than chain 1. Chosen with the aliasing of a 5 kHz sine of
    amplitude 0.5 at Drive 1, counted from 20 Hz to 20 kHz at 44.1 and 48 kHz, against the
    linear-phase filters that these replaced (JUCE's dsp::Oversampling, 110 dB): no factor
    may alias more than they did, to the hundredth of a decibel. 2x to 8x are then limited
    by the harmonics beyond the oversampled rate, whatever the filters, once the filters add
    nothing of their own: 4x needs 78 dB in its first stage (6 coefficients) and 96 dB in its
    second (3), 8x 116 dB in its first (9); with 5 and 2 at 4x, 44.1 kHz aliased 0.05 dB more
    than JUCE's, and with 8 at 8x, 48 kHz 0.02 dB more. 16x needs the first stage at 104 dB
    (8 coefficients) and a second stage of 6, and 32x, for renders, goes further (10, 128 dB,
    for about -130 dB of aliasing). Each first-stage coefficient adds about 0.43 samples of
    latency, which is why the counts are no higher than that.
*/
const std::vector<std::vector<int>> lowLatencyCounts = {
    { 5 }, { 6, 3 }, { 9, 4, 2 }, { 8, 6, 2, 2 }, { 10, 4, 4, 2, 1 },
};

Real stagePassEdge (int stage) // radians per sample at the stage's rate; stage counts from 1
{
    return 2.0L * pi * passEdge / std::ldexp (1.0L, stage);
}

Real decibels (Real magnitude)
{
    return -20.0L * std::log10 (magnitude);
}

float toFloat (Real value)
{
    return static_cast<float> (value); // round to nearest
}

// ---------------------------------------------------------------------------------------------
// Linear phase

/** F(w) = sum_j c_j cos ((2j + 1) w) */
Real oddCosineSum (const std::vector<Real>& c, Real w)
{
    Real sum = 0.0L;

    for (size_t j = c.size(); j-- > 0;)
        sum += c[j] * std::cos (static_cast<Real> (2 * j + 1) * w);

    return sum;
}

std::vector<Real> solveLinearSystem (std::vector<std::vector<Real>> a, std::vector<Real> b)
{
    const size_t n = b.size();

    for (size_t column = 0; column < n; ++column)
    {
        size_t pivot = column;

        for (size_t row = column + 1; row < n; ++row)
            if (std::fabs (a[row][column]) > std::fabs (a[pivot][column]))
                pivot = row;

        std::swap (a[column], a[pivot]);
        std::swap (b[column], b[pivot]);

        for (size_t row = column + 1; row < n; ++row)
        {
            const Real factor = a[row][column] / a[column][column];

            for (size_t k = column; k < n; ++k)
                a[row][k] -= factor * a[column][k];

            b[row] -= factor * b[column];
        }
    }

    std::vector<Real> x (n);

    for (size_t row = n; row-- > 0;)
    {
        Real sum = b[row];

        for (size_t k = row + 1; k < n; ++k)
            sum -= a[row][k] * x[k];

        x[row] = sum / a[row][row];
    }

    return x;
}

/** The largest |F(w) - 1/2| on [0, wp]: a dense grid, then each local peak refined by golden
    section search, so that the figure is the true peak rather than a grid sample.
*/
Real largestHalfbandError (const std::vector<Real>& c, Real wp)
{
    const auto error = [&] (Real w) { return std::fabs (oddCosineSum (c, w) - 0.5L); };
    const int points = 64 * static_cast<int> (c.size() + 1);
    const Real step = wp / points;
    Real largest = std::max (error (0.0L), error (wp));

    for (int i = 1; i < points; ++i)
    {
        const Real w = step * i;

        if (error (w) < error (w - step) || error (w) < error (w + step))
            continue;

        Real low = w - step, high = w + step;
        const Real ratio = (std::sqrt (5.0L) - 1.0L) / 2.0L;

        for (int iteration = 0; iteration < 80; ++iteration)
        {
            const Real a = high - ratio * (high - low), b = low + ratio * (high - low);

            if (error (a) > error (b))
                high = b;
            else
                low = a;
        }

        largest = std::max (largest, error ((low + high) / 2.0L));
    }

    return largest;
}

/** The minimax coefficients c_j (j = 0 nearest the centre) of F for K terms on [0, wp],
    by the Remez exchange.
*/
std::vector<Real> remezHalfband (Real wp, int terms)
{
    const int references = terms + 1;
    std::vector<Real> reference (static_cast<size_t> (references));

    for (int i = 0; i < references; ++i)
        reference[static_cast<size_t> (i)] = wp * (1.0L - std::cos (pi * i / (references - 1))) / 2.0L;

    std::vector<Real> c;
    const int gridPoints = 256 * references;

    for (int iteration = 0; iteration < 200; ++iteration)
    {
        std::vector<std::vector<Real>> matrix (static_cast<size_t> (references),
                                               std::vector<Real> (static_cast<size_t> (references)));
        std::vector<Real> rightSide (static_cast<size_t> (references), 0.5L);

        for (int i = 0; i < references; ++i)
        {
            auto& row = matrix[static_cast<size_t> (i)];

            for (int j = 0; j < terms; ++j)
                row[static_cast<size_t> (j)] = std::cos ((2 * j + 1) * reference[static_cast<size_t> (i)]);

            row[static_cast<size_t> (terms)] = (i % 2 == 0) ? -1.0L : 1.0L;
        }

        const auto solution = solveLinearSystem (matrix, rightSide);
        c.assign (solution.begin(), solution.begin() + terms);
        const Real levelled = std::fabs (solution[static_cast<size_t> (terms)]);

        // The error's local extremes on a dense grid, then the alternating set.
        std::vector<Real> w (static_cast<size_t> (gridPoints + 1)), e (w.size());

        for (int g = 0; g <= gridPoints; ++g)
        {
            w[static_cast<size_t> (g)] = wp * g / gridPoints;
            e[static_cast<size_t> (g)] = oddCosineSum (c, w[static_cast<size_t> (g)]) - 0.5L;
        }

        std::vector<size_t> alternating;
        Real largest = 0.0L;

        for (size_t g = 0; g < w.size(); ++g)
        {
            largest = std::max (largest, std::fabs (e[g]));
            const bool peak = g == 0 || g + 1 == w.size() || (e[g] >= e[g - 1] && e[g] >= e[g + 1])
                              || (e[g] <= e[g - 1] && e[g] <= e[g + 1]);

            if (!peak)
                continue;

            if (!alternating.empty() && (e[g] > 0.0L) == (e[alternating.back()] > 0.0L))
            {
                if (std::fabs (e[g]) > std::fabs (e[alternating.back()]))
                    alternating.back() = g;
            }
            else
            {
                alternating.push_back (g);
            }
        }

        while (static_cast<int> (alternating.size()) > references)
        {
            if (std::fabs (e[alternating.front()]) < std::fabs (e[alternating.back()]))
                alternating.erase (alternating.begin());
            else
                alternating.pop_back();
        }

        if (static_cast<int> (alternating.size()) < references)
            break;

        for (int i = 0; i < references; ++i)
            reference[static_cast<size_t> (i)] = w[alternating[static_cast<size_t> (i)]];

        if (largest - levelled <= 1.0e-9L * levelled)
            break;
    }

    return c;
}

struct FirStage
{
    std::vector<float> taps; // a_j, j = 0 nearest the centre
    Real rejection;          // decibels, of the float taps
};

FirStage designFirStage (int stage)
{
    const Real wp = stagePassEdge (stage);

    for (int terms = 1;; ++terms)
    {
        const auto c = remezHalfband (wp, terms);
        std::vector<float> taps;
        std::vector<Real> rounded;

        for (const Real value : c)
        {
            taps.push_back (toFloat (value / 2.0L));
            rounded.push_back (2.0L * taps.back());
        }

        const Real rejection = decibels (largestHalfbandError (rounded, wp));

        if (rejection >= linearPhaseRejection)
            return { taps, rejection };
    }
}

// ---------------------------------------------------------------------------------------------
// Low latency

/** The nome q = exp (-pi K'(k) / K(k)) of the modulus k, from the series in the
    complementary modulus (its terms beyond e^17 lie far below long double's precision here).
*/
Real nome (Real k)
{
    const Real root = std::sqrt (std::sqrt (1.0L - k * k));
    const Real e = (1.0L - root) / (2.0L * (1.0L + root));
    const Real e4 = e * e * e * e;
    return e * (1.0L + e4 * (2.0L + e4 * (15.0L + e4 * (150.0L + e4 * 1707.0L))));
}

/** The all-pass coefficients of the elliptic half-band with passband edge wp (radians at
    its rate) and the given number of coefficients, lowest first. The poles lie on the
    imaginary axis at z^2 = -a; with k = tan^2 (wp / 2), the i-th is found from
    w = sqrt (k) sn (2 i K / M, k) for the filter's order M = 2 count + 1.
*/
std::vector<Real> ellipticHalfband (Real wp, int count)
{
    const Real k = std::pow (std::tan (wp / 2.0L), 2.0L);
    const Real q = nome (k);
    const int order = 2 * count + 1;
    std::vector<Real> a;

    for (int i = 1; i <= count; ++i)
    {
        // sqrt (k) sn (u, k) from Jacobi's theta functions, v = pi u / 2K = pi i / order.
        Real numerator = 0.0L, denominator = 0.0L;

        for (int m = 0; m < 12; ++m)
        {
            const Real sign = (m % 2 == 0) ? 1.0L : -1.0L;
            numerator += sign * std::pow (q, static_cast<Real> (m * (m + 1)))
                         * std::sin (static_cast<Real> ((2 * m + 1) * i) * pi / order);

            if (m > 0)
                denominator += sign * std::pow (q, static_cast<Real> (m * m))
                               * std::cos (static_cast<Real> (2 * m * i) * pi / order);
        }

        const Real w = 2.0L * std::pow (q, 0.25L) * numerator / (1.0L + 2.0L * denominator);
        const Real w2 = w * w;
        const Real x = std::sqrt ((1.0L - w2 * k) * (1.0L - w2 / k)) / (1.0L + w2);
        a.push_back ((1.0L - x) / (1.0L + x));
    }

    std::sort (a.begin(), a.end());
    return a;
}

/** One all-pass section (a + z^-1) / (1 + a z^-1) as the filters run it: four samples at a
    time, y[n] = sum_k numerator[k] x[n - k] + recursion y[n - 4], which is the same section
    with its pole's recursion looked ahead by four samples (multiplied above and below by
    (1 - a z^-1) (1 + a^2 z^-2)). Each of the six values is rounded to float once, from the
    float-rounded a.
*/
struct Section
{
    float a;
    std::array<float, 5> numerator;
    float recursion;
};

Section sectionFor (Real designed)
{
    Section section{};
    section.a = toFloat (designed);
    const Real a = section.a;
    const Real a2 = a * a;
    section.numerator = { toFloat (a),
                          toFloat (1.0L - a2),
                          toFloat (-a * (1.0L - a2)),
                          toFloat (a2 * (1.0L - a2)),
                          toFloat (-a * a2) };
    section.recursion = toFloat (a2 * a2);
    return section;
}

/** A low-latency stage: even coefficients to chain 0, odd ones to chain 1. */
struct IirStage
{
    std::vector<Section> chain0, chain1;
};

IirStage designIirStage (int stage, int count)
{
    const auto a = ellipticHalfband (stagePassEdge (stage), count);
    IirStage result;

    for (size_t i = 0; i < a.size(); ++i)
        (i % 2 == 0 ? result.chain0 : result.chain1).push_back (sectionFor (a[i]));

    return result;
}

Complex sectionResponse (const Section& s, Complex zeta) // zeta: the chain's own rate
{
    Complex numerator = 0.0L, power = 1.0L;

    for (const float c : s.numerator)
    {
        numerator += static_cast<Real> (c) * power;
        power /= zeta;
    }

    return numerator / (1.0L - static_cast<Real> (s.recursion) * power * zeta);
}

/** The stage's half-band at w radians per sample of its (high) rate. */
Complex iirResponse (const IirStage& stage, Real w)
{
    const Complex z = std::polar (1.0L, w), zeta = z * z;
    Complex a0 = 1.0L, a1 = 1.0L;

    for (const auto& s : stage.chain0)
        a0 *= sectionResponse (s, zeta);

    for (const auto& s : stage.chain1)
        a1 *= sectionResponse (s, zeta);

    return 0.5L * (a0 + a1 / z);
}

Real iirRejection (const IirStage& stage, int stageNumber)
{
    const Real wp = stagePassEdge (stageNumber);
    Real largest = 0.0L;

    for (int g = 0; g <= 20000; ++g)
        largest = std::max (largest, std::abs (iirResponse (stage, pi - wp + wp * g / 20000.0L)));

    return decibels (largest);
}

/** The round trip's group delay in host samples at f Hz: every stage up and down. */
Real iirGroupDelay (const std::vector<IirStage>& cascade, Real f, Real hostRate)
{
    const auto phase = [&] (Real hostRadians)
    {
        Real sum = 0.0L;

        for (size_t s = 0; s < cascade.size(); ++s)
            sum += 2.0L
                   * std::arg (
                       iirResponse (cascade[s], hostRadians / std::ldexp (1.0L, static_cast<int> (s) + 1)));

        return sum;
    };

    const Real w = 2.0L * pi * f / hostRate, step = 1.0e-7L;
    return -(phase (w + step) - phase (w - step)) / (2.0L * step);
}

/** Runs the cascade as the filters do (up, then down, no shaper) on an impulse and returns
    the first host sample from which the response stays below tailLevel of its peak.
*/
int iirTail (const std::vector<IirStage>& cascade)
{
    struct ChainState
    {
        std::vector<std::array<Real, 4>> x, y; // per section: the last four inputs and outputs

        Real run (const std::vector<Section>& sections, Real input)
        {
            x.resize (sections.size());
            y.resize (sections.size());

            for (size_t i = 0; i < sections.size(); ++i)
            {
                const auto& s = sections[i];
                Real w = static_cast<Real> (s.numerator[0]) * input;

                for (int k = 1; k < 5; ++k)
                    w += static_cast<Real> (s.numerator[static_cast<size_t> (k)])
                         * x[i][static_cast<size_t> (k - 1)];

                const Real output = w + static_cast<Real> (s.recursion) * y[i][3];
                std::rotate (x[i].rbegin(), x[i].rbegin() + 1, x[i].rend());
                std::rotate (y[i].rbegin(), y[i].rbegin() + 1, y[i].rend());
                x[i][0] = input;
                y[i][0] = output;
                input = output;
            }

            return input;
        }
    };

    const size_t stages = cascade.size();
    std::vector<ChainState> up0 (stages), up1 (stages), down0 (stages), down1 (stages);
    std::vector<Real> delayedChain1 (stages, 0.0L);

    // Up through stage s (from the host rate), then down; recursive on the stage index.
    std::vector<Real> response;
    const int length = 1 << 16;

    std::function<void (size_t, Real, std::vector<Real>&)> roundTrip;
    roundTrip = [&] (size_t s, Real input, std::vector<Real>& out)
    {
        // Up: two samples at the next rate; down happens once both came back.
        const Real even = up0[s].run (cascade[s].chain0, input);
        const Real odd = up1[s].run (cascade[s].chain1, input);
        Real shapedEven = even, shapedOdd = odd;

        if (s + 1 < stages)
        {
            std::vector<Real> back;
            roundTrip (s + 1, even, back);
            roundTrip (s + 1, odd, back);
            shapedEven = back[0];
            shapedOdd = back[1];
        }

        const Real path0 = down0[s].run (cascade[s].chain0, shapedEven);
        out.push_back (0.5L * (path0 + delayedChain1[s]));
        delayedChain1[s] = down1[s].run (cascade[s].chain1, shapedOdd);
    };

    Real peak = 0.0L;

    for (int n = 0; n < length; ++n)
    {
        std::vector<Real> out;
        roundTrip (0, n == 0 ? 1.0L : 0.0L, out);
        response.push_back (out[0]);
        peak = std::max (peak, std::fabs (out[0]));
    }

    int tail = length;

    while (tail > 0 && std::fabs (response[static_cast<size_t> (tail - 1)]) < tailLevel * peak)
        --tail;

    return tail;
}

std::string chainName (int stage, int count, int chain)
{
    return "stage" + std::to_string (stage) + "Of" + std::to_string (count) + "Chain"
           + std::to_string (chain);
}

/** The values separated by commas, four to a line, each line after the first indented. */
void printFloats (std::FILE* out, const std::vector<float>& values, const char* indent)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i % 4 != 0)
            std::fprintf (out, ", ");
        else if (i > 0)
            std::fprintf (out, ",\n%s", indent);

        std::fprintf (out, "%a", values[i]);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: torva-halfband-design <header to write>\n");
        return EXIT_FAILURE;
    }

    std::FILE* out = std::fopen (argv[1], "w");

    if (out == nullptr)
    {
        std::perror (argv[1]);
        return EXIT_FAILURE;
    }

    std::fprintf (out,
                  "#pragma once\n\n"
                  "// Written by torva-halfband-design (tools/halfband-design), which says how each\n"
                  "// filter was designed and why. Do not edit by hand.\n\n"
                  "#include <array>\n\n"
                  "// clang-format off\n"
                  "namespace torva::halfbandTables\n{\n");

    // Linear phase.
    std::fprintf (out,
                  "/** Linear phase: the taps a_j of each stage's half-band FIR, j = 0 nearest the centre\n"
                  "    tap (which is 1/2): h[centre +- (2j + 1)] = a_j, every other tap zero. Stage s runs\n"
                  "    at 2^s times the host rate, passes up to 0.4535 of the host rate and rejects at\n"
                  "    least 120 dB beyond 2^(s-1) - 0.4535 of it.\n*/\n");

    for (int stage = 1; stage <= stageCount; ++stage)
    {
        const auto design = designFirStage (stage);
        std::fprintf (out,
                      "inline constexpr std::array<float, %zu> linearPhaseStage%d = {\n",
                      design.taps.size(),
                      stage);
        std::fprintf (out, "    ");
        printFloats (out, design.taps, "    ");
        std::fprintf (out, "\n};\n\n");
        std::fprintf (stderr,
                      "linear phase, stage %d: %zu taps a side, rejection %.2f dB, delay %.4f host samples\n",
                      stage,
                      design.taps.size(),
                      static_cast<double> (design.rejection),
                      static_cast<double> (2 * design.taps.size() - 1) / std::ldexp (1.0, stage - 1));
    }

    // Low latency.
    std::fprintf (out,
                  "/** Low latency: one first-order all-pass section (a + z^-1) / (1 + a z^-1) of a\n"
                  "    half-band's chain, run as y[n] = sum_k numerator[k] x[n - k] + recursion y[n - 4]\n"
                  "    (its recursion looked ahead by four samples). a is kept for reference.\n*/\n"
                  "struct AllPassSection\n{\n    float a;\n    std::array<float, 5> numerator;\n"
                  "    float recursion;\n};\n\n"
                  "/** A stage: H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2. Chain 0 has as many sections as\n"
                  "    chain 1, or one more.\n*/\n"
                  "struct AllPassStage\n{\n    const AllPassSection* chain0;\n    int chain0Sections;\n"
                  "    const AllPassSection* chain1;\n    int chain1Sections;\n};\n\n");

    // Each stage design once, however many factors use it.
    std::set<std::pair<int, int>> printed; // (stage, count)

    for (const auto& counts : lowLatencyCounts)
        for (size_t s = 0; s < counts.size(); ++s)
        {
            const int stage = static_cast<int> (s) + 1;

            if (!printed.insert ({ stage, counts[s] }).second)
                continue;

            const auto design = designIirStage (stage, counts[s]);

            for (int chain = 0; chain < 2; ++chain)
            {
                const auto& sections = chain == 0 ? design.chain0 : design.chain1;

                if (sections.empty())
                    continue;

                std::fprintf (out,
                              "inline constexpr AllPassSection %s[] = {\n",
                              chainName (stage, counts[s], chain).c_str());

                for (const auto& section : sections)
                {
                    std::fprintf (out, "    { %a,\n      { ", section.a);
                    printFloats (out, { section.numerator.begin(), section.numerator.end() }, "");
                    std::fprintf (out, " },\n      %a },\n", section.recursion);
                }

                std::fprintf (out, "};\n");
            }

            std::fprintf (stderr,
                          "low latency, stage %d of %d coefficients: rejection %.2f dB\n",
                          stage,
                          counts[s],
                          static_cast<double> (iirRejection (design, stage)));
        }

    std::vector<int> latencies, tails;

    for (size_t f = 0; f < lowLatencyCounts.size(); ++f)
    {
        const int factor = 2 << f;
        std::vector<IirStage> cascade;
        std::fprintf (out, "\ninline constexpr AllPassStage lowLatency%dx[] = {\n", factor);

        for (size_t s = 0; s < lowLatencyCounts[f].size(); ++s)
        {
            const int stage = static_cast<int> (s) + 1, count = lowLatencyCounts[f][s];
            cascade.push_back (designIirStage (stage, count));
            std::fprintf (out,
                          "    { %s, %zu, %s, %zu }, // stage %d\n",
                          chainName (stage, count, 0).c_str(),
                          cascade.back().chain0.size(),
                          cascade.back().chain1.empty() ? "nullptr" : chainName (stage, count, 1).c_str(),
                          cascade.back().chain1.size(),
                          stage);
        }

        std::fprintf (out, "};\n");

        // The latency: the group delay at 1 kHz, rounded, must be the same at both rates.
        std::vector<long> rounded;

        for (const Real rate : hostRates)
        {
            const Real delay = iirGroupDelay (cascade, latencyFrequency, rate);
            rounded.push_back (std::lround (delay));
            std::fprintf (stderr,
                          "low latency %2dx: group delay at 1 kHz, %.0f Hz: %.4f samples\n",
                          factor,
                          static_cast<double> (rate),
                          static_cast<double> (delay));
        }

        if (rounded[0] != rounded[1])
        {
            std::fprintf (stderr, "the latency rounds differently at 44.1 and 48 kHz: choose other counts\n");
            return EXIT_FAILURE;
        }

        latencies.push_back (static_cast<int> (rounded[0]));
        tails.push_back (iirTail (cascade));
        std::fprintf (stderr,
                      "low latency %2dx: latency %d, tail %d samples\n",
                      factor,
                      latencies.back(),
                      tails.back());
    }

    std::fprintf (out,
                  "\n/** Low latency, 2x to 32x: the latency (the round trip's group delay at 1 kHz, the\n"
                  "    same whole number at 44.1 and 48 kHz) and the tail (the host samples after which\n"
                  "    an impulse's response stays below -120 dB of its peak), both in host samples.\n*/\n"
                  "inline constexpr std::array<int, %zu> lowLatencyLatencies = { ",
                  latencies.size());

    for (size_t i = 0; i < latencies.size(); ++i)
        std::fprintf (out, "%s%d", i == 0 ? "" : ", ", latencies[i]);

    std::fprintf (out, " };\ninline constexpr std::array<int, %zu> lowLatencyTails = { ", tails.size());

    for (size_t i = 0; i < tails.size(); ++i)
        std::fprintf (out, "%s%d", i == 0 ? "" : ", ", tails[i]);

    std::fprintf (out, " };\n} // namespace torva::halfbandTables\n// clang-format on\n");
    return std::fclose (out) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
