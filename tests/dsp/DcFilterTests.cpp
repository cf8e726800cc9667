// The DC filter on its own: it takes an offset below -90 dBFS within a second and leaves
// 20 Hz and up within 0.1 dB at every common rate; its bits do not depend on the CPU's
// flush-to-zero modes and no subnormal comes out; a NaN or an infinity passes and is
// forgotten at once; switching it on or off while a tone plays does not click, and once
// it is off, every sample is the input's.

#include "DSP/FloatBits.h"
#include "DSP/SubnormalFlush.h"
#include "DcFilter/DcFilter.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
using torva::DcFilter;
using torva::test::Channels;

constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr double pi = 3.141592653589793;

/** The channels through a filter prepared at the rate, from silence, on (or switched as
    onAt says at the start of each block), in blocks of blockSize.
*/
Channels filtered (Channels channels, double rate, int blockSize, const std::function<bool (int)>& onAt)
{
    DcFilter filter;
    filter.prepare (rate, 256);
    filter.reset (onAt (0));

    for (int start = 0; start < static_cast<int> (channels[0].size()); start += blockSize)
    {
        const int count = std::min (blockSize, static_cast<int> (channels[0].size()) - start);
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data() + start);

        filter.process (pointers.data(), static_cast<int> (pointers.size()), count, onAt (start));
    }

    return channels;
}

Channels filtered (const Channels& channels, double rate)
{
    return filtered (channels, rate, 512, [] (int) { return true; });
}

/** The mean of samples [first, first + count). */
double meanOf (const std::vector<float>& samples, int first, int count)
{
    double sum = 0.0;

    for (int i = first; i < first + count; ++i)
        sum += samples[static_cast<size_t> (i)];

    return sum / count;
}

/** The amplitude of a frequency in samples [first, first + count), which hold whole periods. */
double amplitudeOf (const std::vector<float>& samples, double rate, double frequency, int first, int count)
{
    double re = 0.0, im = 0.0;

    for (int i = first; i < first + count; ++i)
    {
        const double phase = 2.0 * pi * frequency * i / rate;
        re += samples[static_cast<size_t> (i)] * std::cos (phase);
        im += samples[static_cast<size_t> (i)] * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / count;
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace

TEST (DcFilter, TakesAnOffsetBelowMinus90dBFSWithinASecondAndLeaves20HzAndUpWithin0_1dB)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const int second = static_cast<int> (rate);

        // A full-scale offset under a 100 Hz tone: over ten periods from one second on, the
        // mean is below -90 dBFS.
        auto offsetTone = torva::test::sine (second + second / 10, rate, 100.0, 0.5f);

        for (auto& sample : offsetTone)
            sample += 0.5f;

        const auto out = filtered (Channels{ offsetTone }, rate)[0];
        const double offset = std::abs (meanOf (out, second, second / 10));
        std::cout << "[          ] " << rate << " Hz: offset after 1 s " << decibels (offset) << " dBFS\n";
        EXPECT_LT (offset, std::pow (10.0, -90.0 / 20.0));

        // Once the start has rung out, each tone keeps its level within 0.1 dB (20 Hz within
        // 0.05 dB, 1 kHz and up within 0.01 dB).
        for (const double frequency : { 20.0, 40.0, 1000.0, 10000.0, 20000.0 })
        {
            const auto tone = torva::test::sine (2 * second, rate, frequency, 0.5f);
            const auto through = filtered (Channels{ tone }, rate)[0];
            const double change = decibels (amplitudeOf (through, rate, frequency, second, second)
                                            / amplitudeOf (tone, rate, frequency, second, second));

            if (frequency == 20.0)
                std::cout << "[          ] " << rate << " Hz: 20 Hz changes by " << change << " dB\n";

            EXPECT_LT (std::abs (change), frequency < 1000.0 ? 0.05 : 0.01) << frequency << " Hz";
        }
    }
}

TEST (DcFilter, AddsNoLatencyAndRingsOutWithinItsTail)
{
    for (const double rate : rates)
    {
        const int tail = DcFilter::tailSamplesFor (rate);
        std::vector<float> impulse (static_cast<size_t> (tail + 1000), 0.0f);
        impulse[0] = 1.0f;
        const auto out = filtered (Channels{ impulse }, rate)[0];

        // The impulse itself comes out where it went in; what follows is below -120 dB of it
        // from the tail on, and not before.
        EXPECT_EQ (out[0], 1.0f) << rate;
        EXPECT_GE (std::abs (out[static_cast<size_t> (tail - 1)]), 1.0e-6f) << rate;

        for (size_t i = static_cast<size_t> (tail); i < out.size(); ++i)
            ASSERT_LT (std::abs (out[i]), 1.0e-6f) << rate << " Hz, sample " << i;

        EXPECT_LT (tail, static_cast<int> (rate / 2)) << rate;
    }
}

TEST (DcFilter, TheFlushToZeroModesChangeNoBitAndNoSubnormalComesOut)
{
    // Subnormal and tiny input, then silence, through which the state decays to zero.
    std::vector<float> quiet;

    for (const float value :
         { FLT_MIN, -FLT_MIN, FLT_MIN / 8.0f, -FLT_TRUE_MIN, 1.0e-30f, 3.0f * FLT_MIN, 1.0e-38f })
        quiet.insert (quiet.end(), 300, value);

    quiet.insert (quiet.end(), 300000, 0.0f);
    const Channels input{ quiet,
                          torva::test::sine (static_cast<int> (quiet.size()), 44100.0, 50.0, 1.0e-36f) };

    const auto plain = filtered (input, 44100.0);
    Channels flushed;
    {
        const torva::ScopedFlushToZero flushing;
        flushed = filtered (input, 44100.0);
    }

    EXPECT_EQ (torva::test::bitDifference (flushed, plain), "");

    for (const auto& channel : plain)
        for (const float sample : channel)
            ASSERT_TRUE (sample == 0.0f || std::abs (sample) >= FLT_MIN) << sample;

    EXPECT_EQ (torva::bitsOf (plain[0].back()), 0u) << "the state decays to +0";
}

TEST (DcFilter, NotANumberOrInfinityPassesAndIsForgottenAtOnce)
{
    // After a non-finite sample, the filter starts again from silence: what follows is what
    // a fresh filter makes of it.
    const auto tone = torva::test::sine (4000, 44100.0, 100.0, 0.5f);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        auto input = tone;
        input[1000] = bad;
        const auto out = filtered (Channels{ input }, 44100.0)[0];
        const auto fresh =
            filtered (Channels{ std::vector<float> (tone.begin() + 1001, tone.end()) }, 44100.0)[0];

        EXPECT_TRUE (std::isnan (bad) ? std::isnan (out[1000]) : out[1000] == bad) << out[1000];
        EXPECT_EQ (torva::test::bitDifference (out.data() + 1001, fresh), "") << bad;
    }
}

TEST (DcFilter, SwitchingWhileATonePlaysDoesNotClickAndOffIsTheInputAfterTheFade)
{
    // A low tone on an offset, switched on and off every 8192 samples in blocks of 128: the
    // largest step from one sample to the next stays near the tone's own (the offset comes
    // and goes in a fade, or slowly), and after each fade out every sample is the input's.
    constexpr int blockSize = 128, period = 8192, fade = 256;
    auto input = torva::test::sine (6 * period, 44100.0, 60.0, 0.4f);

    for (auto& sample : input)
        sample += 0.1f;

    const auto onAt = [] (int start) { return (start / period) % 2 == 1; };
    const auto out = filtered (Channels{ input }, 44100.0, blockSize, onAt)[0];

    const auto largestStep = [] (const std::vector<float>& samples)
    {
        float largest = 0.0f;

        for (size_t i = 1; i < samples.size(); ++i)
            largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));

        return largest;
    };

    EXPECT_LT (largestStep (out), 1.25f * largestStep (input));

    for (int start = 0; start < static_cast<int> (input.size()); start += period)
        if (!onAt (start))
            for (int i = start + (start == 0 ? 0 : fade); i < start + period; ++i)
                ASSERT_EQ (torva::bitsOf (out[static_cast<size_t> (i)]),
                           torva::bitsOf (input[static_cast<size_t> (i)]))
                    << "sample " << i;
}
