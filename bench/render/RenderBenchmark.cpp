// What oversampling buys, and what it costs: renders a 5 kHz sine of amplitude 0.5 at
// Drive 1 and 44.1 kHz at every factor with both families of filters through the same code
// as torva-render, and prints the aliasing left in each output and the render speed, all
// measured in this one run.

#include "AliasMeter.h"
#include "Oversampling/OversamplingSettings.h"
#include "Render/AudioFileRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0, frequency = 5000.0;
constexpr float amplitude = 0.5f;
constexpr int seconds = 20, repeats = 3;

void writeSine (const juce::File& file)
{
    const int length = static_cast<int> (sampleRate) * seconds;
    juce::AudioBuffer<float> buffer (2, length);

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c,
                              i,
                              amplitude
                                  * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi
                                                                  * frequency * i / sampleRate)));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

/** This thread's processor time: on a machine shared with other jobs it is what a render
    costs, where the wall clock also counts the waiting.
*/
double processorSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

std::vector<float> readLeftChannel (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("torva-render-bench");
    folder.createDirectory();
    const auto input = folder.getChildFile ("sine.wav");
    writeSine (input);

    std::printf (
        "%d s stereo, 5 kHz sine, amplitude 0.5, Drive 1, 44.1 kHz, 32-bit float WAV to WAV;\n"
        "processor time, best of %d renders each. Aliasing: everything from 20 Hz to 20 kHz that is not\n"
        "a harmonic of 5 kHz, relative to the fundamental.\n\n",
        seconds,
        repeats);
    std::printf (
        "| Oversampling | Filters | Aliasing, total | Strongest alias | Render speed | Time vs 1x |\n");
    std::printf ("|---|---|---|---|---|---|\n");

    std::vector<std::pair<int, torva::OversamplingFilters>> renders{
        { 1, torva::OversamplingFilters::linearPhase }
    };

    for (const auto filters : torva::everyOversamplingFilters)
        for (const int factor : OversamplingSettings::factors)
            renders.push_back ({ factor, filters });

    double baseline = 0.0;

    for (const auto& [factor, filters] : renders)
    {
        const auto output = folder.getChildFile ("out.wav");
        RenderSettings settings;
        settings.inputPath = input.getFullPathName().toStdString();
        settings.outputPath = output.getFullPathName().toStdString();
        settings.drive = 1.0;
        settings.oversamplingFactor = factor;
        settings.filters = filters;

        double best = 1.0e30;

        for (int run = 0; run < repeats; ++run)
        {
            const auto start = processorSeconds();
            const auto outcome = AudioFileRenderer::run (settings, false);
            const double elapsed = processorSeconds() - start;

            if (outcome.exitCode != ExitCode::success)
            {
                std::fprintf (stderr, "render failed: %s\n", outcome.message.c_str());
                return 1;
            }

            best = std::min (best, elapsed);
        }

        if (factor == 1)
            baseline = best;

        const auto alias =
            AliasMeter::measure (readLeftChannel (output), 8192, 65536, sampleRate, frequency, 20.0, 20000.0);
        std::printf ("| %dx | %s | %.1f dB | %.1f dB (%.0f Hz) | %.0fx realtime | %.1fx |\n",
                     factor,
                     factor == 1                                         ? ""
                     : filters == torva::OversamplingFilters::lowLatency ? "low latency"
                                                                         : "linear phase",
                     alias.totalDecibels,
                     alias.strongestDecibels,
                     alias.strongestFrequency,
                     seconds / best,
                     best / baseline);
    }

    folder.deleteRecursively();
    return 0;
}
