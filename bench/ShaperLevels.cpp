// The shaper (torva::shape, as the signal chain calls it) at every input level on every
// instruction set this CPU offers: ns per sample, each against the same instruction set's
// at full scale, and how the vector path settles each level. Plain C++ on the DSP core, so
// that the cross builds run it too: arm64 under qemu (where only the ratios mean anything)
// and WebAssembly under node. A measurement, not a check.
//   torva-shaper-levels [--drive D] [--rounds N] [--samples N] [--chain]
//
// --chain times the signal chain instead, as the browser's engine plays it: stereo quanta of
// 128 samples, each copied in, every setting at its default (no oversampling), Drive one
// value a quantum; ns per channel-sample. bench/web/WebBenchmark.mjs sets the engine in
// Chromium against it.
//
// Blocks of 512 samples, each block copied in before it is shaped; the levels and the
// instruction sets take turns within every round. Each figure is the median round, with the
// best in brackets, and the ratios come from the medians: under an emulator single rounds
// can be far off either way.

#include "Chain/SignalChain.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "DSP/VectorShaper.h"
#include "InputLevels.h"
#include "Measures.h"
#include "Settings/SettingsValues.h"

#include <hwy/targets.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int blockLength = 512;

struct Options
{
    float drive = torva::defaultDrive;
    int rounds = 15;
    int samples = 1 << 16;
    bool chain = false;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];

        if (name == "--chain")
            options.chain = true;
        else if (i + 1 == argc)
            return false;
        else if (name == "--drive")
            options.drive = std::strtof (argv[++i], nullptr);
        else if (name == "--rounds")
            options.rounds = std::max (1, std::atoi (argv[++i]));
        else if (name == "--samples")
            options.samples = std::max (blockLength, std::atoi (argv[++i]) / blockLength * blockLength);
        else
            return false;
    }

    return true;
}

/** Seconds to shape the input in blocks, each copied in first. */
double timeShaping (const std::vector<float>& input,
                    std::vector<float>& block,
                    const std::atomic<float>& drive,
                    float gain)
{
    const auto start = std::chrono::steady_clock::now();

    for (size_t first = 0; first < input.size(); first += blockLength)
    {
        std::memcpy (block.data() + first, input.data() + first, blockLength * sizeof (float));
        torva::shape (block.data() + first, blockLength, drive, gain);
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
/** Seconds for the signal chain to play the input as stereo quanta of 128, each copied in. */
double timeChain (const std::vector<float>& input,
                  std::vector<float>& block,
                  const std::atomic<float>& drive,
                  torva::SignalChain& chain)
{
    constexpr int quantum = 128;
    const torva::SettingsValues settings;
    const size_t frames = input.size() / 2;
    const auto start = std::chrono::steady_clock::now();

    for (size_t first = 0; first + quantum <= frames; first += quantum)
    {
        float* channels[] = { block.data(), block.data() + quantum };
        std::memcpy (channels[0], input.data() + first, quantum * sizeof (float));
        std::memcpy (channels[1], input.data() + frames + first, quantum * sizeof (float));
        chain.process (channels, 2, quantum, drive, settings, {});
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (!parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: torva-shaper-levels [--drive D] [--rounds N] [--samples N]\n");
        return 2;
    }

    torva::prepareShaper();
    const std::atomic<float> drive{ options.drive };
    const float gain = torva::levelCompensation (options.drive);

    std::vector<std::int64_t> targets;

    for (auto remaining = torva::dispatch::vectorTargets(); remaining != 0; remaining &= remaining - 1)
        targets.push_back (remaining & -remaining);

    if (targets.empty())
        targets.push_back (0); // the reference, one sample at a time

    std::vector<torva::test::InputLevel> levels (std::begin (torva::test::inputLevels),
                                                 std::end (torva::test::inputLevels));
    std::vector<std::vector<float>> inputs;

    for (const auto& level : levels)
        inputs.push_back (torva::test::levelNoise (options.samples, level.gain, 1234));

    std::vector<float> block (static_cast<size_t> (options.samples));
    torva::SignalChain chain;
    chain.prepare (48000.0);
    std::vector<std::vector<std::vector<double>>> seconds (targets.size(),
                                                           std::vector<std::vector<double>> (levels.size()));

    for (int round = 0; round < options.rounds; ++round)
        for (size_t level = 0; level < levels.size(); ++level)
            for (size_t target = 0; target < targets.size(); ++target)
            {
                torva::dispatch::useTarget (targets[target]);
                seconds[target][level].push_back (options.chain
                                                      ? timeChain (inputs[level], block, drive, chain)
                                                      : timeShaping (inputs[level], block, drive, gain));
            }

    std::printf ("%s on uniform noise times a gain, Drive %g, blocks of %d, %d samples a level, "
                 "median of %d rounds (best in brackets), ns per sample and against full scale\n",
                 options.chain ? "the signal chain, stereo," : "torva::shape",
                 static_cast<double> (options.drive),
                 options.chain ? 128 : blockLength,
                 options.samples,
                 options.rounds);
    std::printf ("%-12s", "level");

    for (const auto target : targets)
        std::printf (" | %-26s", target == 0 ? "reference" : hwy::TargetName (target));

    std::printf (
        " | shares of the samples on %s: bracket, replayed, replayed later, hump alone, recomputed\n",
        hwy::TargetName (targets.front()));

    for (size_t level = 0; level < levels.size(); ++level)
    {
        std::printf ("%-12s", levels[level].name);

        for (size_t target = 0; target < targets.size(); ++target)
        {
            const auto perSample = [&] (size_t at, bool median)
            {
                const auto& times = seconds[target][at];
                const double chosen =
                    median ? torva::test::median (times) : *std::min_element (times.begin(), times.end());
                return chosen * 1.0e9 / options.samples;
            };

            std::printf (" | %7.3f (%7.3f) %7.2fx",
                         perSample (level, true),
                         perSample (level, false),
                         perSample (level, true) / perSample (0, true));
        }

        torva::dispatch::useTarget (targets.front());
        std::vector<float> approximate (inputs[level].size());
        std::vector<std::uint8_t> recomputed (inputs[level].size());
        torva::VectorShaperPaths paths;
        torva::probeVectorShaper (inputs[level].data(),
                                  approximate.data(),
                                  recomputed.data(),
                                  options.samples,
                                  options.drive,
                                  gain,
                                  &paths);
        const auto share = [&] (std::uint64_t count)
        { return 100.0 * static_cast<double> (count) / options.samples; };
        std::printf (" | %6.2f %% %6.2f %% %7.4f %% %7.4f %% %7.4f %%\n",
                     share (paths.bracketed),
                     share (paths.replayed),
                     share (paths.deferred),
                     share (paths.humpAlone),
                     share (paths.recomputed));
    }

    torva::dispatch::useTarget (0);
    return 0;
}
