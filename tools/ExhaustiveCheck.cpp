// Compares the vector shaper with the one-sample-at-a-time reference over every float
// bit pattern (or every Nth) at a few Drive values, on all cores, and prints how many
// outputs differ. Any NaN equals any NaN; every other output must match bit for bit.
// torva-exhaustive --help lists the options.
//
// --unguarded checks the vector path's own output before the exact recompute instead,
// counts how many samples the guard recomputes, and lists near-tie inputs where the
// guard was needed (and fails if it ever missed one). --target runs the vector path on
// one of the instruction sets that this binary carries and this CPU supports, or on each
// of them in turn.
//
// --flush-to-zero runs both with the CPU's flush-to-zero mode on, as the signal chain
// plays them (where the CPU has one for Torva to set).
//
// --against-1.1.0 compares the reference instead with the curve as Torva 1.1.0 computed
// it, with this machine's C library exp and pow (each with its own level compensation),
// and reports how many outputs changed, by how much at most, and how loud the loudest
// of them is.

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "DSP/TargetDispatch.h"
#include "DSP/VectorShaper.h"
#include "ToolOptions.h"

#include <hwy/highway.h>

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
#include <vector>

namespace
{
struct Options
{
    std::uint64_t stride = 1;
    std::vector<float> drives{ 0.0f, 0.2f, 0.5f, 1.0f };
    unsigned threads = torva::tools::everyCore();
    bool unguarded = false;
    bool againstReleased = false; // the reference against 1.1.0's curve
    bool flushToZero = false;     // both with the CPU's flush-to-zero mode on
    int show = 10;
    float showAbove = 0.0f; // list only differing inputs at least this large
    std::string target;     // force an instruction set, e.g. AVX2; empty for the best
};

struct Tally
{
    std::atomic<std::uint64_t> checked{ 0 };
    std::atomic<std::uint64_t> differing{ 0 };
    std::atomic<std::uint64_t> recomputed{ 0 };
    std::atomic<std::uint64_t> missed{ 0 }; // unguarded: differing but not recomputed
    std::mutex examplesLock;
    std::vector<std::uint32_t> examples;
    double largestDifference = 0.0; // against 1.1.0: the largest |change|
    std::uint32_t mostUnits = 0;    // ... in units in the last place of the output
    double loudestDiffering = 0.0;  // ... and the largest |output| among the changed
};

/** The curve as 1.1.0 computed it: the same steps, with the C library's exp and pow. */
float releasedSigmoid (float x, float drive, float weight, float gain)
{
    const float t = ((drive * 5.0f) + 0.01f) * -10.0f * x;
    const double e = std::exp (static_cast<double> (t));
    const float s = static_cast<float> (2.0 / (e + 1.0) - 1.0);
    float hump = 0.0f;

    if (weight > 0.0f)
    {
        const float u = x + 1.0f;
        const double p = std::pow (static_cast<double> (u), 2.0);
        const double q = std::exp (p * -5.0);
        const double r = q / 2.0;
        const float m = std::min (0.5f, weight);
        hump = static_cast<float> ((r * static_cast<double> (m)) * static_cast<double> (drive));
    }

    return (s * gain) + hump;
}

float releasedLevelCompensation (float drive)
{
    return torva::compensatedLevel
           / releasedSigmoid (torva::compensatedLevel, drive, torva::humpWeight, 1.0f);
}

bool sameOutput (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || torva::bitsOf (a) == torva::bitsOf (b);
}

/** How many floats lie between a and b (finite, any signs). */
std::uint32_t unitsApart (float a, float b)
{
    const auto ordered = [] (float v)
    {
        const auto bits = static_cast<std::int64_t> (torva::bitsOf (v) & 0x7fffffffu);
        return (torva::bitsOf (v) >> 31) != 0 ? -bits : bits;
    };
    const auto distance = ordered (a) - ordered (b);
    return static_cast<std::uint32_t> (distance < 0 ? -distance : distance);
}

constexpr std::uint64_t patternCount = std::uint64_t{ 1 } << 32;
constexpr int blockSize = 4096;

void checkRange (const Options& options,
                 float drive,
                 std::atomic<std::uint64_t>& nextBlock,
                 std::uint64_t blocks,
                 Tally& tally)
{
    // The mode is the thread's own; the gain is worked out under it too, as the chain does.
    std::optional<torva::ScopedFlushToZero> flush;

    if (options.flushToZero)
        flush.emplace();

    const float gain = torva::levelCompensation (drive);
    const std::atomic<float> driveValue{ drive };
    std::vector<float> input (blockSize), reference (blockSize), vector (blockSize);
    std::vector<std::uint8_t> recomputed (blockSize);

    for (std::uint64_t block = nextBlock++; block < blocks; block = nextBlock++)
    {
        int count = 0;

        for (std::uint64_t index = block * blockSize; count < blockSize; ++index, ++count)
        {
            const std::uint64_t pattern = index * options.stride;

            if (pattern >= patternCount)
                break;

            input[static_cast<size_t> (count)] = torva::floatFromBits (static_cast<std::uint32_t> (pattern));
        }

        for (int i = 0; i < count; ++i)
            reference[static_cast<size_t> (i)] =
                torva::sigmoid (input[static_cast<size_t> (i)], drive, torva::humpWeight, gain);

        if (options.againstReleased)
        {
            const float releasedGain = releasedLevelCompensation (drive);

            for (int i = 0; i < count; ++i)
                vector[static_cast<size_t> (i)] =
                    releasedSigmoid (input[static_cast<size_t> (i)], drive, torva::humpWeight, releasedGain);
        }
        else if (options.unguarded)
        {
            torva::probeVectorShaper (input.data(), vector.data(), recomputed.data(), count, drive, gain);
        }
        else
        {
            std::copy (input.begin(), input.begin() + count, vector.begin());
            torva::shapeVector (vector.data(), count, driveValue, gain);
        }

        std::uint64_t differing = 0, recomputedHere = 0, missed = 0;

        for (size_t i = 0; i < static_cast<size_t> (count); ++i)
        {
            const bool same = sameOutput (vector[i], reference[i]);
            const bool flagged = options.unguarded && recomputed[i] != 0;
            recomputedHere += flagged ? 1 : 0;

            if (same)
                continue;

            ++differing;
            missed += (options.unguarded && !flagged) ? 1 : 0;

            std::lock_guard<std::mutex> lock (tally.examplesLock);

            if (options.againstReleased && !std::isnan (vector[i]) && !std::isnan (reference[i]))
            {
                const double change =
                    std::abs (static_cast<double> (vector[i]) - static_cast<double> (reference[i]));
                tally.largestDifference = std::max (tally.largestDifference, change);
                tally.mostUnits = std::max (tally.mostUnits, unitsApart (vector[i], reference[i]));
                tally.loudestDiffering =
                    std::max (tally.loudestDiffering,
                              static_cast<double> (std::max (std::abs (vector[i]), std::abs (reference[i]))));
            }

            if (tally.examples.size() < static_cast<size_t> (options.show)
                && std::abs (input[i]) >= options.showAbove)
                tally.examples.push_back (torva::bitsOf (input[i]));
        }

        tally.checked += static_cast<std::uint64_t> (count);
        tally.differing += differing;
        tally.recomputed += recomputedHere;
        tally.missed += missed;
    }
}

/** Reads the command line into options; the exit status to stop with, if any. */
std::optional<int> parse (int argc, char** argv, Options& options)
{
    CLI::App app ("The vector shaper against the reference over every float bit pattern.",
                  "torva-exhaustive");
    torva::tools::addStride (app, options.stride);
    app.add_option ("--drives", options.drives, "the Drive values, separated by commas")
        ->delimiter (',')
        ->allow_extra_args (false)
        ->capture_default_str();
    torva::tools::addThreads (app, options.threads);
    auto* unguarded =
        app.add_flag ("--unguarded",
                      options.unguarded,
                      "the vector path without the exact recompute: count what the guard recomputes "
                      "and fail only if it missed a difference");
    app.add_flag ("--against-1.1.0",
                  options.againstReleased,
                  "the reference against the curve as 1.1.0 computed it (a measurement, not a check)")
        ->excludes (unguarded);
    app.add_flag ("--flush-to-zero",
                  options.flushToZero,
                  "both with the CPU's flush-to-zero mode on, as the signal chain plays them");
    torva::tools::addShow (app, options.show);
    app.add_option ("--show-above", options.showAbove, "list only differing inputs at least this large")
        ->capture_default_str();
    app.add_option ("--target",
                    options.target,
                    "run the vector path on this instruction set (SCALAR, SSSE3, SSE4, AVX2, AVX3 on x86), "
                    "or on each one here with all (default: the best)");
    return torva::tools::parseCommandLine (app, argc, argv);
}
} // namespace

/** The whole comparison on the instruction set the dispatcher has chosen. */
int runComparison (const Options& options)
{
    torva::prepareShaper();
    const std::uint64_t patterns = (patternCount + options.stride - 1) / options.stride;
    const std::uint64_t blocks = (patterns + blockSize - 1) / blockSize;

    if (options.flushToZero && !torva::ScopedFlushToZero::isAvailable)
    {
        std::fprintf (stderr, "this CPU has no flush-to-zero mode for Torva to set\n");
        return 2;
    }

    std::printf ("torva-exhaustive: %s, every %" PRIu64 " of 2^32 float bit patterns (%" PRIu64
                 " inputs per Drive), %u threads, vector path on %s%s\n",
                 options.againstReleased ? "the reference against 1.1.0's curve (C library exp and pow)"
                 : options.unguarded     ? "vector path WITHOUT the exact recompute"
                                         : "vector path against the reference",
                 options.stride,
                 patterns,
                 options.threads,
                 torva::dispatch::targetName(),
                 options.flushToZero ? ", flush-to-zero on" : "");

    std::uint64_t totalDiffering = 0, totalMissed = 0;
    const auto start = std::chrono::steady_clock::now();

    for (const float drive : options.drives)
    {
        Tally tally;
        std::atomic<std::uint64_t> nextBlock{ 0 };
        const auto driveStart = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;

        // One thread is this one: WebAssembly without threads has no other.
        if (options.threads == 1)
            checkRange (options, drive, nextBlock, blocks, tally);

        for (unsigned t = 0; options.threads > 1 && t < options.threads; ++t)
            workers.emplace_back ([&] { checkRange (options, drive, nextBlock, blocks, tally); });

        for (auto& worker : workers)
            worker.join();

        const double seconds =
            std::chrono::duration<double> (std::chrono::steady_clock::now() - driveStart).count();
        std::printf ("Drive %-9g %12" PRIu64 " inputs  %10" PRIu64 " differing",
                     static_cast<double> (drive),
                     tally.checked.load(),
                     tally.differing.load());

        if (options.unguarded)
            std::printf ("  %10" PRIu64 " recomputed (%.4f%%)  %" PRIu64 " missed by the guard",
                         tally.recomputed.load(),
                         100.0 * static_cast<double> (tally.recomputed.load())
                             / static_cast<double> (tally.checked.load()),
                         tally.missed.load());

        if (options.againstReleased)
        {
            const float gain = torva::levelCompensation (drive);
            const float releasedGain = releasedLevelCompensation (drive);
            std::printf (
                "  largest change %.3g (%" PRIu32 " units), loudest changed output %.3g (%.1f dBFS); "
                "gain %s",
                tally.largestDifference,
                tally.mostUnits,
                tally.loudestDiffering,
                tally.loudestDiffering > 0.0 ? 20.0 * std::log10 (tally.loudestDiffering) : -INFINITY,
                torva::bitsOf (gain) == torva::bitsOf (releasedGain) ? "unchanged" : "CHANGED");
        }

        std::printf ("  %8.1f s\n", seconds);

        std::sort (tally.examples.begin(), tally.examples.end());

        for (const auto bits : tally.examples)
        {
            const float x = torva::floatFromBits (bits);
            const float gain = torva::levelCompensation (drive);
            std::printf ("    input 0x%08" PRIx32 " (%.9g): reference %a",
                         bits,
                         static_cast<double> (x),
                         static_cast<double> (torva::sigmoid (x, drive, torva::humpWeight, gain)));

            if (options.againstReleased)
                std::printf (
                    ", 1.1.0 %a",
                    static_cast<double> (
                        releasedSigmoid (x, drive, torva::humpWeight, releasedLevelCompensation (drive))));

            std::printf ("\n");
        }

        totalDiffering += tally.differing;
        totalMissed += tally.missed;
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    if (options.againstReleased)
    {
        // A measurement, not a check: changes from 1.1.0 are expected where its exp misrounded.
        std::printf ("%" PRIu64 " outputs differ from 1.1.0's in %.1f s\n", totalDiffering, seconds);
        return 0;
    }

    std::printf ("%s: %" PRIu64 " differing outputs%s in %.1f s\n",
                 options.unguarded ? (totalMissed == 0 ? "PASS" : "FAIL")
                                   : (totalDiffering == 0 ? "PASS" : "FAIL"),
                 options.unguarded ? totalMissed : totalDiffering,
                 options.unguarded ? " missed by the guard" : "",
                 seconds);

    // Without the guard, differences are expected; only a missed one is a fault.
    return (options.unguarded ? totalMissed : totalDiffering) == 0 ? 0 : 1;
}

int main (int argc, char** argv)
{
    Options options;

    if (const auto stop = parse (argc, argv, options))
        return *stop;

    if (options.target.empty())
        return runComparison (options);

    int result = 0;
    bool found = false;

    for (auto targets = torva::dispatch::vectorTargets(); targets != 0; targets &= targets - 1)
    {
        const auto target = targets & -targets;

        if (options.target == "all" || options.target == hwy::TargetName (target))
        {
            torva::dispatch::useTarget (target);
            result |= runComparison (options);
            found = true;
        }
    }

    if (!found)
    {
        std::fprintf (stderr, "instruction set %s is not available here\n", options.target.c_str());
        return 2;
    }

    return result;
}
