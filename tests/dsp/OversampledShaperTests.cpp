// Torva's own oversampling, driven as the processor and torva-render drive it: an impulse
// lands where the reported latency says and rings out within the reported tail; the output
// bits are the same however the host splits its blocks, whatever the CPU's flush-to-zero
// modes, on every instruction set and on every system (the committed hashes); the low-latency
// filters come back from NaN and infinity; and switching settings while a tone plays does not
// click.

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "DSP/TargetDispatch.h"
#include "FixedSignal.h"
#include "Oversampling/HalfbandKernels.h"
#include "Oversampling/OversampledShaper.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using torva::OversampledShaper;
using torva::OversamplingFilters;

struct Setting
{
    int factor;
    OversamplingFilters filters;
};

std::string nameOf (Setting setting)
{
    if (setting.factor == 1)
        return "Off";

    return std::to_string (setting.factor) + "x "
           + (setting.filters == OversamplingFilters::linearPhase ? "linear phase" : "low latency");
}

constexpr auto linearPhase = OversamplingFilters::linearPhase;
constexpr auto lowLatency = OversamplingFilters::lowLatency;

/** A test's name for the setting: LinearPhase2x, LowLatency32x... */
std::string testNameOf (const testing::TestParamInfo<Setting>& info)
{
    return (info.param.filters == linearPhase ? "LinearPhase" : "LowLatency")
           + std::to_string (info.param.factor) + "x";
}

const Setting everySetting[] = { { 2, linearPhase },  { 4, linearPhase },  { 8, linearPhase },
                                 { 16, linearPhase }, { 32, linearPhase }, { 2, lowLatency },
                                 { 4, lowLatency },   { 8, lowLatency },   { 16, lowLatency },
                                 { 32, lowLatency } };

using Channels = std::vector<std::vector<float>>;

/** The channels through the engine in place, in blocks of the given lengths (in turn, round
    again as needed), at a fixed Drive with its level compensation, as processBlock does.
*/
Channels play (OversampledShaper& engine,
               Setting setting,
               Channels channels,
               const std::vector<int>& blocks,
               float drive)
{
    const std::atomic<float> driveValue{ drive };
    const float gain = torva::levelCompensation (drive);
    const int length = static_cast<int> (channels[0].size());
    std::vector<float*> pointers (channels.size());
    size_t next = 0;

    for (int start = 0; start < length;)
    {
        const int count = std::min (blocks[next++ % blocks.size()], length - start);

        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;

        engine.process (pointers.data(),
                        static_cast<int> (channels.size()),
                        count,
                        setting.factor,
                        setting.filters,
                        driveValue,
                        gain);
        start += count;
    }

    return channels;
}

Channels
playFromSilence (Setting setting, const Channels& channels, const std::vector<int>& blocks, float drive)
{
    OversampledShaper engine;
    engine.reset (setting.factor, setting.filters);
    return play (engine, setting, channels, blocks, drive);
}

std::vector<float> noise (int length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> samples (static_cast<size_t> (length));

    for (auto& sample : samples)
        sample = uniform (random);

    return samples;
}

std::vector<float> sine (int length, double cyclesPerSample, float amplitude)
{
    std::vector<float> samples (static_cast<size_t> (length));

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude
                     * static_cast<float> (
                         std::sin (2.0 * 3.14159265358979323846 * cyclesPerSample * static_cast<double> (i)));

    return samples;
}

bool sameBits (const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return false;

        for (size_t i = 0; i < a[c].size(); ++i)
            if (torva::bitsOf (a[c][i]) != torva::bitsOf (b[c][i]))
                return false;
    }

    return true;
}

/** Noise, a burst of quiet noise, silence, and a decay into silence: a little of everything. */
Channels testSignal (int length)
{
    auto left = noise (length, 1.2f, 11), right = noise (length, 0.8f, 12);

    for (int i = length / 4; i < length / 2; ++i)
    {
        left[static_cast<size_t> (i)] *= 0x1p-40f;
        right[static_cast<size_t> (i)] = 0.0f;
    }

    for (int i = length / 2; i < length; ++i)
    {
        const float decay = std::exp (-0.02f * static_cast<float> (i - length / 2));
        left[static_cast<size_t> (i)] *= decay;
        right[static_cast<size_t> (i)] *= decay * decay;
    }

    return { left, right };
}
} // namespace

/** The tests that every setting must pass, one test of each per setting. */
class EverySetting : public testing::TestWithParam<Setting>
{
};

INSTANTIATE_TEST_SUITE_P (OversampledShaper, EverySetting, testing::ValuesIn (everySetting), testNameOf);

TEST_P (EverySetting, AnImpulseLandsAtTheReportedLatencyAndRingsOutWithinTheTail)
{
    // At Drive 0 the curve is nearly a straight line through 0 (the level compensation makes
    // its slope about 1), so the output is the filters' round trip.
    const auto setting = GetParam();
    const int latency = OversampledShaper::latencyFor (setting.factor, setting.filters);
    const int tail = OversampledShaper::tailSamplesFor (setting.factor, setting.filters);

    for (const int position : { 300, 701, 1203 })
    {
        SCOPED_TRACE (testing::Message() << "impulse at " << position);
        std::vector<float> impulse (2048, 0.0f);
        impulse[static_cast<size_t> (position)] = 0.25f;
        const auto output = playFromSilence (setting, { impulse }, { 64 }, 0.0f)[0];

        const auto peak = std::max_element (output.begin(),
                                            output.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); })
                          - output.begin();
        const float height = std::abs (output[static_cast<size_t> (peak)]);

        if (setting.filters == linearPhase)
        {
            EXPECT_EQ (peak, position + latency);

            // Linear phase: symmetric about the impulse.
            for (int k = 1; k <= latency; ++k)
                ASSERT_NEAR (output[static_cast<size_t> (peak - k)],
                             output[static_cast<size_t> (peak + k)],
                             1.0e-6f * height)
                    << k << " samples either side";
        }
        else
        {
            EXPECT_LE (std::abs (peak - (position + latency)), 1);
        }

        EXPECT_GT (height, 0.1f);

        for (size_t i = 0; i < output.size(); ++i)
            if (i < static_cast<size_t> (position) || i >= static_cast<size_t> (position + tail))
                ASSERT_LE (std::abs (output[i]), 1.0e-6f * height) << "sample " << i;
    }
}

TEST (OversampledShaper, LatencyAndTailAreNothingOffOrForFactorsNotOffered)
{
    for (const int factor : { 1, 0, 3, 64, -2 })
        for (const auto filters : { linearPhase, lowLatency })
        {
            EXPECT_EQ (OversampledShaper::latencyFor (factor, filters), 0);
            EXPECT_EQ (OversampledShaper::tailSamplesFor (factor, filters), 0);
        }

    for (const auto setting : everySetting)
    {
        const int latency = OversampledShaper::latencyFor (setting.factor, setting.filters);
        std::cout << "[          ] " << nameOf (setting) << ": latency " << latency << ", tail "
                  << OversampledShaper::tailSamplesFor (setting.factor, setting.filters) << " samples\n";
        EXPECT_LE (latency, setting.filters == linearPhase ? 100 : 7);
    }
}

TEST_P (EverySetting, HowTheHostSplitsItsBlocksChangesNoBit)
{
    // Longer than the engine's chunks, and split anywhere: single samples, a chunk and a
    // sample, lengths that straddle the chunks and the low-latency filters' rows of four.
    const auto input = testSignal (1500);
    const std::vector<int> splits[] = { { 1, 3, 7, 64 }, { 511, 1, 513 }, { 5, 700 } };
    const auto whole = playFromSilence (GetParam(), input, { 1500 }, 0.2f);

    for (const auto& blocks : splits)
        EXPECT_TRUE (sameBits (playFromSilence (GetParam(), input, blocks, 0.2f), whole))
            << "blocks of " << blocks.front() << " first";
}

TEST_P (EverySetting, OneChannelGivesTheBitsOfTheFirstOfTwo)
{
    const auto input = testSignal (1500);
    EXPECT_TRUE (sameBits (playFromSilence (GetParam(), { input[0] }, { 256 }, 1.0f),
                           { playFromSilence (GetParam(), input, { 256 }, 1.0f)[0] }));
}

#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
TEST_P (EverySetting, TheFlushToZeroModesChangeNoBitAndNoSubnormalComesOut)
{
    // Quiet noise, then silence: the filters' tails on the way down decay through the
    // subnormals. (At Drive 0, inputs below about 2^-50 come out of the curve as 0, so
    // the noise is louder than that; Drive 0 has no hump, so silence comes out as silence.)
    Channels input = { noise (2000, 0x1p-40f, 21), noise (2000, 0x1p-30f, 22) };

    for (auto& channel : input)
        std::fill (channel.begin() + 500, channel.end(), 0.0f);

    for (const float drive : { 0.0f, 0.2f })
    {
        SCOPED_TRACE (testing::Message() << "Drive " << drive);
        const auto plain = playFromSilence (GetParam(), input, { 500 }, drive);
        const torva::ScopedFlushToZero flushing; // as the plug-in sets it in processBlock
        const auto flushed = playFromSilence (GetParam(), input, { 500 }, drive);

        EXPECT_TRUE (sameBits (plain, flushed));

        for (const auto& channel : plain)
            for (const float sample : channel)
                ASSERT_TRUE (sample == 0.0f || std::abs (sample) >= FLT_MIN) << sample;
    }
}
#endif

TEST_P (EverySetting, NonFiniteInputIsForgottenAfterSilence)
{
    // Noise with NaN, infinities and the largest floats in it, silence, then a tone. The
    // low-latency filters start again after recoverySilence samples of silence, the linear-
    // phase ones have forgotten the past a tail later: from there on, the output is what a
    // fresh engine makes of the rest of the silence and the tone.
    constexpr int silence = 500, tone = 1000;
    auto before = noise (500, 1.0f, 5);
    const float extremes[] = { std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               FLT_MAX,
                               -FLT_MAX,
                               1.0e30f };

    for (size_t i = 0; i < std::size (extremes); ++i)
        before[100 + 37 * i] = extremes[i];

    const auto after = sine (tone, 440.0 / 44100.0, 0.5f);
    std::vector<float> whole (before);
    whole.insert (whole.end(), silence, 0.0f);
    whole.insert (whole.end(), after.begin(), after.end());

    std::vector<float> fresh (silence - OversampledShaper::recoverySilence, 0.0f);
    fresh.insert (fresh.end(), after.begin(), after.end());

    const auto setting = GetParam();
    {
        const auto recovered = playFromSilence (setting, { whole, whole }, { 128 }, 0.2f);
        const auto reference = playFromSilence (setting, { fresh, fresh }, { 128 }, 0.2f);
        const auto settled = static_cast<std::ptrdiff_t> (
            setting.filters == lowLatency
                ? 0
                : OversampledShaper::tailSamplesFor (setting.factor, setting.filters));

        for (size_t c = 0; c < 2; ++c)
            EXPECT_TRUE (
                std::equal (recovered[c].end() - static_cast<std::ptrdiff_t> (fresh.size()) + settled,
                            recovered[c].end(),
                            reference[c].begin() + settled,
                            [] (float a, float b) { return torva::bitsOf (a) == torva::bitsOf (b); }));
    }
}

TEST (OversampledShaper, SwitchingSettingsWhileATonePlaysDoesNotClick)
{
    // A 220 Hz sine at Drive 0.2, blocks of 128, the setting changed at sample 3072: the
    // largest step between neighbouring samples around the change is the tone's own at
    // either setting. (Crossfading two copies of the tone a few samples apart steepens it
    // by a few tenths of a per cent; cutting from one to the other would double the step.)
    constexpr int switchAt = 128 * 24, length = switchAt + 2048;
    const auto tone = sine (length, 220.0 / 44100.0, 0.5f);
    const Setting off{ 1, linearPhase };
    const std::pair<Setting, Setting> changes[] = {
        { off, { 2, linearPhase } },
        { off, { 32, lowLatency } },
        { { 2, linearPhase }, { 16, linearPhase } },
        { { 16, linearPhase }, off },
        { { 8, linearPhase }, { 8, lowLatency } },
        { { 8, lowLatency }, { 4, linearPhase } },
        { { 4, lowLatency }, off },
        { { 32, linearPhase }, { 2, lowLatency } },
    };

    const auto largestStep = [] (const std::vector<float>& samples, int first, int last)
    {
        float largest = 0.0f;

        for (int i = std::max (first, 1); i < last; ++i)
            largest =
                std::max (largest,
                          std::abs (samples[static_cast<size_t> (i)] - samples[static_cast<size_t> (i - 1)]));

        return largest;
    };

    const auto steadyAt = [&] (Setting setting)
    {
        std::vector<float> output = tone;
        float* channel = output.data();
        const std::atomic<float> drive{ 0.2f };
        const float gain = torva::levelCompensation (0.2f);

        if (setting.factor == 1)
            torva::shape (channel, length, drive, gain);
        else
            output = playFromSilence (setting, { tone }, { 128 }, 0.2f)[0];

        return largestStep (output, 1024, length);
    };

    for (const auto& [from, to] : changes)
    {
        SCOPED_TRACE (nameOf (from) + " to " + nameOf (to));
        OversampledShaper engine;
        engine.setFadeSamples (220);
        engine.reset (from.factor, from.filters);
        const std::atomic<float> drive{ 0.2f };
        const float gain = torva::levelCompensation (0.2f);
        std::vector<float> output = tone;

        for (int start = 0; start < length; start += 128)
        {
            const auto setting = start < switchAt ? from : to;
            float* block = output.data() + start;

            if (engine.isIdleAt (setting.factor))
                torva::shape (block, 128, drive, gain);
            else
                engine.process (&block, 1, 128, setting.factor, setting.filters, drive, gain);
        }

        EXPECT_FALSE (engine.isSwitching());
        EXPECT_EQ (engine.getCurrentFactor(), to.factor);
        EXPECT_LE (largestStep (output, switchAt - 1024, length),
                   1.01f * std::max (steadyAt (from), steadyAt (to)));
    }
}

namespace
{
/** The fixed signal of every class of float (every eighth sample of it, for time's sake, as
    this also runs under emulators), with silence after each sample that no filter can take
    (NaN, infinities, beyond 1e36) for the low-latency filters to come back for what follows.
*/
std::vector<float> oversamplingFixedSignal()
{
    const auto all = torva::test::fixedSignal();
    std::vector<float> signal;

    for (size_t i = 0; i < all.size(); i += 8)
    {
        signal.push_back (all[i]);

        if (!(std::abs (all[i]) <= 1.0e36f))
            signal.insert (signal.end(), OversampledShaper::recoverySilence + 8, 0.0f);
    }

    return signal;
}

/** The fixed signal in two channels (the second one reversed and negated) through a setting
    at Drive 0.2 in blocks of 512, then with Drive moving from 0 to 1 block by block in blocks
    of 64: the hash of every output bit.
*/
std::uint64_t oversampledHash (Setting setting)
{
    const auto left = oversamplingFixedSignal();
    std::vector<float> right (left.rbegin(), left.rend());

    for (auto& sample : right)
        sample = -sample;

    torva::test::Fnv1a64 hash;
    const auto add = [&hash] (const Channels& channels)
    {
        for (const auto& channel : channels)
            for (const float sample : channel)
                hash.add (sample);
    };

    OversampledShaper engine;
    engine.reset (setting.factor, setting.filters);
    add (play (engine, setting, { left, right }, { 512 }, 0.2f));
    engine.reset (setting.factor, setting.filters);

    for (int block = 0; block < 32; ++block)
    {
        const auto first = static_cast<std::ptrdiff_t> (64 * block);
        const Channels blockChannels = { { left.begin() + first, left.begin() + first + 64 },
                                         { right.begin() + first, right.begin() + first + 64 } };
        add (play (engine, setting, blockChannels, { 64 }, static_cast<float> (block) / 31.0f));
    }

    return hash.value();
}

/** Every vector instruction set this CPU runs, then the baseline where it is one of its own. */
std::vector<std::int64_t> everyInstructionSet()
{
    std::vector<std::int64_t> targets;

    for (auto remaining = torva::dispatch::vectorTargets(); remaining != 0; remaining &= remaining - 1)
        targets.push_back (remaining & -remaining);

    if (torva::dispatch::baselineTarget() != 0)
        targets.push_back (torva::dispatch::baselineTarget());

    return targets;
}

/** What the Linux x86-64 build gives, in the order of everySetting. */
constexpr std::uint64_t expectedHashes[] = { 0x2a58d4f1cb2571cdu, 0x604f4c6385c0c63au, 0xd1eb426b3a710ee5u,
                                             0x31f75379f9dc9ee2u, 0x1f1c2798b7e28a78u, 0x3066b7dac55876d8u,
                                             0x060ddaf38b97d440u, 0xe08944268eac3587u, 0xc204a2a2d9f947dbu,
                                             0x661fc4bf004d2e2fu };

class OversampledFixedSignal : public testing::TestWithParam<Setting>
{
};

INSTANTIATE_TEST_SUITE_P (EverySetting, OversampledFixedSignal, testing::ValuesIn (everySetting), testNameOf);
} // namespace

TEST_P (OversampledFixedSignal, GivesTheCommittedBitsOnEveryInstructionSet)
{
    const auto setting = GetParam();
    const auto index = static_cast<size_t> (
        std::find_if (std::begin (everySetting),
                      std::end (everySetting),
                      [&] (Setting s) { return s.factor == setting.factor && s.filters == setting.filters; })
        - std::begin (everySetting));

    for (const auto target : everyInstructionSet())
    {
        torva::dispatch::useTarget (target);
        const auto hash = oversampledHash (setting);
        const auto name = nameOf (setting) + " on " + hwy::TargetName (target);

        // Printed on success too, so that every platform's log shows the value it reached.
        std::cout << "[   hash   ] " << name << ": " << torva::test::hexText (hash) << std::endl;
        EXPECT_EQ (hash, expectedHashes[index])
            << name << " gives " << torva::test::hexText (hash) << ", the Linux x86-64 build "
            << torva::test::hexText (expectedHashes[index]);
    }

    torva::dispatch::useTarget (0);
}

/** The linear-phase kernels on half-bands of many lengths, longer ones than ours too, and a
    block length that no vector width divides (so that each instruction set splits it
    differently between whole groups of vectors and the rest): every instruction set gives the
    same bits, and they are the FIR's output within float rounding.
*/
TEST (HalfbandKernels, LinearPhaseStagesOfAnyLengthGiveTheSameBitsOnEveryInstructionSet)
{
    namespace halfband = torva::halfband;
    constexpr size_t count = 301;
    std::mt19937 random (19);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f), magnitude (0.001f, 0.1f);

    for (const size_t tapCount : { 1, 3, 7, 16, 17, 41, 49, 70 })
    {
        SCOPED_TRACE (std::to_string (tapCount) + " taps");
        const size_t history = 2 * tapCount - 1;
        std::vector<float> taps (tapCount), input (history + count + halfband::paddingSamples);
        std::vector<float> odd (tapCount + count + halfband::paddingSamples);

        for (auto& tap : taps)
            tap = random() % 2 == 0 ? magnitude (random) : -magnitude (random);

        for (auto* signal : { &input, &odd })
            for (auto& x : *signal)
                x = halfband::requantizingOffset
                    * std::round (sample (random) / halfband::requantizingOffset);

        const float* x = input.data() + history; // x[-history] to x[count - 1]
        const float* o = odd.data() + tapCount;
        std::vector<float> firstUp, firstDown;

        for (const auto target : everyInstructionSet())
        {
            SCOPED_TRACE (hwy::TargetName (target));
            torva::dispatch::useTarget (target);
            std::vector<float> up (2 * count + halfband::paddingSamples),
                down (count + halfband::paddingSamples);
            halfband::firUpsample (x, count, taps.data(), tapCount, up.data());
            halfband::firDownsample (x, o, count, taps.data(), tapCount, down.data());
            up.resize (2 * count);
            down.resize (count);

            if (firstUp.empty())
            {
                firstUp = up, firstDown = down;

                for (size_t n = 0; n < count; ++n)
                {
                    const auto k = static_cast<ptrdiff_t> (n) - static_cast<ptrdiff_t> (tapCount);
                    double sum = 0.0, scale = 0.0;

                    for (size_t i = 0; i < tapCount; ++i)
                    {
                        const auto j = static_cast<ptrdiff_t> (i);
                        sum +=
                            static_cast<double> (taps[i]) * (x[k - j] + static_cast<double> (x[k + 1 + j]));
                        scale += std::abs (taps[i]) * 2.0;
                    }

                    ASSERT_NEAR (up[2 * n], sum, 1e-6 * scale) << "even output " << n;
                    ASSERT_EQ (up[2 * n + 1], x[k + 1]) << "odd output " << n;
                    ASSERT_NEAR (down[n], sum + 0.5 * o[k], 1e-6 * (scale + 1.0)) << "output " << n;
                }
            }
            else
            {
                EXPECT_EQ (up, firstUp);
                EXPECT_EQ (down, firstDown);
            }
        }
    }

    torva::dispatch::useTarget (0);
}
