// Oversampling inside the processor, driven as a host drives it: the latency it reports
// is the delay it has, the aliasing falls, blocks of any length give the same bits, and
// switching factors or filters while audio plays neither clicks nor leaves a trace once
// done.

#include "AliasMeter.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "HostPlayback.h"
#include "Measures.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <vector>

namespace
{
using torva::OversamplingFilters;
using namespace torva::test;

juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (20261213);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.4f - 1.2f);

    return buffer;
}

/** Every setting a host can meet: each way to play, and each factor for renders with each
    family of filters while rendering offline.
*/
std::vector<std::pair<torva::SettingsValues, bool>> everySettingPlayedOrRendered()
{
    std::vector<std::pair<torva::SettingsValues, bool>> settings;

    for (const auto& choice : torva::test::everyPlaybackChoice())
        settings.push_back ({ choice, false });

    for (const auto filters : torva::everyOversamplingFilters)
        for (const int factor : torva::oversamplingFactors)
            settings.push_back ({ playbackAt (1, factor, filters), true });

    return settings;
}
} // namespace

TEST (Oversampling, TheProcessorReportsTheEnginesLatencyAtMost100Samples)
{
    for (const auto& [settings, offline] : everySettingPlayedOrRendered())
    {
        auto processor = preparedProcessor (settings, 64, offline);
        const int latency = processor->getLatencySamples();
        EXPECT_EQ (latency, latencyOf (settings, offline)) << describe (settings) << ", offline " << offline;
        EXPECT_EQ (latency == 0,
                   torva::SignalChain::oversamplingFactorFor (settings, offline)
                       == torva::settings::oversamplingOff);
        EXPECT_LE (latency, 100);
    }
}

TEST (Oversampling, TheReportedLatencyIsWhereAnImpulseComesOut)
{
    // Playback and offline renders alike, the factor coming from either setting, with either
    // family of filters. The impulses come after the filters' start from silence has passed.
    // Linear phase: exactly at the latency, the response symmetric about it. Low latency:
    // the latency is the delay at 1 kHz, and the peak lands within a sample of it.
    auto cases = everySettingPlayedOrRendered();
    cases.push_back ({ playbackAt (8, 2), true });
    cases.push_back ({ playbackAt (4), true });
    cases.push_back ({ playbackAt (1, 16, OversamplingFilters::lowLatency), false });

    for (const auto& [settings, offline] : cases)
        for (const int position : { 400, 701, 2047 })
        {
            SCOPED_TRACE (testing::Message()
                          << describe (settings) << ", offline " << offline << ", impulse at " << position);
            auto processor = preparedProcessor (settings, 64, offline);
            const int latency = processor->getLatencySamples();
            EXPECT_EQ (latency, latencyOf (settings, offline));
            const bool linearPhase = filtersOf (settings) == OversamplingFilters::linearPhase
                                     || torva::SignalChain::oversamplingFactorFor (settings, offline)
                                            == torva::settings::oversamplingOff;

            juce::AudioBuffer<float> impulse (2, 4096);
            impulse.clear();
            impulse.setSample (0, position, 0.5f);
            impulse.setSample (1, position, -0.5f);
            const auto output = playInBlocks (*processor, impulse, 64);

            for (int channel = 0; channel < 2; ++channel)
            {
                // Silence comes out as the curve's tiny constant; the impulse stands out from it.
                const float silence = output.getSample (channel, 4095);
                const auto away = [&] (int i) { return std::abs (output.getSample (channel, i) - silence); };
                int peak = 0;

                for (int i = 0; i < output.getNumSamples(); ++i)
                    if (away (i) > away (peak))
                        peak = i;

                EXPECT_GT (away (peak), 0.1f);

                if (!linearPhase)
                {
                    EXPECT_LE (std::abs (peak - (position + latency)), 1) << "channel " << channel;
                    continue;
                }

                EXPECT_EQ (peak, position + latency) << "channel " << channel;

                for (int k = 1; k <= latency && peak - k >= 0; ++k)
                    ASSERT_NEAR (output.getSample (channel, peak - k),
                                 output.getSample (channel, peak + k),
                                 2.0e-6f)
                        << "channel " << channel << ", " << k << " samples either side";
            }
        }
}

TEST (Oversampling, AliasingThroughProcessBlockFallsWithEveryFactor)
{
    // A 5 kHz sine of amplitude 0.5 at Drive 1 and 44.1 kHz: the curve is steep enough
    // to make harmonics far beyond the Nyquist frequency. Counted from 20 Hz to 20 kHz.
    const auto input = torva::test::sine (1, 44100, sampleRate, 5000.0, 0.5f);

    for (const auto filters : torva::everyOversamplingFilters)
    {
        std::map<int, double> aliasDecibels;

        for (const int factor : { 1, 2, 4, 8, 16, 32 })
        {
            // Rendering offline, which offers every factor.
            auto processor =
                preparedProcessor (playbackAt (1, factor == 1 ? 0 : factor, filters), 512, true, 1);
            processor->getDriveParameter().setValue (1.0f);
            const auto output = playInBlocks (*processor, input, 512);
            const std::vector<float> samples (output.getReadPointer (0), output.getReadPointer (0) + 44100);
            aliasDecibels[factor] =
                AliasMeter::measure (samples, 4096, 32768, sampleRate, 5000.0, 20.0, 20000.0).totalDecibels;
            std::cout << "[          ] " << factor << "x, "
                      << (filters == OversamplingFilters::lowLatency ? "low latency" : "linear phase")
                      << ": aliasing " << aliasDecibels[factor] << " dB\n";
        }

        EXPECT_GT (aliasDecibels[1], -20.0) << "the meter must see the aliasing at the host's rate";

        // From 16x on, linear phase is at its filters' floor: 32x is no worse.
        for (const int factor : torva::oversamplingFactors)
            if (factor < 32)
                EXPECT_LT (aliasDecibels[factor], aliasDecibels[factor / 2] - 10.0) << factor << "x";
            else
                EXPECT_LT (aliasDecibels[factor], aliasDecibels[factor / 2] + 0.5) << factor << "x";

        // At 8x what is left is the curve's own aliasing at the oversampled rate, which no
        // filter can take away: 69.75 dB below Off here.
        EXPECT_LE (aliasDecibels[8],
                   aliasDecibels[1] - (filters == OversamplingFilters::linearPhase ? 69.5 : 60.0));
    }
}

TEST (Oversampling, BlocksOfAnyLengthGiveTheSameBits)
{
    // The filters carry their state from block to block and the engine works in chunks,
    // so where the host cuts the blocks must not matter; nor must the layout.
    const auto input = noise (2, 5000);

    for (const auto& settings : torva::test::everyPlaybackChoice())
    {
        auto reference = preparedProcessor (settings, 512);
        const auto expected = playInBlocks (*reference, input, 512);

        for (const int blockSize : { 1, 7, 64, 333, 513, 1024, 5000 })
        {
            auto processor = preparedProcessor (settings, std::min (blockSize, 512));
            EXPECT_TRUE (torva::test::sameBits (expected, playInBlocks (*processor, input, blockSize)))
                << describe (settings) << " in blocks of " << blockSize;
        }

        juce::AudioBuffer<float> left (1, 5000);
        left.copyFrom (0, 0, input, 0, 0, 5000);
        auto mono = preparedProcessor (settings, 512, false, 1);
        const auto monoOutput = playInBlocks (*mono, left, 100);
        EXPECT_EQ (
            0,
            std::memcmp (monoOutput.getReadPointer (0), expected.getReadPointer (0), 5000 * sizeof (float)))
            << describe (settings) << " mono";
    }
}

TEST (Oversampling, SwitchingWhilePlayingDoesNotClickAndOffIsExactAfterwards)
{
    // A low tone changes little from one sample to the next; a click would be a step far
    // above that. The setting changes every 40 blocks: the factor up, down, to Off and back,
    // the filters from one family to the other.
    const int blockSize = 128, blocksPerFactor = 40;
    constexpr auto lowLatency = OversamplingFilters::lowLatency;
    const torva::SettingsValues sequence[] = {
        playbackAt (2),
        playbackAt (16),
        playbackAt (16, 0, lowLatency),
        playbackAt (1),
        playbackAt (8, 0, lowLatency),
        playbackAt (4),
        playbackAt (16, 0, lowLatency),
        playbackAt (2, 0, lowLatency),
        playbackAt (2),
        playbackAt (1),
        playbackAt (16),
        playbackAt (1),
    };
    const int length = blockSize * blocksPerFactor * static_cast<int> (std::size (sequence) + 1);
    const auto input = torva::test::sine (2, length, sampleRate, 220.0, 0.5f);

    auto steady = preparedProcessor (playbackAt (1), blockSize);
    const float steadyStep = torva::test::largestStep (playInBlocks (*steady, input, blockSize), 0);

    auto processor = preparedProcessor (playbackAt (1), blockSize);
    const auto output =
        playInBlocks (*processor,
                      input,
                      blockSize,
                      [&] (int start)
                      {
                          const int segment = start / (blockSize * blocksPerFactor);
                          if (segment >= 1 && segment <= static_cast<int> (std::size (sequence)))
                              chooseByUser (*processor, sequence[segment - 1]);
                      });

    const float switchedStep = torva::test::largestStep (output, 0);
    std::cout << "[          ] largest step: " << switchedStep << " switching, " << steadyStep << " steady\n";
    EXPECT_LT (switchedStep, 1.25f * steadyStep);

    // Back at Off, once the last crossfade is over, every sample is the plain curve's.
    const int lastSegment = blockSize * blocksPerFactor * static_cast<int> (std::size (sequence));
    const float gain = torva::levelCompensation (torva::defaultDrive);

    for (int c = 0; c < 2; ++c)
        for (int i = lastSegment + 2048; i < length; ++i)
            ASSERT_EQ (
                torva::bitsOf (output.getSample (c, i)),
                torva::bitsOf (torva::sigmoid (input.getSample (c, i), torva::defaultDrive, 0.4f, gain)))
                << "channel " << c << ", sample " << i;
}

TEST (Oversampling, TheOfflineStateChoosesTheFactorAndPreparingReportsIt)
{
    for (const auto filters : torva::everyOversamplingFilters)
    {
        const auto settings = playbackAt (2, 32, filters);
        auto processor = preparedProcessor (settings, 256);
        EXPECT_EQ (processor->getLatencySamples(), latencyOf (settings));
        EXPECT_EQ (processor->getWantedOversamplingFactor(), 2);

        // The host switches to rendering: the audio follows at once, the latency with the
        // host's next prepare (JUCE's wrappers tell the processor just before preparing).
        processor->setNonRealtime (true);
        EXPECT_EQ (processor->getWantedOversamplingFactor(), 32);
        EXPECT_EQ (processor->getLatencyForCurrentSettings(), latencyOf (settings, true));
        processor->prepareToPlay (sampleRate, 256);
        EXPECT_EQ (processor->getLatencySamples(), latencyOf (settings, true));

        processor->setNonRealtime (false);
        processor->prepareToPlay (sampleRate, 256);
        EXPECT_EQ (processor->getLatencySamples(), latencyOf (settings));
    }
}

TEST (Oversampling, TheHostHearsOfEveryLatencyChangeAndOfTheChangedProject)
{
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                latencies.push_back (p->getLatencySamples());
            dirty += details.nonParameterStateChanged ? 1 : 0;
        }
        std::vector<int> latencies;
        int dirty = 0;
    } host;

    auto processor = preparedProcessor (playbackAt (1), 256);
    processor->addListener (&host);

    namespace settings = torva::settings;
    const auto lowLatency = static_cast<int> (OversamplingFilters::lowLatency);
    processor->setChoiceByUser (settings::oversampling, 8);
    processor->setChoiceByUser (settings::renderOversampling, 16); // same playback factor: no latency change
    processor->setChoiceByUser (settings::filters, lowLatency);
    processor->setChoiceByUser (settings::oversampling, 1);
    processor->setChoiceByUser (settings::renderOversampling, 0); // Off either way: no latency change
    processor->setChoiceByUser (settings::dcFilter, 1);           // no latency either

    EXPECT_EQ (host.latencies,
               (std::vector<int>{ latencyOf (playbackAt (8)),
                                  latencyOf (playbackAt (8, 0, OversamplingFilters::lowLatency)),
                                  0 }));
    EXPECT_EQ (host.dirty, 6);
    processor->removeListener (&host);
}

TEST (Oversampling, SettingsNotOnOfferBecomeTheirDefaults)
{
    // 32x only for renders; a family that is neither is linear phase.
    const auto unknownFamily = static_cast<OversamplingFilters> (7);
    const struct
    {
        int playback, rendering;
        OversamplingFilters filters;
        torva::SettingsValues expected;
    } cases[] = {
        { 8, 16, OversamplingFilters::linearPhase, playbackAt (8, 16) },
        { 3, 4, OversamplingFilters::lowLatency, playbackAt (1, 4, OversamplingFilters::lowLatency) },
        { 16, 1, OversamplingFilters::linearPhase, playbackAt (16, 0) },
        { 0, 0, OversamplingFilters::linearPhase, playbackAt (1, 0) },
        { -8, 32, OversamplingFilters::linearPhase, playbackAt (1, 32) },
        { 32, 64, OversamplingFilters::linearPhase, playbackAt (1, 0) },
        { 1, 2, unknownFamily, playbackAt (1, 2) },
    };

    for (const auto& c : cases)
    {
        TorvaAudioProcessor processor;
        processor.setChoices (playbackAt (c.playback, c.rendering, c.filters));
        EXPECT_EQ (processor.getSettings(), c.expected) << c.playback << ", " << c.rendering;
    }
}
