// The signal chain as every caller plays it (the processor, torva-render, a caller without
// JUCE): with the settings at their defaults it gives the curve's committed bits, with the
// DC filter on its own committed bits, and so do tiny and subnormal signals, on every
// instruction set and on every system (the arm64, Windows and WebAssembly builds run this
// under qemu-user, Wine and node); however the caller splits its blocks (a host's 512
// samples, an audio worklet's 128, one at a time), the bits are the same; and Drive given
// for every sample (an audio worklet's AudioParam) plays as the atomic Drive does.

#include "Chain/SignalChain.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "FixedSignal.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace
{
using torva::SettingsValues;
using torva::SignalChain;
namespace settings = torva::settings;

/** What the Linux x86-64 build gives for the fixed signal with the DC filter on. */
constexpr std::uint64_t expectedDcFilterHash = 0x774fae245d2a86feu;

/** What the Linux x86-64 build gives for tinySignal() at Off, 2x and 8x (tinySignalHash). */
constexpr std::uint64_t expectedTinySignalHash = 0xec7c73b3b6ca886du;

const auto dcFilterOn = SettingsValues{}.with (settings::dcFilter, 1);

/** Blocks through a chain, as a caller with Drive in an atomic plays them. */
torva::test::ProcessBlock through (SignalChain& chain, const SettingsValues& values)
{
    return [&chain, values] (std::vector<float>& block, float drive)
    {
        const std::atomic<float> blockDrive{ drive };
        float* channel = block.data();
        chain.process (&channel, 1, static_cast<int> (block.size()), blockDrive, values, {});
    };
}

void expectHash (std::uint64_t hash, std::uint64_t expected, const std::string& name)
{
    // Printed on success too, so that every platform's log shows the value it reached.
    std::cout << "[   hash   ] " << name << ": " << torva::test::hexText (hash) << std::endl;
    EXPECT_EQ (hash, expected) << name << " gives " << torva::test::hexText (hash)
                               << ", the Linux x86-64 build " << torva::test::hexText (expected);
}

/** Plays count samples of the channels from start on: what a caller hands the chain. */
using PlayBlock = std::function<void (SignalChain& chain, float* const* channels, int start, int count)>;

/** The channels played through a fresh chain at 44.1 kHz in blocks of these lengths, in
    turn, by play.
*/
torva::test::Channels
playedInBlocks (torva::test::Channels channels, const std::vector<int>& blockSizes, const PlayBlock& play)
{
    SignalChain chain;
    chain.prepare (44100.0);
    const auto length = static_cast<int> (channels[0].size());

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int count =
            std::min (blockSizes[static_cast<size_t> (block) % blockSizes.size()], length - start);
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data() + start);

        play (chain, pointers.data(), start, count);
        start += count;
    }

    return channels;
}

/** The same with Drive 0.5 in an atomic, as the processor plays. */
torva::test::Channels playedInBlocks (torva::test::Channels channels,
                                      const SettingsValues& values,
                                      const std::vector<int>& blockSizes)
{
    return playedInBlocks (std::move (channels),
                           blockSizes,
                           [&values] (SignalChain& chain, float* const* pointers, int, int count)
                           {
                               const std::atomic<float> drive{ 0.5f };
                               chain.process (pointers, 2, count, drive, values, {});
                           });
}

/** Played with Drive for every sample from drives (as long as the channels). */
PlayBlock withDriveValues (const std::vector<float>& drives, const SettingsValues& values)
{
    return [&drives, values] (SignalChain& chain, float* const* pointers, int start, int count)
    { chain.process (pointers, 2, count, drives.data() + start, values, {}); };
}

/** Noise on an offset in two channels, the chain's usual test input. */
torva::test::Channels noiseOnAnOffset (int length)
{
    auto left = torva::test::noise (length, 31), right = torva::test::noise (length, 32);

    for (auto* channel : { &left, &right })
        for (auto& sample : *channel)
            sample = 0.5f * sample + 0.2f;

    return { left, right };
}

/** Tiny signals: noise at 1e-30 down to 1e-45 (whose samples are subnormal from about
    1e-38 on), subnormal bit patterns of both signs, and the smallest normal floats.
*/
std::vector<float> tinySignal()
{
    std::vector<float> signal;
    const auto noise = torva::test::noise (1500, 7);

    for (const float level : { 1e-30f, 1e-34f, 1e-37f, 1e-38f, 1e-39f, 1e-41f, 1e-43f, 1e-45f })
        for (const float sample : noise)
            signal.push_back (sample * level);

    std::uint32_t state = 36;

    for (int i = 0; i < 1500; ++i)
    {
        state = state * 1664525u + 1013904223u;
        signal.push_back (torva::floatFromBits (state & 0x807fffffu)); // sign and mantissa only
    }

    for (int i = 0; i < 1500; ++i)
        signal.push_back ((i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::min()
                          * (1.0f + noise[static_cast<size_t> (i)] * 0.5f));

    return signal;
}

/** tinySignal() through fresh chains with the DC filter on, in blocks of 128, at Off, 2x
    and 8x (linear phase, then low latency at 8x), each at Drive 0 (no hump, so that the
    output stays tiny) and 0.5, and with the DC filter off at 8x and Drive 0: the FNV-1a hash
    of every output bit.
*/
std::uint64_t tinySignalHash()
{
    const auto signal = tinySignal();
    torva::test::Fnv1a64 hash;
    const auto lowLatency = static_cast<int> (torva::OversamplingFilters::lowLatency);

    const std::vector<SettingsValues> settingsToPlay{
        dcFilterOn,
        dcFilterOn.with (settings::oversampling, 2),
        dcFilterOn.with (settings::oversampling, 8),
        dcFilterOn.with (settings::oversampling, 8).with (settings::filters, lowLatency),
        SettingsValues{}.with (settings::oversampling, 8),
    };

    for (const auto& values : settingsToPlay)
        for (const float drive : { 0.0f, 0.5f })
        {
            SignalChain chain;
            chain.prepare (48000.0);
            const std::atomic<float> driveValue{ drive };
            auto samples = signal;

            for (size_t start = 0; start < samples.size(); start += 128)
            {
                float* channel = samples.data() + start;
                chain.process (&channel,
                               1,
                               static_cast<int> (std::min<size_t> (128, samples.size() - start)),
                               driveValue,
                               values,
                               {});
            }

            for (const float sample : samples)
                hash.add (sample);
        }

    return hash.value();
}
} // namespace

TEST (SignalChain, AtItsDefaultsGivesTheCurvesCommittedBits)
{
    // Prepared or not, with the DC filter off, every sample is the curve's: the bits that the
    // plug-in has always given.
    SignalChain unprepared;
    expectHash (torva::test::fixedSignalHash (through (unprepared, {})),
                torva::test::expectedFixedSignalHash,
                "unprepared");

    SignalChain prepared;
    prepared.prepare (44100.0);
    expectHash (
        torva::test::fixedSignalHash (through (prepared, SettingsValues{}.with (settings::dcFilter, 0))),
        torva::test::expectedFixedSignalHash,
        "prepared, DC filter off");
}

TEST (SignalChain, TheDcFilterGivesTheCommittedBitsInMonoAndStereo)
{
    SignalChain mono;
    mono.prepare (44100.0);
    expectHash (torva::test::fixedSignalHash (through (mono, dcFilterOn)),
                expectedDcFilterHash,
                "DC filter, mono");

    // Both channels of a stereo chain give the mono bits.
    SignalChain stereo;
    stereo.prepare (44100.0);
    const auto inStereo = torva::test::fixedSignalHashInStereo (
        [&] (const torva::test::Channels& block, float drive)
        {
            auto channels = block;
            const std::atomic<float> blockDrive{ drive };
            float* pointers[] = { channels[0].data(), channels[1].data() };
            stereo.process (pointers, 2, static_cast<int> (channels[0].size()), blockDrive, dcFilterOn, {});
            return channels;
        });

    expectHash (inStereo.hash, expectedDcFilterHash, "DC filter, stereo");
    EXPECT_EQ (inStereo.blocksWithUnequalChannels, 0);
}

TEST (SignalChain, HowTheCallerSplitsItsBlocksChangesNoBit)
{
    // Noise on an offset, with the DC filter on, also oversampled: a host's blocks, an audio
    // worklet's, one sample at a time and uneven ones give the same bits.
    const auto input = noiseOnAnOffset (30000);

    for (const auto& values : { dcFilterOn, dcFilterOn.with (settings::oversampling, 4) })
    {
        const auto reference = playedInBlocks (input, values, { 512 });

        for (const auto& blocks :
             std::vector<std::vector<int>>{ { 128 }, { 1 }, { 4096 }, { 1, 7, 300, 64, 2048 } })
            EXPECT_EQ (torva::test::bitDifference (playedInBlocks (input, values, blocks), reference), "")
                << "first block of " << blocks[0]
                << (values.valueOf (settings::oversampling) > 1 ? ", 4x" : "");
    }
}

TEST (SignalChain, TinyAndSubnormalSignalsGiveTheCommittedBits)
{
    // Where the CPU's flush-to-zero mode plays (x86-64, arm64) and where it is missing
    // (WebAssembly), tiny and subnormal samples through the curve, the oversampling filters
    // and the DC filter give the same bits.
    const auto hash = tinySignalHash();
    expectHash (hash, expectedTinySignalHash, "tiny and subnormal signals");
}

TEST (SignalChain, DriveForEverySamplePlaysAsTheAtomicDriveSplitAtItsChanges)
{
    const auto input = noiseOnAnOffset (6000);
    const auto length = input[0].size();
    constexpr int quantum = 128;

    // a, and the nearest float above it with the same level compensation but another slope:
    // a block that moves from one to the other plays as the atomic path split there.
    const float a = 0.5f;
    float b = std::nextafter (a, 1.0f);

    while (torva::levelCompensation (b) != torva::levelCompensation (a)
           || torva::slopeOf (b) == torva::slopeOf (a))
        b = std::nextafter (b, 1.0f);

    ASSERT_LT (b, 0.5001f);

    // In each quantum: a for 50 samples, b for 30, a again for the rest.
    std::vector<float> moving (length), steady (length, a);

    for (size_t i = 0; i < length; ++i)
        moving[i] = i % quantum >= 50 && i % quantum < 80 ? b : a;

    const auto lowLatency = static_cast<int> (torva::OversamplingFilters::lowLatency);

    for (const auto& values :
         { dcFilterOn,
           dcFilterOn.with (settings::oversampling, 4),
           SettingsValues{}.with (settings::oversampling, 8).with (settings::filters, lowLatency) })
    {
        const auto atomicAt = [&values] (const std::vector<float>& drives)
        {
            return [&values, &drives] (SignalChain& chain, float* const* pointers, int start, int count)
            {
                const std::atomic<float> drive{ drives[static_cast<size_t> (start)] };
                chain.process (pointers, 2, count, drive, values, {});
            };
        };
        const auto name = "at " + std::to_string (values.valueOf (settings::oversampling)) + "x";

        EXPECT_EQ (
            torva::test::bitDifference (playedInBlocks (input, { quantum }, withDriveValues (steady, values)),
                                        playedInBlocks (input, { quantum }, atomicAt (steady))),
            "")
            << "one Drive for every sample, " << name;

        EXPECT_EQ (
            torva::test::bitDifference (playedInBlocks (input, { quantum }, withDriveValues (moving, values)),
                                        playedInBlocks (input, { 50, 30, quantum - 80 }, atomicAt (moving))),
            "")
            << "Drive moving within each quantum, " << name;
    }
}

TEST (SignalChain, DriveForEverySampleBendsTheCurveWithOneCompensationForTheBlock)
{
    // Drive sweeping across each block, at the host's rate: every sample is the curve at its
    // own Drive, with the level compensation of the block's first.
    auto input = noiseOnAnOffset (1024);
    std::vector<float> drives (input[0].size());

    for (size_t i = 0; i < drives.size(); ++i)
        drives[i] = static_cast<float> (i % 256) / 255.0f;

    const auto played = playedInBlocks (input, { 256 }, withDriveValues (drives, {}));

    for (size_t i = 0; i < drives.size(); ++i)
    {
        const float gain = torva::levelCompensation (drives[i - i % 256]);
        ASSERT_EQ (torva::bitsOf (played[0][i]),
                   torva::bitsOf (torva::sigmoid (input[0][i], drives[i], torva::humpWeight, gain)))
            << "sample " << i;
    }
}
