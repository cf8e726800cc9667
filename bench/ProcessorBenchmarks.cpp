// Benchmarks of the processor as hosts drive it, next to the one-sample-at-a-time
// reference shaper in the same binary; the summary after the run prints the ratio of
// the two from that one run.
//
// Drive changing "between blocks": the loop writes a new value through the parameter
// before every block, as host automation does; every block then works out a new level
// compensation. Drive changing "during the block": a second thread writes a new value
// through the parameter every few microseconds while blocks run, so blocks see Drive
// move between samples and take the per-sample Drive path.
//
// At every input level (tests/support/InputLevels.h: noise from full scale down to
// subnormal, and silence), stereo blocks of 512 with Drive fixed; the summary prints each
// level against full scale.

#include "Components/VeskSlider.h"
#include "CounterMedians.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "InputLevels.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
enum class DriveMode
{
    fixed,
    betweenBlocks,
    duringBlock
};

const char* nameOf (DriveMode mode)
{
    switch (mode)
    {
        case DriveMode::fixed:
            return "fixed";
        case DriveMode::betweenBlocks:
            return "between_blocks";
        case DriveMode::duringBlock:
            return "during_block";
    }
    return "";
}

/** Uniform noise in -1..1 times gain, each channel its own. */
juce::AudioBuffer<float> makeInput (int channels, int samples, float gain)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
    {
        const auto noise = torva::test::levelNoise (samples, gain, 1234 + static_cast<std::uint32_t> (c));
        buffer.copyFrom (c, 0, noise.data(), samples);
    }

    return buffer;
}

/** The straightforward reference: the same block structure as processBlock, with the
    shaper's steps one sample at a time (sigmoid, with exactExp).
*/
void referenceProcessBlock (juce::AudioBuffer<float>& buffer, const std::atomic<float>& drive)
{
    const float gain = torva::levelCompensation (drive.load (std::memory_order_relaxed));

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        torva::shapeScalar (buffer.getWritePointer (channel), buffer.getNumSamples(), drive, gain);
}

/** Writes a new Drive value through the parameter every few microseconds until stopped. */
class DriveAutomation final
{
public:
    explicit DriveAutomation (juce::AudioProcessorParameter& parameterToMove)
        : parameter (parameterToMove)
        , writer ([this] { run(); })
    {
    }

    ~DriveAutomation()
    {
        running = false;
        writer.join();
    }

private:
    void run()
    {
        for (int step = 0; running.load (std::memory_order_relaxed); ++step)
        {
            parameter.setValue (0.1f + 0.8f * static_cast<float> (step % 64) / 64.0f);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (5);

            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
    }

    juce::AudioProcessorParameter& parameter;
    std::atomic<bool> running{ true };
    std::thread writer;
};

void setCounters (benchmark::State& state, int channels, int samples)
{
    const double perIteration = static_cast<double> (channels) * samples;
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (perIteration));
    state.counters["ns_per_sample"] =
        benchmark::Counter (perIteration * 1.0e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** processBlock of the shipping processor, or the reference on the same data. The
    input is copied into the block before each call (the shaping is in place); both
    sides pay for that copy.
*/
template <bool reference>
void processBlockBenchmark (benchmark::State& state, int channels, int samples, DriveMode mode, float level)
{
    TorvaAudioProcessor processor;
    processor.setPlayConfigDetails (channels, channels, 48000.0, samples);
    processor.prepareToPlay (48000.0, samples);

    auto& drive = processor.getDriveParameter();
    drive.setValue (torva::defaultDrive);

    // The reference reads the same kind of atomic float that the processor keeps.
    std::atomic<float> referenceDrive{ torva::defaultDrive };

    const auto input = makeInput (channels, samples, level);
    juce::AudioBuffer<float> block (channels, samples);
    juce::MidiBuffer midi;

    std::unique_ptr<DriveAutomation> automation;

    if (mode == DriveMode::duringBlock && !reference)
        automation = std::make_unique<DriveAutomation> (drive);

    int step = 0;

    for (auto _ : state)
    {
        if (mode == DriveMode::betweenBlocks)
        {
            const float value = 0.1f + 0.8f * static_cast<float> (step++ % 64) / 64.0f;
            drive.setValue (value);
            referenceDrive.store (value, std::memory_order_relaxed);
        }
        else if (mode == DriveMode::duringBlock && reference)
        {
            // The reference reads Drive per sample just the same; a moving value costs it nothing.
            referenceDrive.store (0.1f + 0.8f * static_cast<float> (step++ % 64) / 64.0f,
                                  std::memory_order_relaxed);
        }

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, 0, samples);

        if (reference)
            referenceProcessBlock (block, referenceDrive);
        else
            processor.processBlock (block, midi);

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setCounters (state, channels, samples);
}

void registerProcessBlockBenchmarks()
{
    for (const int channels : { 1, 2 })
        for (const int samples : { 32, 512, 4096 })
            for (const auto mode : { DriveMode::fixed, DriveMode::betweenBlocks, DriveMode::duringBlock })
            {
                const std::string suffix = std::string (channels == 1 ? "mono" : "stereo") + "/"
                                           + std::to_string (samples) + "/drive_" + nameOf (mode);

                benchmark::RegisterBenchmark (
                    ("processBlock/" + suffix).c_str(),
                    [=] (benchmark::State& state)
                    { processBlockBenchmark<false> (state, channels, samples, mode, 1.0f); });
                benchmark::RegisterBenchmark (
                    ("reference/" + suffix).c_str(),
                    [=] (benchmark::State& state)
                    { processBlockBenchmark<true> (state, channels, samples, mode, 1.0f); });
            }

    // Every input level must cost about what full scale does.
    for (const auto& level : torva::test::inputLevels)
    {
        const std::string name = std::string ("stereo/512/level_") + level.key;
        const float gain = level.gain;
        benchmark::RegisterBenchmark (
            ("processBlock/" + name).c_str(),
            [=] (benchmark::State& state)
            { processBlockBenchmark<false> (state, 2, 512, DriveMode::fixed, gain); });
        benchmark::RegisterBenchmark (("reference/" + name).c_str(),
                                      [=] (benchmark::State& state) {
                                          processBlockBenchmark<true> (state, 2, 512, DriveMode::fixed, gain);
                                      });
    }
}

void BM_CreateAndDestroyProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<TorvaAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (BM_CreateAndDestroyProcessor);

void BM_SaveState (benchmark::State& state)
{
    TorvaAudioProcessor processor;
    juce::MemoryBlock data;

    for (auto _ : state)
    {
        data.reset();
        processor.getStateInformation (data);
        benchmark::DoNotOptimize (data.getData());
    }
}
BENCHMARK (BM_SaveState);

void BM_RestoreState (benchmark::State& state)
{
    TorvaAudioProcessor processor;
    juce::MemoryBlock data;
    processor.getStateInformation (data);

    for (auto _ : state)
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}
BENCHMARK (BM_RestoreState);

/** The panel's knob inside an open editor. */
VeskSlider& knobOf (juce::AudioProcessorEditor& editor)
{
    auto* panel = editor.getChildComponent (0);
    return *dynamic_cast<VeskSlider*> (panel->getChildComponent (2));
}

void BM_OpenAndCloseEditor (benchmark::State& state)
{
    // What a host does when the user opens and closes the plug-in's window (the pictures
    // come from JUCE's image cache after the first opening, as they do in a session).
    TorvaAudioProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}
BENCHMARK (BM_OpenAndCloseEditor);

void BM_RepaintKnob (benchmark::State& state)
{
    // One repaint of the knob at its size in the editor, as a drag or a poll causes: the
    // body stretched to 220 by 220 and the pointer turned, in JUCE's software renderer.
    TorvaAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& knob = knobOf (*editor);
    knob.setValue (0.37, juce::dontSendNotification);
    juce::Image canvas (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        knob.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_RepaintKnob);

/** Prints the console output as usual, then a table of the vector path against the
    reference from this same run.
*/
class SummaryReporter final : public CounterMedians
{
public:
    SummaryReporter()
        : CounterMedians ("ns_per_sample")
    {
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto& nsPerSample = counterValues();
        std::printf (
            "\nVector path against the reference in this run (ns per channel-sample), shaper on %s\n",
            torva::dispatch::targetName());
        std::printf ("%-40s %12s %12s %8s\n", "case", "processBlock", "reference", "ratio");

        for (const auto& [name, vector] : nsPerSample)
        {
            const std::string prefix = "processBlock/";

            if (name.rfind (prefix, 0) != 0)
                continue;

            const auto reference = nsPerSample.find ("reference/" + name.substr (prefix.size()));

            if (reference == nsPerSample.end())
                continue;

            std::printf ("%-40s %12.3f %12.3f %7.1fx\n",
                         name.substr (prefix.size()).c_str(),
                         vector,
                         reference->second,
                         reference->second / vector);
        }

        // Each input level against full scale, for both.
        const auto at = [&] (const std::string& side, const char* key)
        {
            const auto found = nsPerSample.find (side + "/stereo/512/level_" + key);
            return found == nsPerSample.end() ? 0.0 : found->second;
        };

        std::printf ("\nEvery input level against full scale (stereo, 512, ns per channel-sample)\n");
        std::printf ("%-12s %12s %8s %12s %8s\n", "level", "processBlock", "", "reference", "");

        for (const auto& level : torva::test::inputLevels)
        {
            const double vector = at ("processBlock", level.key), reference = at ("reference", level.key);
            const double vectorLoud = at ("processBlock", "0"), referenceLoud = at ("reference", "0");

            if (vector > 0.0 && vectorLoud > 0.0 && reference > 0.0 && referenceLoud > 0.0)
                std::printf ("%-12s %12.3f %7.2fx %12.3f %7.2fx\n",
                             level.name,
                             vector,
                             vector / vectorLoud,
                             reference,
                             reference / referenceLoud);
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    // This thread is JUCE's message thread, where editors live.
    juce::ScopedJuceInitialiser_GUI juce;
    torva::prepareShaper();
    registerProcessBlockBenchmarks();
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::AddCustomContext ("shaper_target", torva::dispatch::targetName());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
