// Oversampled renders, at every factor with either family of filters: aligned with the
// input, as long as the input, the plug-in's own output, and with less aliasing.

#include <gtest/gtest.h>

#include "AliasMeter.h"
#include "Chain/SignalChain.h"
#include "DSP/FloatBits.h"
#include "Render/DriveAutomation.h"
#include "Render/OfflineRenderer.h"
#include "RenderTestSupport.h"
#include "SettingsCases.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

using namespace RenderTestSupport;
using torva::OversamplingFilters;

namespace
{
/** The settings of a render at this factor (1: none) through these filters. */
torva::SettingsValues renderedAt (int factor, OversamplingFilters filters)
{
    return torva::test::playbackAt (1, factor, filters);
}

/** Renders in memory through the same renderer the program uses. */
juce::AudioBuffer<float> renderInMemory (const juce::AudioBuffer<float>& input,
                                         int factor,
                                         float drive,
                                         int blockSize = 512,
                                         OversamplingFilters filters = OversamplingFilters::linearPhase)
{
    const auto channels = input.getNumChannels();
    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    OfflineRenderer renderer (channels, 44100.0, blockSize, renderedAt (factor, filters));
    int readPosition = 0, writePosition = 0;

    const bool ok = renderer.render (
        input.getNumSamples(),
        DriveAutomation::constant (drive),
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

const char* filtersOption (OversamplingFilters filters)
{
    return filters == OversamplingFilters::lowLatency ? "low-latency" : "linear";
}
} // namespace

/** Every factor the renderer offers, with each family of filters. */
class EveryFactor : public ::testing::TestWithParam<std::tuple<int, OversamplingFilters>>
{
protected:
    const int factor = std::get<0> (GetParam());
    const OversamplingFilters filters = std::get<1> (GetParam());
    const bool linearPhase = filters == OversamplingFilters::linearPhase;
};

TEST_P (EveryFactor, OutputIsAsLongAsTheInput)
{
    ScratchFolder folder;

    for (const int length : { 1, 511, 512, 10007 })
    {
        SCOPED_TRACE (length);
        writeAudioFile (folder.path ("in.wav"), testSignal (2, length), 44100.0, 24);

        const auto run = runRenderer ({ folder.path ("in.wav"),
                                        folder.path ("out.wav"),
                                        "--oversample",
                                        std::to_string (factor),
                                        "--filters",
                                        filtersOption (filters) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto rendered = readAudioFile (folder.path ("out.wav"));
        EXPECT_EQ (rendered.samples.getNumSamples(), length);
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
        EXPECT_EQ (rendered.bitsPerSample, 24);
    }
}

TEST_P (EveryFactor, ADelayedImpulseComesOutWhereItWent)
{
    // Linear phase: exactly there, the response symmetric about it. Low latency: the
    // latency taken out is the delay at 1 kHz, and the peak lands within a sample of it.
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
                                        "--filters",
                                        filtersOption (filters),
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

            EXPECT_LE (std::abs (peak - position), linearPhase ? 0 : 1) << "channel " << channel;

            if (!linearPhase)
                continue;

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
    // the filters see a step. Low latency delays 110 Hz by up to half a sample more or less
    // than the whole number of samples taken out, so there the samples agree to what the
    // tone moves in half a sample.
    const auto input = sine (2, 20000, 44100.0, 110.0, 0.2f);
    const auto plain = renderInMemory (input, 1, 0.2f);
    const auto oversampled = renderInMemory (input, factor, 0.2f, 300, filters);

    float largestDifference = 0.0f, largestStep = 0.0f;
    double plainPower = 0.0, oversampledPower = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int i = 400; i < input.getNumSamples() - 400; ++i)
        {
            const float p = plain.getSample (c, i), o = oversampled.getSample (c, i);
            largestDifference = std::max (largestDifference, std::abs (p - o));
            largestStep = std::max (largestStep, std::abs (p - plain.getSample (c, i - 1)));
            plainPower += static_cast<double> (p) * p;
            oversampledPower += static_cast<double> (o) * o;
        }

    EXPECT_LT (largestDifference, linearPhase ? 1.0e-5f : 0.5f * largestStep + 1.0e-5f)
        << "on a peak level of " << plain.getMagnitude (0, 20000);
    EXPECT_LT (std::abs (10.0 * std::log10 (oversampledPower / plainPower)), 0.001) << "level in dB";
}

TEST_P (EveryFactor, IsThePluginsOwnOversamplingWithItsLatencyTakenOut)
{
    // The same filters and the same shaping as the plug-in rendering at this factor: once
    // the start, where the renderer lets the filters settle on silence, has passed through
    // them, every sample is the plug-in's, moved earlier by its latency (low latency: within
    // -120 dB, what is left of the different start).
    const auto input = testSignal (2, 3000);
    const auto rendered = renderInMemory (input, factor, 0.5f, 256, filters);

    juce::AudioBuffer<float> padded (2, 3000 + 200);
    padded.clear();
    for (int c = 0; c < 2; ++c)
        padded.copyFrom (c, 0, input, c, 0, 3000);

    const auto settings = renderedAt (factor, filters);
    const auto played = processLikeAHost (
        padded,
        44100.0,
        256,
        [] (double) { return 0.5f; },
        settings,
        true);
    const int latency = OfflineRenderer (2, 44100.0, 256, settings).getLatencySamples();
    ASSERT_GT (latency, 0);
    ASSERT_LT (latency, 200);
    const int settled = torva::SignalChain::warmUpFor (settings, true) + latency;

    for (int c = 0; c < 2; ++c)
        for (int i = settled; i < 3000; ++i)
        {
            const float expected = played.getSample (c, i + latency), got = rendered.getSample (c, i);

            if (linearPhase || !std::isfinite (expected))
                ASSERT_EQ (torva::bitsOf (got), torva::bitsOf (expected))
                    << "channel " << c << ", sample " << i;
            else
                ASSERT_NEAR (got, expected, 1.0e-6f) << "channel " << c << ", sample " << i;
        }
}

namespace
{
std::string caseName (const ::testing::TestParamInfo<std::tuple<int, OversamplingFilters>>& test)
{
    return std::to_string (std::get<0> (test.param)) + "x"
           + (std::get<1> (test.param) == OversamplingFilters::lowLatency ? "LowLatency" : "LinearPhase");
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Oversampling,
                          EveryFactor,
                          ::testing::Combine (::testing::ValuesIn (torva::oversamplingFactors),
                                              ::testing::ValuesIn (torva::everyOversamplingFilters)),
                          caseName);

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

    for (const int factor : { 1, 2, 4, 8, 16, 32 })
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

    // From 16x on, the filters set the floor: 32x is no worse.
    for (const int factor : torva::oversamplingFactors)
        EXPECT_LT (aliasDecibels[factor], aliasDecibels[factor / 2] + (factor < 32 ? 0.0 : 0.5))
            << factor << "x";

    EXPECT_LE (aliasDecibels[8], aliasDecibels[1] - 20.0);
}
