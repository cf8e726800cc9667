// Does processing slow down on near-silent input? Subnormal samples take a slow path on
// many CPUs unless the host has set flush-to-zero, so each case below runs with the
// CPU's FTZ/DAZ modes cleared (the worst case) and is compared with ordinary audio.

#include "DSP/SubnormalFlush.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{
constexpr int blockSize = 512;

void clearFlushModes()
{
#if defined(__SSE__) || defined(_M_X64)
    // Clears those two bits of the SSE control and status register and keeps the rounding and
    // exception bits. The register belongs to the calling thread, so this is called inside each
    // benchmark function, on the thread that does the timing. Without SSE it does nothing, and the
    // thread keeps whatever modes it had.
    _mm_setcsr (_mm_getcsr() & ~(0x8000u | 0x0040u));
#endif
}

using Signal = std::function<float (int)>;

const std::map<std::string, Signal>& signals()
{
    // Built once on first use and shared by registration, the benchmarks and the summary. The map
    // sorts its keys, so cases run and print as fading tail, music, silence, subnormal. The
    // subnormal signal alternates sign with magnitudes from 1e-40 to 7e-40, all below FLT_MIN. The
    // tail drops below FLT_MIN from about sample 222 and reaches about 2e-42 at sample 511.
    static const std::map<std::string, Signal> table{
        { "music", [] (int i) { return 0.5f * std::sin (0.031f * static_cast<float> (i)); } },
        { "silence", [] (int) { return 0.0f; } },
        { "subnormal",
          [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-40f * static_cast<float> (1 + i % 7); } },
        // A reverb tail fading out: from 1e-35 down through the subnormals.
        { "fading tail", [] (int i) { return 1.0e-35f * std::pow (0.97f, static_cast<float> (i)); } },
    };
    return table;
}

void processBlocks (benchmark::State& state, const std::string& signal, float drive)
{
    clearFlushModes();
    TorvaAudioProcessor processor;
    processor.getDriveParameter().setValue (drive);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, signals().at (signal) (i));

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // The copy is left out of the timing. It is needed because processBlock rewrites the
        // buffer in place, so without it each iteration would process the previous output instead
        // of the chosen signal.
        state.PauseTiming();
        buffer.makeCopyOf (input, true);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Counts two channels of 512 samples, 1024 items per iteration, so items per second are
    // samples, not blocks.
    state.SetItemsProcessed (state.iterations() * 2 * blockSize);
}

void flushOnly (benchmark::State& state, const std::string& signal)
{
    clearFlushModes();
    std::vector<float> input (blockSize), samples (blockSize);
    for (int i = 0; i < blockSize; ++i)
        input[static_cast<size_t> (i)] = signals().at (signal) (i);

    for (auto _ : state)
    {
        // The flush writes into samples, so the input is restored each iteration. This copy is
        // timed, and it is the same for every signal.
        samples = input;
        torva::flushSubnormals (samples.data(), blockSize);
        benchmark::DoNotOptimize (samples.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** Collects the time per iteration of every run, for the ratios printed at the end. */
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // Keeps only plain runs with at least one iteration, so aggregate rows never replace these
        // figures.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }

    std::map<std::string, double> nanoseconds;
};
} // namespace

int main (int argc, char** argv)
{
    // The last Drive value is itself subnormal, so its cases feed a subnormal setting as well as
    // the signal.
    const std::vector<std::pair<std::string, float>> drives{ { "Drive 0.2", 0.2f },
                                                             { "Drive 1", 1.0f },
                                                             { "Drive 1e-40", 1.0e-40f } };

    for (const auto& [driveName, drive] : drives)
        for (const auto& [signalName, signal] : signals())
        {
            const auto name = "process/" + driveName + "/" + signalName;
            // The init-captures copy the structured bindings because a C++17 lambda cannot capture
            // them. Three Drives by four signals make 12 cases.
            benchmark::RegisterBenchmark (name.c_str(),
                                          [signalName = signalName, drive = drive] (benchmark::State& state)
                                          { processBlocks (state, signalName, drive); });
        }

    for (const auto& [signalName, signal] : signals())
        benchmark::RegisterBenchmark (("flushSubnormals/" + signalName).c_str(),
                                      [signalName = signalName] (benchmark::State& state)
                                      { flushOnly (state, signalName); });

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nTime per block relative to music at the same Drive (FTZ/DAZ cleared):\n");
    for (const auto& [driveName, drive] : drives)
    {
        const auto reference = reporter.nanoseconds.find ("process/" + driveName + "/music");
        // A Drive whose music case did not run, for example because a filter left it out, gets no
        // rows.
        if (reference == reporter.nanoseconds.end())
            continue;

        // Each ratio is the case's CPU time per iteration over music's at the same Drive. For
        // example, 24000 ns against 8000 ns prints 3.00x, and music itself always prints 1.00x.
        for (const auto& [signalName, signal] : signals())
            if (const auto found = reporter.nanoseconds.find ("process/" + driveName + "/" + signalName);
                found != reporter.nanoseconds.end())
                std::printf ("  %-12s %-12s %5.2fx\n",
                             driveName.c_str(),
                             signalName.c_str(),
                             found->second / reference->second);
    }

    const auto flushReference = reporter.nanoseconds.find ("flushSubnormals/music");
    if (flushReference != reporter.nanoseconds.end())
    {
        std::printf ("flushSubnormals relative to music:\n");
        for (const auto& [signalName, signal] : signals())
            if (const auto found = reporter.nanoseconds.find ("flushSubnormals/" + signalName);
                found != reporter.nanoseconds.end())
                std::printf ("  %-12s %5.2fx\n", signalName.c_str(), found->second / flushReference->second);
    }

    benchmark::Shutdown();
    return 0;
}
