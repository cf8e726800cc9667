// Oversampling inside the processor, driven as a host drives it: the latency it reports
// is the delay it has, the aliasing falls, blocks of any length give the same bits,
// and switching factors while audio plays neither clicks nor leaves a trace once done.
// The host's bypass keeps to the same latency, without a click either.

#include "AliasMeter.h"
#include "DSP/Crossfade.h"
#include "DSP/DriveShaper.h"
#include "DSP/FloatBits.h"
#include "Measures.h"
#include "Oversampling/Oversampler.h"
#include "Parameters/DriveParameter.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;

OversamplingSettings playbackAt (int factor, int rendering = OversamplingSettings::sameAsPlayback)
{
    OversamplingSettings settings;
    settings.playback = factor;
    settings.rendering = rendering;
    return settings;
}

std::unique_ptr<TorvaAudioProcessor>
preparedProcessor (OversamplingSettings settings, int blockSize, bool offline = false, int channels = 2)
{
    auto processor = torva::test::processorWithChannels (channels);
    processor->setOversampling (settings);
    processor->setNonRealtime (offline);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** The input in blocks of blockSize (the last one shorter), in place, as a host plays
    it; beforeBlock runs before every block with the block's first sample.
*/
juce::AudioBuffer<float> playInBlocks (TorvaAudioProcessor& processor,
                                       const juce::AudioBuffer<float>& input,
                                       int blockSize,
                                       const std::function<void (int)>& beforeBlock = {})
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);

        const int count = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(),
                                        output.getNumChannels(),
                                        start,
                                        count);
        processor.processBlock (block, midi);
    }

    return output;
}

juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (20261213);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.4f - 1.2f);

    return buffer;
}

const int everyFactor[] = { 1, 2, 4, 8, 16 };
} // namespace

TEST (Oversampling, LatencyIsZeroOffAndGrowsWithTheFactor)
{
    EXPECT_EQ (Oversampler::latencyFor (1), 0);

    for (const int factor : OversamplingSettings::factors)
    {
        EXPECT_GT (Oversampler::latencyFor (factor), Oversampler::latencyFor (factor / 2)) << factor;
        EXPECT_EQ (Oversampler (factor, 1, 64).getLatencySamples(), Oversampler::latencyFor (factor))
            << factor;
        std::cout << "[          ] " << factor << "x: latency " << Oversampler::latencyFor (factor)
                  << " samples\n";
    }
}

TEST (Oversampling, TheReportedLatencyIsWhereAnImpulseComesOut)
{
    // Playback and offline renders alike, the factor coming from either setting. The
    // impulses come after the filters' start from silence has passed (twice the delay).
    const struct
    {
        OversamplingSettings settings;
        bool offline;
        int factor;
    } cases[] = {
        { playbackAt (1), false, 1 },   { playbackAt (2), false, 2 },   { playbackAt (4), false, 4 },
        { playbackAt (8), false, 8 },   { playbackAt (16), false, 16 }, { playbackAt (1, 16), true, 16 },
        { playbackAt (8, 2), true, 2 }, { playbackAt (4), true, 4 },    { playbackAt (1, 16), false, 1 },
    };

    for (const auto& c : cases)
        for (const int position : { 300, 701, 2047 })
        {
            SCOPED_TRACE (testing::Message()
                          << c.factor << "x, offline " << c.offline << ", impulse at " << position);
            auto processor = preparedProcessor (c.settings, 64, c.offline);
            const int latency = processor->getLatencySamples();
            EXPECT_EQ (latency, Oversampler::latencyFor (c.factor));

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

                EXPECT_EQ (peak, position + latency) << "channel " << channel;
                EXPECT_GT (away (peak), 0.1f);

                // Linear phase: the response is symmetric about the impulse.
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
    // to make harmonics far beyond the Nyquist frequency.
    const auto input = torva::test::sine (1, 44100, sampleRate, 5000.0, 0.5f);
    std::map<int, double> aliasDecibels;

    for (const int factor : everyFactor)
    {
        auto processor = preparedProcessor (playbackAt (factor), 512, false, 1);
        processor->getDriveParameter().setValue (1.0f);
        const auto output = playInBlocks (*processor, input, 512);
        const std::vector<float> samples (output.getReadPointer (0), output.getReadPointer (0) + 44100);
        aliasDecibels[factor] = AliasMeter::measure (samples, 4096, 32768, sampleRate, 5000.0).totalDecibels;
        std::cout << "[          ] " << factor << "x: aliasing " << aliasDecibels[factor] << " dB\n";
    }

    EXPECT_GT (aliasDecibels[1], -20.0) << "the meter must see the aliasing at the host's rate";

    for (const int factor : OversamplingSettings::factors)
        EXPECT_LT (aliasDecibels[factor], aliasDecibels[factor / 2] - 10.0) << factor << "x";

    EXPECT_LE (aliasDecibels[8], aliasDecibels[1] - 60.0);
}

TEST (Oversampling, BlocksOfAnyLengthGiveTheSameBits)
{
    // The filters carry their state from block to block and the engine works in chunks,
    // so where the host cuts the blocks must not matter; nor must the layout.
    const auto input = noise (2, 5000);

    for (const int factor : OversamplingSettings::factors)
    {
        auto reference = preparedProcessor (playbackAt (factor), 512);
        const auto expected = playInBlocks (*reference, input, 512);

        for (const int blockSize : { 1, 7, 64, 333, 513, 1024, 5000 })
        {
            auto processor = preparedProcessor (playbackAt (factor), std::min (blockSize, 512));
            EXPECT_TRUE (torva::test::sameBits (expected, playInBlocks (*processor, input, blockSize)))
                << factor << "x in blocks of " << blockSize;
        }

        juce::AudioBuffer<float> left (1, 5000);
        left.copyFrom (0, 0, input, 0, 0, 5000);
        auto mono = preparedProcessor (playbackAt (factor), 512, false, 1);
        const auto monoOutput = playInBlocks (*mono, left, 100);
        EXPECT_EQ (
            0,
            std::memcmp (monoOutput.getReadPointer (0), expected.getReadPointer (0), 5000 * sizeof (float)))
            << factor << "x mono";
    }
}

TEST (Oversampling, SwitchingWhilePlayingDoesNotClickAndOffIsExactAfterwards)
{
    // A low tone changes little from one sample to the next; a click would be a step far
    // above that. The factor changes every 40 blocks, up, down, to Off and back.
    const int blockSize = 128, blocksPerFactor = 40;
    const int sequence[] = { 2, 16, 1, 8, 4, 16, 2, 1, 16, 1 };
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
                              processor->setOversamplingByUser (playbackAt (sequence[segment - 1]));
                      });

    const float switchedStep = torva::test::largestStep (output, 0);
    std::cout << "[          ] largest step: " << switchedStep << " switching, " << steadyStep << " steady\n";
    EXPECT_LT (switchedStep, 1.25f * steadyStep);

    // Back at Off, once the last crossfade is over, every sample is the plain curve's.
    const int lastSegment = blockSize * blocksPerFactor * static_cast<int> (std::size (sequence));
    const float gain = torva::levelCompensation (DriveParameter::defaultValue);

    for (int c = 0; c < 2; ++c)
        for (int i = lastSegment + 2048; i < length; ++i)
            ASSERT_EQ (torva::bitsOf (output.getSample (c, i)),
                       torva::bitsOf (
                           torva::sigmoid (input.getSample (c, i), DriveParameter::defaultValue, 0.4f, gain)))
                << "channel " << c << ", sample " << i;
}

TEST (Oversampling, TheOfflineStateChoosesTheFactorAndPreparingReportsIt)
{
    auto processor = preparedProcessor (playbackAt (2, 16), 256);
    EXPECT_EQ (processor->getLatencySamples(), Oversampler::latencyFor (2));
    EXPECT_EQ (processor->getWantedOversamplingFactor(), 2);

    // The host switches to rendering: the audio follows at once, the latency with the
    // host's next prepare (JUCE's wrappers tell the processor just before preparing).
    processor->setNonRealtime (true);
    EXPECT_EQ (processor->getWantedOversamplingFactor(), 16);
    EXPECT_EQ (processor->getLatencyForCurrentSettings(), Oversampler::latencyFor (16));
    processor->prepareToPlay (sampleRate, 256);
    EXPECT_EQ (processor->getLatencySamples(), Oversampler::latencyFor (16));

    processor->setNonRealtime (false);
    processor->prepareToPlay (sampleRate, 256);
    EXPECT_EQ (processor->getLatencySamples(), Oversampler::latencyFor (2));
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

    processor->setOversamplingByUser (playbackAt (8));
    processor->setOversamplingByUser (playbackAt (8, 16)); // same playback factor: no latency change
    processor->setOversamplingByUser (playbackAt (1));

    EXPECT_EQ (host.latencies, (std::vector<int>{ Oversampler::latencyFor (8), 0 }));
    EXPECT_EQ (host.dirty, 3);
    processor->removeListener (&host);
}

TEST (Oversampling, SettingsNotOnOfferBecomeTheirDefaults)
{
    const struct
    {
        int playback, rendering;
        OversamplingSettings expected;
    } cases[] = {
        { 8, 16, playbackAt (8, 16) }, { 3, 4, playbackAt (1, 4) },   { 16, 1, playbackAt (16, 0) },
        { 0, 0, playbackAt (1, 0) },   { -8, 32, playbackAt (1, 0) }, { 1, 2, playbackAt (1, 2) },
    };

    for (const auto& c : cases)
    {
        TorvaAudioProcessor processor;
        processor.setOversampling (playbackAt (c.playback, c.rendering));
        EXPECT_EQ (processor.getOversampling(), c.expected) << c.playback << ", " << c.rendering;
    }
}

// ---------------------------------------------------------------------------
// The host's bypass (processBlockBypassed) keeps the track in time and does not click,
// whatever the oversampling; the tail tells hosts how long the filters ring.

namespace
{
/** As playInBlocks, with the blocks for which bypassedAt (their first sample) is true
    going to processBlockBypassed, as a host's bypass sends them.
*/
juce::AudioBuffer<float> playWithBypass (TorvaAudioProcessor& processor,
                                         const juce::AudioBuffer<float>& input,
                                         int blockSize,
                                         const std::function<bool (int)>& bypassedAt)
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int count = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(),
                                        output.getNumChannels(),
                                        start,
                                        count);

        if (bypassedAt (start))
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    return output;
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

/** The first sample from first on where a and b differ, or -1 when none does. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int first)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = first; i < a.getNumSamples(); ++i)
            if (torva::bitsOf (a.getSample (c, i)) != torva::bitsOf (b.getSample (c, i)))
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

    for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message() << settings.playback << "x");
        auto processor = preparedProcessor (settings, 64);
        const int latency = processor->getLatencySamples();
        EXPECT_EQ (latency, Oversampler::latencyFor (settings.playback));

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

                EXPECT_EQ (peak - position, latency) << "impulse at " << position << ", channel " << channel;
            }

        EXPECT_EQ (firstSampleNotDelayedInput (output, input, latency, bypassFrom + fadeSamples, bypassTo),
                   -1);

        auto straight = preparedProcessor (settings, 64);
        const auto straightThrough = playInBlocks (*straight, input, 64);
        const int backInFull = bypassTo + Oversampler::tailSamplesFor (settings.playback) + fadeSamples;
        EXPECT_EQ (firstDifference (output, straightThrough, backInFull), -1);
    }
}

TEST (Bypass, SwitchingEitherWayDoesNotClick)
{
    // A 220 Hz tone of amplitude 0.5, into bypass and out of it at block boundaries, and
    // once out again while the fade into bypass is still under way. No step between
    // neighbouring samples is larger than the processed tone's or the tone's own.
    constexpr int blockSize = 128, length = 40960;
    const std::vector<int> toggles{ 8192, 16384, 24576, 24576 + 128, 32768 };
    const auto bypassed = [&toggles] (int start)
    { return (std::upper_bound (toggles.begin(), toggles.end(), start) - toggles.begin()) % 2 == 1; };
    const auto input = torva::test::sine (2, length, sampleRate, 220.0, 0.5f);

    for (const float drive : { 0.2f, 1.0f })
        for (const int factor : { 1, 8 })
        {
            SCOPED_TRACE (testing::Message() << "Drive " << drive << ", " << factor << "x");
            const auto prepared = [&]
            {
                auto processor = preparedProcessor (playbackAt (factor), blockSize);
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

            std::cout << "[          ] Drive " << drive << ", " << factor << "x: largest step "
                      << switchedStep / ownStep
                      << " times the larger of the processed tone's and the tone's\n";
            EXPECT_LE (switchedStep, ownStep);
        }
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
                                                processor->setOversamplingByUser (playbackAt (8));
                                            else if (start == secondChange)
                                                processor->setOversamplingByUser (playbackAt (2));

                                            return true;
                                        });

    EXPECT_EQ (processor->getLatencySamples(), Oversampler::latencyFor (2));
    // The tone delayed by 0 and by 91 samples is nearly out of phase: the fade adds a
    // little slope of its own (at most pi / (2 fade) of the difference), never a click.
    EXPECT_LT (torva::test::largestStep (output, fadeSamples), 1.25f * torva::test::largestStep (input, 0));
    EXPECT_EQ (firstSampleNotDelayedInput (output, input, 0, fadeSamples, firstChange), -1);
    EXPECT_EQ (firstSampleNotDelayedInput (output,
                                           input,
                                           Oversampler::latencyFor (8),
                                           firstChange + fadeSamples,
                                           secondChange),
               -1);
    EXPECT_EQ (firstSampleNotDelayedInput (output,
                                           input,
                                           Oversampler::latencyFor (2),
                                           secondChange + fadeSamples,
                                           length),
               -1);
}

TEST (Bypass, TheTailIsHowLongTheFiltersRing)
{
    // Hosts that stop processing a silent track wait for the tail: once it is over, an
    // impulse has left no trace, bit for bit. Wrappers turn the seconds back into samples, VST 2's
    // by truncating, so they must come out whole.
    for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
    {
        const int factor = settings.playback;
        const int tail = Oversampler::tailSamplesFor (factor);
        SCOPED_TRACE (testing::Message() << factor << "x, tail " << tail);
        EXPECT_EQ (tail == 0, factor == OversamplingSettings::off);
        EXPECT_GE (tail, Oversampler::latencyFor (factor));

        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            TorvaAudioProcessor processor;
            processor.setOversampling (settings);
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
                ASSERT_EQ (torva::bitsOf (output.getSample (channel, i)),
                           torva::bitsOf (output.getSample (channel, 4095)))
                    << "channel " << channel << ", " << i - 1000 << " samples after the impulse";
    }
}
