// The host's bypass (processBlockBypassed) keeps the track in time and does not click,
// whatever the oversampling; the tail tells hosts how long the filters ring.

#include "Chain/SignalChain.h"
#include "DSP/Crossfade.h"
#include "DSP/FloatBits.h"
#include "DcFilter/DcFilter.h"
#include "HostPlayback.h"
#include "Measures.h"
#include "Oversampling/OversampledShaper.h"
#include "Parameters/SettingParameter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using torva::OversampledShaper;
using torva::OversamplingFilters;
using namespace torva::test;

int tailOf (const torva::SettingsValues& settings)
{
    return torva::SignalChain::warmUpFor (settings, false);
}

/** The first sample from first on where output differs from the input delayed by
    delay samples, or -1 when none does.
*/
int firstSampleNotDelayedInput (const juce::AudioBuffer<float>& output,
                                const juce::AudioBuffer<float>& input,
                                int delay,
                                int first,
                                int last)
{
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = first; i < last; ++i)
            if (torva::bitsOf (output.getSample (c, i)) != torva::bitsOf (input.getSample (c, i - delay)))
                return i;

    return -1;
}

/** The first sample from first on where a and b differ (by more than tolerance), or -1
    when none does.
*/
int firstDifference (const juce::AudioBuffer<float>& a,
                     const juce::AudioBuffer<float>& b,
                     int first,
                     float tolerance = 0.0f)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = first; i < a.getNumSamples(); ++i)
            if (tolerance == 0.0f ? torva::bitsOf (a.getSample (c, i)) != torva::bitsOf (b.getSample (c, i))
                                  : !(std::abs (a.getSample (c, i) - b.getSample (c, i)) <= tolerance))
                return i;

    return -1;
}

const int fadeSamples = torva::crossfadeSamples (sampleRate);
} // namespace

TEST (Bypass, ImpulsesBeforeDuringAndAfterComeOutAtTheReportedLatency)
{
    // Processing, then bypassed, then processing again, with an impulse in each stretch
    // once its fade is over. While bypassed the output is the input delayed, bit for bit;
    // once back, it is what playing straight through gives, bit for bit.
    constexpr int length = 16384, bypassFrom = 4096, bypassTo = 8192;
    const int impulses[] = { 2000, 6000, 12000 };
    const auto bypassed = [] (int start) { return start >= bypassFrom && start < bypassTo; };

    juce::AudioBuffer<float> input (2, length);
    input.clear();

    for (const int position : impulses)
    {
        input.setSample (0, position, 0.5f);
        input.setSample (1, position, -0.5f);
    }

    for (const auto& settings : torva::test::everyPlaybackChoice())
    {
        SCOPED_TRACE (describe (settings));
        auto processor = preparedProcessor (settings, 64);
        const int latency = processor->getLatencySamples();
        EXPECT_EQ (latency, latencyOf (settings));

        const auto output = playWithBypass (*processor, input, 64, bypassed);
        EXPECT_EQ (processor->getLatencySamples(), latency) << "the bypass changed the latency";

        for (const int position : impulses)
            for (int channel = 0; channel < 2; ++channel)
            {
                // Before the impulse arrives the output is steady: the curve's value for
                // silence, or silence while bypassed.
                const float before = output.getSample (channel, position - 1);
                const auto away = [&] (int i) { return std::abs (output.getSample (channel, i) - before); };
                int peak = position;

                for (int i = position; i < position + 2 * latency + 64; ++i)
                    if (away (i) > away (peak))
                        peak = i;

                // While bypassed, exactly at the latency whatever the filters; processed
                // through low-latency filters, within a sample of it.
                const bool exact = bypassed (position)
                                   || filtersOf (settings) == OversamplingFilters::linearPhase
                                   || playbackOf (settings) == torva::settings::oversamplingOff;
                EXPECT_LE (std::abs (peak - position - latency), exact ? 0 : 1)
                    << "impulse at " << position << ", channel " << channel;
            }

        EXPECT_EQ (firstSampleNotDelayedInput (output, input, latency, bypassFrom + fadeSamples, bypassTo),
                   -1);

        auto straight = preparedProcessor (settings, 64);
        const auto straightThrough = playInBlocks (*straight, input, 64);
        // Back in full, the output is what playing straight through gives: bit for bit through
        // linear-phase filters, which forget; through low-latency ones, which started again
        // from silence, within what is left of that start (below -100 dB).
        const int backInFull = bypassTo + tailOf (settings) + fadeSamples;
        EXPECT_EQ (firstDifference (output,
                                    straightThrough,
                                    backInFull,
                                    filtersOf (settings) == OversamplingFilters::lowLatency ? 1.0e-5f : 0.0f),
                   -1);
    }
}

TEST (Bypass, SwitchingEitherWayDoesNotClick)
{
    // A 220 Hz tone of amplitude 0.5, into bypass and out of it at block boundaries, and
    // once out again while the fade into bypass is still under way, with the DC filter off
    // and on. No step between neighbouring samples is larger than the processed tone's or
    // the tone's own.
    constexpr int blockSize = 128, length = 40960;
    const std::vector<int> toggles{ 8192, 16384, 24576, 24576 + 128, 32768 };
    const auto bypassed = [&toggles] (int start)
    { return (std::upper_bound (toggles.begin(), toggles.end(), start) - toggles.begin()) % 2 == 1; };
    const auto input = torva::test::sine (2, length, sampleRate, 220.0, 0.5f);

    for (const float drive : { 0.2f, 1.0f })
        for (const auto& settings :
             { playbackAt (1), playbackAt (8), playbackAt (1).with (torva::settings::dcFilter, 1) })
        {
            SCOPED_TRACE (testing::Message() << "Drive " << drive << ", " << describe (settings));
            const auto prepared = [&]
            {
                auto processor = preparedProcessor (settings, blockSize);
                processor->getDriveParameter().setValue (drive);
                return processor;
            };

            // From 4096 on: past the filters' start from silence.
            auto straight = prepared();
            const float ownStep =
                std::max (torva::test::largestStep (playInBlocks (*straight, input, blockSize), 4096),
                          torva::test::largestStep (input, 0));

            auto processor = prepared();
            const float switchedStep =
                torva::test::largestStep (playWithBypass (*processor, input, blockSize, bypassed), 4096);

            std::cout << "[          ] Drive " << drive << ", " << describe (settings) << ": largest step "
                      << switchedStep / ownStep
                      << " times the larger of the processed tone's and the tone's\n";
            // With the DC filter, which starts again from silence, the tone's offset moves a
            // little while the filter settles again: within a hundredth.
            EXPECT_LE (switchedStep, (settings.isOn (torva::settings::dcFilter) ? 1.01f : 1.0f) * ownStep);
        }
}

TEST (Bypass, TheDcFilterStartsAgainFromSilenceWhenTheBypassEnds)
{
    // A tone with an offset at Drive 1, the DC filter on, bypassed for a while: bypassed, the
    // delayed input alone; back, the filter starts from silence, as every filter does, where
    // its output is the processed tone with its offset, which then falls away as it does
    // when playing starts; within twice the filter's tail the output is straight playing's.
    constexpr int blockSize = 64, bypassFrom = 8192, bypassTo = 16384;
    const int tail = torva::DcFilter::tailSamplesFor (sampleRate);
    const int length = bypassTo + 2 * tail + 4096;
    auto input = torva::test::sine (2, length, sampleRate, 220.0, 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            input.setSample (c, i, input.getSample (c, i) + 0.1f);

    const auto settings = playbackAt (1).with (torva::settings::dcFilter, 1);
    const auto prepared = [&]
    {
        auto processor = preparedProcessor (settings, blockSize);
        processor->getDriveParameter().setValue (1.0f);
        return processor;
    };

    auto straight = prepared();
    const auto straightThrough = playInBlocks (*straight, input, blockSize);
    auto processor = prepared();
    const auto output = playWithBypass (*processor,
                                        input,
                                        blockSize,
                                        [] (int start) { return start >= bypassFrom && start < bypassTo; });

    EXPECT_EQ (firstSampleNotDelayedInput (output, input, 0, bypassFrom + fadeSamples, bypassTo), -1);
    EXPECT_GT (std::abs (output.getSample (0, bypassTo + fadeSamples)
                         - straightThrough.getSample (0, bypassTo + fadeSamples)),
               0.01f)
        << "the filter started again";
    EXPECT_EQ (firstDifference (output, straightThrough, bypassTo + 2 * tail, 1.0e-5f), -1);
}

TEST (Bypass, ANewLatencyWhileBypassedCrossfadesToTheNewDelay)
{
    // The user picks another factor while the host bypasses Torva: the host hears of the
    // new latency, and the output moves to the input delayed by it, without a click.
    constexpr int blockSize = 128, length = 32768, firstChange = 8192, secondChange = 16384;
    const auto input = torva::test::sine (2, length, sampleRate, 220.0, 0.5f);
    auto processor = preparedProcessor (playbackAt (1), blockSize);

    const auto output = playWithBypass (*processor,
                                        input,
                                        blockSize,
                                        [&] (int start)
                                        {
                                            if (start == firstChange)
                                                chooseByUser (*processor, playbackAt (8));
                                            else if (start == secondChange)
                                                chooseByUser (*processor, playbackAt (2));

                                            return true;
                                        });

    EXPECT_EQ (processor->getLatencySamples(), latencyOf (playbackAt (2)));
    // The tone delayed by 0 and by 91 samples is nearly out of phase: the fade adds a
    // little slope of its own (at most pi / (2 fade) of the difference), never a click.
    EXPECT_LT (torva::test::largestStep (output, fadeSamples), 1.25f * torva::test::largestStep (input, 0));
    EXPECT_EQ (firstSampleNotDelayedInput (output, input, 0, fadeSamples, firstChange), -1);
    EXPECT_EQ (firstSampleNotDelayedInput (output,
                                           input,
                                           latencyOf (playbackAt (8)),
                                           firstChange + fadeSamples,
                                           secondChange),
               -1);
    EXPECT_EQ (firstSampleNotDelayedInput (output,
                                           input,
                                           latencyOf (playbackAt (2)),
                                           secondChange + fadeSamples,
                                           length),
               -1);
}

TEST (Bypass, TheTailIsHowLongTheFiltersRing)
{
    // Hosts that stop processing a silent track wait for the tail: once it is over, an
    // impulse has left no trace (linear phase: bit for bit; low latency: below -100 dB, the
    // filters' -120 dB lifted by the curve's gain for small signals). Wrappers turn the
    // seconds back into samples, VST 2's by truncating, so they must come out whole.
    for (const auto& settings : torva::test::everyPlaybackChoice())
    {
        const int factor = playbackOf (settings);
        const int tail = tailOf (settings);
        SCOPED_TRACE (testing::Message() << describe (settings) << ", tail " << tail);
        EXPECT_EQ (tail == 0, factor == torva::settings::oversamplingOff);
        EXPECT_GE (tail, latencyOf (settings));

        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            TorvaAudioProcessor processor;
            processor.setChoices (settings);
            processor.prepareToPlay (rate, 512);
            EXPECT_EQ (static_cast<int> (processor.getTailLengthSeconds() * rate), tail) << rate;
            EXPECT_EQ (juce::roundToInt (processor.getTailLengthSeconds() * rate), tail) << rate;
        }

        auto processor = preparedProcessor (settings, 64);
        juce::AudioBuffer<float> impulse (2, 4096);
        impulse.clear();
        impulse.setSample (0, 1000, 1.0f);
        impulse.setSample (1, 1000, -1.0f);
        const auto output = playInBlocks (*processor, impulse, 64);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 1000 + tail + 1; i < 4096; ++i)
            {
                const float left = output.getSample (channel, i), steady = output.getSample (channel, 4095);

                if (filtersOf (settings) == OversamplingFilters::lowLatency)
                    ASSERT_LE (std::abs (left - steady), 1.0e-5f)
                        << "channel " << channel << ", " << i - 1000 << " samples after the impulse";
                else
                    ASSERT_EQ (torva::bitsOf (left), torva::bitsOf (steady))
                        << "channel " << channel << ", " << i - 1000 << " samples after the impulse";
            }
    }
}
