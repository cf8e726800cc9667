// torva-render's --dc-filter, as a user runs it: off, the bytes of a render without it,
// with the offset the curve adds (a full-scale 100 Hz sine at Drive 1: -24.9 dBFS, at the
// default Drive -38.9 dBFS); on, that offset gone (below -80 dBFS over the last second) and
// a 20 Hz tone at its level (within 0.1 dB).

#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include <cmath>

using namespace RenderTestSupport;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double pi = 3.141592653589793;

/** The mean of the last second of the first channel, in dBFS. */
double lastSecondsOffset (const juce::AudioBuffer<float>& samples)
{
    const int second = static_cast<int> (sampleRate);
    double sum = 0.0;

    for (int i = samples.getNumSamples() - second; i < samples.getNumSamples(); ++i)
        sum += samples.getSample (0, i);

    return 20.0 * std::log10 (std::abs (sum / second));
}

/** The amplitude of a frequency over the last second of the first channel. */
double lastSecondsAmplitude (const juce::AudioBuffer<float>& samples, double frequency)
{
    const int second = static_cast<int> (sampleRate);
    double re = 0.0, im = 0.0;

    for (int i = samples.getNumSamples() - second; i < samples.getNumSamples(); ++i)
    {
        const double phase = 2.0 * pi * frequency * i / sampleRate;
        re += samples.getSample (0, i) * std::cos (phase);
        im += samples.getSample (0, i) * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / second;
}
} // namespace

TEST (DcFilterRender, TakesOutTheOffsetAndLeaves20HzAndOffIsTheDefaultsBytes)
{
    ScratchFolder folder;
    const auto& option = torva::settings::dcFilter.render.name;

    const auto render = [&] (double frequency, const std::string& drive, const char* dcFilter)
    {
        const auto input = folder.path ("sine" + std::to_string (static_cast<int> (frequency)) + ".wav");
        writeAudioFile (input,
                        sine (1, 3 * static_cast<int> (sampleRate), sampleRate, frequency, 1.0f),
                        sampleRate,
                        32);

        const auto output = folder.path ("out-" + std::to_string (static_cast<int> (frequency)) + "-" + drive
                                         + "-" + (dcFilter != nullptr ? dcFilter : "default") + ".wav");
        std::vector<std::string> arguments{ input, output, "--drive", drive };

        if (dcFilter != nullptr)
            arguments.insert (arguments.end(), { option, dcFilter });

        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.standardError;
        return output;
    };

    for (const std::string drive : { "1", "0.2" })
    {
        const auto byDefault = render (100.0, drive, nullptr);
        EXPECT_EQ (readTextFile (render (100.0, drive, "off")), readTextFile (byDefault))
            << "Drive " << drive;

        const double offset = lastSecondsOffset (readAudioFile (byDefault).samples);
        const double filtered = lastSecondsOffset (readAudioFile (render (100.0, drive, "on")).samples);
        std::cout << "[          ] Drive " << drive << ": offset " << offset << " dBFS, with the DC filter "
                  << filtered << " dBFS\n";
        EXPECT_NEAR (offset, drive == "1" ? -24.9 : -38.9, 0.05) << "Drive " << drive;
        EXPECT_LT (filtered, -80.0) << "Drive " << drive;
    }

    const double before = lastSecondsAmplitude (readAudioFile (render (20.0, "1", "off")).samples, 20.0);
    const double after = lastSecondsAmplitude (readAudioFile (render (20.0, "1", "on")).samples, 20.0);
    std::cout << "[          ] 20 Hz: " << 20.0 * std::log10 (after / before) << " dB\n";
    EXPECT_LT (std::abs (20.0 * std::log10 (after / before)), 0.1);
}
