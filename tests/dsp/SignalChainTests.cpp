// The signal chain as every caller plays it (the processor, torva-render, a caller without
// JUCE): with the settings at their defaults it gives the curve's committed bits, with the
// DC filter on its own committed bits, on every instruction set and on every system (the
// arm64 and Windows builds run this under qemu-user and Wine); and however the caller
// splits its blocks (a host's 512 samples, an audio worklet's 128, one at a time), the bits
// are the same.

#include "Chain/SignalChain.h"
#include "DSP/FloatBits.h"
#include "FixedSignal.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using torva::SettingsValues;
using torva::SignalChain;
namespace settings = torva::settings;

/** What the Linux x86-64 build gives for the fixed signal with the DC filter on. */
constexpr std::uint64_t expectedDcFilterHash = 0x774fae245d2a86feu;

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

/** The channels played through a fresh chain at 44.1 kHz in blocks of these lengths, in
    turn, at Drive 0.5.
*/
torva::test::Channels playedInBlocks (torva::test::Channels channels,
                                      const SettingsValues& values,
                                      const std::vector<int>& blockSizes)
{
    SignalChain chain;
    chain.prepare (44100.0);
    const std::atomic<float> drive{ 0.5f };
    const auto length = static_cast<int> (channels[0].size());

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int count =
            std::min (blockSizes[static_cast<size_t> (block) % blockSizes.size()], length - start);
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data() + start);

        chain.process (pointers.data(), static_cast<int> (pointers.size()), count, drive, values, {});
        start += count;
    }

    return channels;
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
    auto left = torva::test::noise (30000, 31), right = torva::test::noise (30000, 32);

    for (auto* channel : { &left, &right })
        for (auto& sample : *channel)
            sample = 0.5f * sample + 0.2f;

    for (const auto& values : { dcFilterOn, dcFilterOn.with (settings::oversampling, 4) })
    {
        const auto reference = playedInBlocks ({ left, right }, values, { 512 });

        for (const auto& blocks :
             std::vector<std::vector<int>>{ { 128 }, { 1 }, { 4096 }, { 1, 7, 300, 64, 2048 } })
            EXPECT_EQ (
                torva::test::bitDifference (playedInBlocks ({ left, right }, values, blocks), reference),
                "")
                << "first block of " << blocks[0]
                << (values.valueOf (settings::oversampling) > 1 ? ", 4x" : "");
    }
}
