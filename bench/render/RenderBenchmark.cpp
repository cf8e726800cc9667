// What oversampling buys, and what it costs: renders a 5 kHz sine of amplitude 0.5 at
// Drive 1 and 44.1 kHz at every factor through the same code as torva-render, and prints
// the aliasing left in each output and the render speed, all measured in this one run.

#include "AliasMeter.h"
#include "Measures.h"
#include "Render/AudioFileRenderer.h"
#include "WavFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
constexpr double sampleRate = 44100.0, frequency = 5000.0;
constexpr float amplitude = 0.5f;
constexpr int seconds = 20, repeats = 3;
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("torva-render-bench");
    folder.createDirectory();
    const auto input = folder.getChildFile ("sine.wav");
    const auto tone =
        torva::test::sine (static_cast<int> (sampleRate) * seconds, sampleRate, frequency, amplitude);

    if (!torva::test::writeFloatWav (input.getFullPathName().toStdString(), { tone, tone }, sampleRate))
    {
        std::fprintf (stderr, "cannot write %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf (
        "%d s stereo, 5 kHz sine, amplitude 0.5, Drive 1, 44.1 kHz, 32-bit float WAV to WAV;\n"
        "processor time, best of %d renders each. Aliasing: everything that is not a harmonic of 5 kHz,\n"
        "relative to the fundamental.\n\n",
        seconds,
        repeats);
    std::printf ("| Oversampling | Aliasing, total | Strongest alias | Render speed | Time vs 1x |\n");
    std::printf ("|---|---|---|---|---|\n");

    double baseline = 0.0;

    for (const int factor : { 1, 2, 4, 8, 16 })
    {
        const auto output = folder.getChildFile ("out-" + juce::String (factor) + ".wav");
        RenderSettings settings;
        settings.inputPath = input.getFullPathName().toStdString();
        settings.outputPath = output.getFullPathName().toStdString();
        settings.drive = 1.0;
        settings.oversamplingFactor = factor;

        double best = 1.0e30;

        for (int run = 0; run < repeats; ++run)
        {
            const auto start = torva::test::processorSeconds();
            const auto outcome = AudioFileRenderer::run (settings, false);
            const double elapsed = torva::test::processorSeconds() - start;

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
            AliasMeter::measure (torva::test::readFloatWav (output.getFullPathName().toStdString()).at (0),
                                 8192,
                                 65536,
                                 sampleRate,
                                 frequency);
        std::printf ("| %dx | %.1f dB | %.1f dB (%.0f Hz) | %.0fx realtime | %.1fx |\n",
                     factor,
                     alias.totalDecibels,
                     alias.strongestDecibels,
                     alias.strongestFrequency,
                     seconds / best,
                     best / baseline);
    }

    folder.deleteRecursively();
    return 0;
}
