// What oversampling buys, and what it costs: renders a 5 kHz sine of amplitude 0.5 at
// Drive 1 and 44.1 kHz at every factor with both families of filters through the same code
// as torva-render, and prints the aliasing left in each output and the render speed, all
// measured in this one run.

#include "AliasMeter.h"
#include "Measures.h"
#include "Render/AudioFileRenderer.h"
#include "SettingsCases.h"
#include "WavFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The tone and the alias meter share these values, so the meter is told the same rate and
// fundamental the sine was made with and can tell harmonics of 5 kHz from aliases.
constexpr double sampleRate = 44100.0, frequency = 5000.0;
constexpr float amplitude = 0.5f;
// The tone is 44100 × 20 = 882000 frames a channel, and each setting is rendered three times with
// only the fastest run kept.
constexpr int seconds = 20, repeats = 3;
} // namespace

int main()
{
    // A fresh temporary path made into a directory holds the input and the output; it is removed
    // recursively once every row is printed.
    const auto folder = juce::File::createTempFile ("torva-render-bench");
    folder.createDirectory();
    const auto input = folder.getChildFile ("sine.wav");
    const auto tone =
        torva::test::sine (static_cast<int> (sampleRate) * seconds, sampleRate, frequency, amplitude);

    // The same tone goes to both channels; if the file cannot be written the run ends with exit
    // code 1 before anything is timed.
    if (!torva::test::writeFloatWav (input.getFullPathName().toStdString(), { tone, tone }, sampleRate))
    {
        std::fprintf (stderr, "cannot write %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf (
        "%d s stereo, 5 kHz sine, amplitude 0.5, Drive 1, 44.1 kHz, 32-bit float WAV to WAV;\n"
        "processor time, best of %d renders each. Aliasing: everything from 20 Hz to 20 kHz that is not\n"
        "a harmonic of 5 kHz, relative to the fundamental.\n\n",
        seconds,
        repeats);
    std::printf (
        "| Oversampling | Filters | Aliasing, total | Strongest alias | Render speed | Time vs 1x |\n");
    std::printf ("|---|---|---|---|---|---|\n");

    // The 1x render is first in the list, so its time is the baseline before any ratio is printed;
    // its filter family is never printed, the cell is left empty for 1x.
    std::vector<std::pair<int, torva::OversamplingFilters>> renders{
        { 1, torva::OversamplingFilters::linearPhase }
    };

    // Filters form the outer loop, so the rows of one family sit together, each factor once per
    // family.
    for (const auto filters : torva::everyOversamplingFilters)
        for (const int factor : torva::oversamplingFactors)
            renders.push_back ({ factor, filters });

    double baseline = 0.0;

    for (const auto& [factor, filters] : renders)
    {
        // Every render writes the same out.wav, read back for measuring before the next render
        // replaces it.
        const auto output = folder.getChildFile ("out.wav");
        RenderSettings settings;
        settings.inputPath = input.getFullPathName().toStdString();
        settings.outputPath = output.getFullPathName().toStdString();
        // Drive is forced to 1 on the test settings, so the rows differ only in factor and
        // filters.
        settings.settings =
            torva::test::playbackAt (1, factor, filters).withNumber (torva::settings::drive, 1.0f);

        double best = 1.0e30;

        for (int run = 0; run < repeats; ++run)
        {
            // Processor time, best of the runs, so waiting on other work on the machine counts
            // little.
            const auto start = torva::test::processorSeconds();
            const auto outcome = AudioFileRenderer::run (settings, false);
            const double elapsed = torva::test::processorSeconds() - start;

            // Any failed render aborts the whole benchmark with exit code 1.
            if (outcome.exitCode != ExitCode::success)
            {
                std::fprintf (stderr, "render failed: %s\n", outcome.message.c_str());
                return 1;
            }

            best = std::min (best, elapsed);
        }

        if (factor == 1)
            baseline = best;

        // Only channel 0 is measured, as both channels carry the same tone; the band 20 Hz to 20
        // kHz matches the header text.
        const auto alias =
            AliasMeter::measure (torva::test::readFloatWav (output.getFullPathName().toStdString()).at (0),
                                 8192,
                                 65536,
                                 sampleRate,
                                 frequency,
                                 20.0,
                                 20000.0);
        // Speed is seconds of audio per second of processor time: 20 s rendered in 0.5 s prints
        // 40x realtime, and Time vs 1x is best over the 1x best.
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
