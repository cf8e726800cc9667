// Oversampled renders: aligned with the input, as long as the input, and with less aliasing.

#include <gtest/gtest.h>

#include "DSP/FloatBits.h"
#include "AliasMeter.h"
#include "Render/DriveCurve.h"
#include "Render/OfflineRenderer.h"
#include "RenderTestSupport.h"

#include <cmath>
#include <map>

using namespace RenderTestSupport;

namespace
{
const int factors[] = { 2, 4, 8, 16 };

/** Renders in memory through the same renderer the program uses. */
juce::AudioBuffer<float>
renderInMemory (const juce::AudioBuffer<float>& input, int factor, float drive, int blockSize = 512)
{
    const auto channels = input.getNumChannels();
    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    OfflineRenderer renderer (channels, 44100.0, blockSize, factor);
    int readPosition = 0, writePosition = 0;

    const bool ok = renderer.render (
        input.getNumSamples(),
        DriveCurve::constant (drive),
        [&] (juce::AudioBuffer<float>& buffer, int start, int count)
        {
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, start, input, c, readPosition, count);
            readPosition += count;
            return true;
        },
        [&] (juce::AudioBuffer<float>& buffer, int start, int count)
        {
            EXPECT_LE (writePosition + count, output.getNumSamples());
            for (int c = 0; c < channels; ++c)
                output.copyFrom (c, writePosition, buffer, c, start, count);
            writePosition += count;
            return true;
        });

    EXPECT_TRUE (ok);
    EXPECT_EQ (readPosition, input.getNumSamples());
    EXPECT_EQ (writePosition, input.getNumSamples());
    return output;
}
} // namespace

class EveryFactor : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryFactor, OutputIsAsLongAsTheInput)
{
    const int factor = GetParam();
    ScratchFolder folder;

    for (const int length : { 1, 511, 512, 10007 })
    {
        SCOPED_TRACE (length);
        writeAudioFile (folder.path ("in.wav"), testSignal (2, length), 44100.0, 24);

        const auto run = runRenderer (
            { folder.path ("in.wav"), folder.path ("out.wav"), "--oversample", std::to_string (factor) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto rendered = readAudioFile (folder.path ("out.wav"));
        EXPECT_EQ (rendered.samples.getNumSamples(), length);
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
        EXPECT_EQ (rendered.bitsPerSample, 24);
    }
}

TEST_P (EveryFactor, ADelayedImpulseComesOutWhereItWent)
{
    const int factor = GetParam();
    ScratchFolder folder;

    for (const int position : { 0, 1, 700, 4999 })
    {
        SCOPED_TRACE (position);
        juce::AudioBuffer<float> impulse (2, 5000);
        impulse.clear();
        impulse.setSample (0, position, 0.5f);
        impulse.setSample (1, position, -0.5f);
        writeAudioFile (folder.path ("impulse.wav"), impulse, 44100.0, 32);

        const auto run = runRenderer ({ folder.path ("impulse.wav"),
                                        folder.path ("out.wav"),
                                        "--oversample",
                                        std::to_string (factor),
                                        "--block",
                                        "64" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        const auto rendered = readAudioFile (folder.path ("out.wav")).samples;
        ASSERT_EQ (rendered.getNumSamples(), 5000);

        for (int channel = 0; channel < 2; ++channel)
        {
            // Silence comes out as the curve's tiny constant; the impulse stands out from it.
            const float silence = rendered.getSample (channel, position < 2500 ? 4999 : 0);
            int peak = 0;

            for (int i = 0; i < rendered.getNumSamples(); ++i)
                if (std::abs (rendered.getSample (channel, i) - silence)
                    > std::abs (rendered.getSample (channel, peak) - silence))
                    peak = i;

            EXPECT_EQ (peak, position) << "channel " << channel;

            // Linear phase: the response is symmetric about the impulse.
            for (int k = 1; k < 40 && position - k >= 0 && position + k < rendered.getNumSamples(); ++k)
                EXPECT_NEAR (rendered.getSample (channel, position - k),
                             rendered.getSample (channel, position + k),
                             2.0e-6f)
                    << "channel " << channel << ", " << k << " samples either side";
        }
    }
}

TEST_P (EveryFactor, MatchesThePlainRenderWhereNothingAliases)
{
    // A low tone at moderate Drive has no harmonics worth mentioning near the Nyquist
    // frequency: oversampling then changes nothing, so level and timing must agree with
    // the plug-in's own output. Only the abrupt start and end of the tone differ, where
    // the filters see a step.
    const auto input = sine (2, 20000, 44100.0, 110.0, 0.2f);
    const auto plain = renderInMemory (input, 1, 0.2f);
    const auto oversampled = renderInMemory (input, GetParam(), 0.2f, 300);

    float largestDifference = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 200; i < input.getNumSamples() - 200; ++i)
            largestDifference = std::max (largestDifference,
                                          std::abs (plain.getSample (c, i) - oversampled.getSample (c, i)));

    EXPECT_LT (largestDifference, 1.0e-5f) << "on a peak level of " << plain.getMagnitude (0, 20000);
}

TEST_P (EveryFactor, IsThePluginsOwnOversamplingWithItsLatencyTakenOut)
{
    // The same filters and the same shaping as the plug-in at this factor: once the start,
    // where the renderer lets the filters settle on silence, has passed through them,
    // every sample is the plug-in's, moved earlier by its latency.
    const int factor = GetParam();
    const auto input = testSignal (2, 3000);
    const auto rendered = renderInMemory (input, factor, 0.5f, 256);

    juce::AudioBuffer<float> padded (2, 3000 + 200);
    padded.clear();
    for (int c = 0; c < 2; ++c)
        padded.copyFrom (c, 0, input, c, 0, 3000);

    const auto played = processLikeAHost (
        padded,
        44100.0,
        256,
        [] (double) { return 0.5f; },
        factor);
    const int latency = OfflineRenderer (2, 44100.0, 256, factor).getLatencySamples();
    ASSERT_GT (latency, 0);
    ASSERT_LT (latency, 200);

    for (int c = 0; c < 2; ++c)
        for (int i = 4 * latency; i < 3000; ++i)
            ASSERT_EQ (torva::bitsOf (rendered.getSample (c, i)), torva::bitsOf (played.getSample (c, i + latency)))
                << "channel " << c << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Oversampling, EveryFactor, ::testing::ValuesIn (factors));

TEST (Oversampling, WithoutOversamplingTheRendererIsTheProcessor)
{
    const auto input = testSignal (2, 3001);
    EXPECT_TRUE (sameBits (processLikeAHost (input, 44100.0, 512, [] (double) { return 0.5f; }),
                           renderInMemory (input, 1, 0.5f)));
}

TEST (Oversampling, AliasingFallsAsTheFactorRises)
{
    // A 5 kHz sine of amplitude 0.5 at Drive 1 and 44.1 kHz: the curve is steep enough
    // to make harmonics far beyond the Nyquist frequency.
    constexpr double sampleRate = 44100.0, frequency = 5000.0;
    ScratchFolder folder;
    writeAudioFile (folder.path ("sine.wav"), sine (1, 44100, sampleRate, frequency, 0.5f), sampleRate, 32);

    std::map<int, double> aliasDecibels;

    for (const int factor : { 1, 2, 4, 8, 16 })
    {
        const auto output = folder.path ("out-" + std::to_string (factor) + ".wav");
        const auto run = runRenderer (
            { folder.path ("sine.wav"), output, "--drive", "1", "--oversample", std::to_string (factor) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto rendered = readAudioFile (output).samples;
        const std::vector<float> samples (rendered.getReadPointer (0),
                                          rendered.getReadPointer (0) + rendered.getNumSamples());
        aliasDecibels[factor] =
            AliasMeter::measure (samples, 4096, 32768, sampleRate, frequency).totalDecibels;
        std::cout << "[          ] " << factor << "x: aliasing " << aliasDecibels[factor] << " dB\n";
    }

    EXPECT_GT (aliasDecibels[1], -60.0) << "the meter must see the plain render's aliasing";

    for (const int factor : { 2, 4, 8, 16 })
        EXPECT_LT (aliasDecibels[factor], aliasDecibels[factor / 2]) << factor << "x";

    EXPECT_LE (aliasDecibels[8], aliasDecibels[1] - 20.0);
}
