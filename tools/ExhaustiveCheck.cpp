// Compares the vector shaper with the one-sample-at-a-time reference over every float
// bit pattern (or every Nth) at a few Drive values, on all cores, and prints how many
// outputs differ. Any NaN equals any NaN; every other output must match bit for bit.
//
//   torva-exhaustive [--stride N] [--drives 0,0.2,0.5,1] [--threads N] [--unguarded] [--show N] [--show-above
//   X]
//
// --unguarded checks the vector path's own output before the exact recompute instead,
// counts how many samples the guard recomputes, and lists near-tie inputs where the
// guard was needed (and fails if it ever missed one); --show-above lists only inputs of
// at least that magnitude. --target runs the vector path on one of the instruction sets
// that this binary carries and this CPU supports (SCALAR, SSSE3, SSE4, AVX2, AVX3 on x86),
// or on each of them in turn with --target all.

#include "DSP/DriveShaper.h"
#include "DSP/VectorShaper.h"

#include <hwy/highway.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    std::uint64_t stride = 1;
    std::vector<float> drives{ 0.0f, 0.2f, 0.5f, 1.0f };
    unsigned threads = std::max (1u, std::thread::hardware_concurrency());
    bool unguarded = false;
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
};

float floatFromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

bool sameOutput (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || bitsOf (a) == bitsOf (b);
}

constexpr std::uint64_t patternCount = std::uint64_t{ 1 } << 32;
constexpr int blockSize = 4096;

void checkRange (const Options& options,
                 float drive,
                 std::atomic<std::uint64_t>& nextBlock,
                 std::uint64_t blocks,
                 Tally& tally)
{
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

            input[static_cast<size_t> (count)] = floatFromBits (static_cast<std::uint32_t> (pattern));
        }

        for (int i = 0; i < count; ++i)
            reference[static_cast<size_t> (i)] =
                torva::sigmoid (input[static_cast<size_t> (i)], drive, torva::humpWeight, gain);

        if (options.unguarded)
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

            if (tally.examples.size() < static_cast<size_t> (options.show)
                && std::abs (input[i]) >= options.showAbove)
                tally.examples.push_back (bitsOf (input[i]));
        }

        tally.checked += static_cast<std::uint64_t> (count);
        tally.differing += differing;
        tally.recomputed += recomputedHere;
        tally.missed += missed;
    }
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;

        if (argument == "--stride" && hasValue)
            options.stride = std::max<std::uint64_t> (1, std::strtoull (argv[++i], nullptr, 10));
        else if (argument == "--threads" && hasValue)
            options.threads = std::max (1u, static_cast<unsigned> (std::strtoul (argv[++i], nullptr, 10)));
        else if (argument == "--show" && hasValue)
            options.show = std::atoi (argv[++i]);
        else if (argument == "--show-above" && hasValue)
            options.showAbove = std::strtof (argv[++i], nullptr);
        else if (argument == "--target" && hasValue)
            options.target = argv[++i];
        else if (argument == "--unguarded")
            options.unguarded = true;
        else if (argument == "--drives" && hasValue)
        {
            options.drives.clear();
            std::stringstream list (argv[++i]);

            for (std::string item; std::getline (list, item, ',');)
                options.drives.push_back (std::strtof (item.c_str(), nullptr));
        }
        else
        {
            std::fprintf (stderr,
                          "usage: %s [--stride N] [--drives 0,0.2,0.5,1] [--threads N] [--unguarded] [--show "
                          "N] [--show-above X]\n",
                          argv[0]);
            return false;
        }
    }

    return true;
}
} // namespace

/** The whole comparison on the instruction set the dispatcher has chosen. */
int runComparison (const Options& options)
{
    torva::prepareShaper();
    const std::uint64_t patterns = (patternCount + options.stride - 1) / options.stride;
    const std::uint64_t blocks = (patterns + blockSize - 1) / blockSize;

    std::printf ("torva-exhaustive: %s, every %" PRIu64 " of 2^32 float bit patterns (%" PRIu64
                 " inputs per Drive), %u threads, vector path on %s\n",
                 options.unguarded ? "vector path WITHOUT the exact recompute"
                                   : "vector path against the reference",
                 options.stride,
                 patterns,
                 options.threads,
                 torva::vectorShaperTarget());

    std::uint64_t totalDiffering = 0, totalMissed = 0;
    const auto start = std::chrono::steady_clock::now();

    for (const float drive : options.drives)
    {
        Tally tally;
        std::atomic<std::uint64_t> nextBlock{ 0 };
        const auto driveStart = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;

        for (unsigned t = 0; t < options.threads; ++t)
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

        std::printf ("  %8.1f s\n", seconds);

        std::sort (tally.examples.begin(), tally.examples.end());

        for (const auto bits : tally.examples)
        {
            const float x = floatFromBits (bits);
            const float gain = torva::levelCompensation (drive);
            std::printf ("    input 0x%08" PRIx32 " (%.9g): reference %a\n",
                         bits,
                         static_cast<double> (x),
                         static_cast<double> (torva::sigmoid (x, drive, torva::humpWeight, gain)));
        }

        totalDiffering += tally.differing;
        totalMissed += tally.missed;
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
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

    if (!parse (argc, argv, options))
        return 2;

    if (options.target.empty())
        return runComparison (options);

    int result = 0;
    bool found = false;

    for (auto targets = torva::vectorShaperTargets(); targets != 0; targets &= targets - 1)
    {
        const auto target = targets & -targets;

        if (options.target == "all" || options.target == hwy::TargetName (target))
        {
            torva::useVectorShaperTarget (target);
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
