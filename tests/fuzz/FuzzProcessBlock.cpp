// Processing arbitrary samples at arbitrary Drive values, block sizes and layouts:
// nothing is written outside the block, every shaped sample is exactly the curve's
// value (subnormal inputs and Drive values counting as zeros, subnormal results
// leaving as +0; at infinite Drive NaN may replace +-inf where the bell underflows),
// and channels beyond the inputs come out silent. With oversampling on (in processors
// that keep their filters' state from one input to the next, switch factors and filters
// between inputs and are bypassed by the host now and then), the same holds but for the
// curve's values.
//
// Input: byte 0 = layout (bit 0: stereo), extra buffer channels (bits 1-2),
// oversampling (bits 3-5: 1 to 4 for 2x to 16x, 5 for 32x rendering offline, anything
// else off) and, with oversampling, the host's bypass (bit 6) and low-latency filters
// (bit 7), bytes 1-2 = block size (little-endian, modulo 8193; with oversampling, an odd
// byte 1 turns the DC filter on as well), bytes 3-6 = Drive's bits, then the samples'
// bits, repeated as needed to fill every channel.

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "FuzzCheck.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int guardSamples = 8;
constexpr std::uint32_t canaryBits = 0x7fa5a5a5u; // a NaN that the processor never writes

std::unique_ptr<TorvaAudioProcessor> makeProcessor (const juce::AudioChannelSet& set, bool prepared = false)
{
    auto processor = std::make_unique<TorvaAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);

    // Prepared for shorter blocks than most inputs bring: those go through in chunks.
    if (prepared)
        processor->prepareToPlay (48000.0, 64);

    return processor;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;

    static const auto mono = makeProcessor (juce::AudioChannelSet::mono());
    static const auto stereo = makeProcessor (juce::AudioChannelSet::stereo());
    static const auto monoOversampling = makeProcessor (juce::AudioChannelSet::mono(), true);
    static const auto stereoOversampling = makeProcessor (juce::AudioChannelSet::stereo(), true);

    const bool isStereo = (data[0] & 1) != 0;
    const int factorCode = (data[0] >> 3) & 7;
    const bool oversampled = factorCode >= 1 && factorCode <= 5;
    auto& processor =
        oversampled ? (isStereo ? *stereoOversampling : *monoOversampling) : (isStereo ? *stereo : *mono);

    if (oversampled)
    {
        // 32x only for renders.
        const bool offline = factorCode == 5;
        namespace settings = torva::settings;
        processor.setChoices (
            torva::SettingsValues{}
                .with (offline ? settings::renderOversampling : settings::oversampling, 1 << factorCode)
                .with (settings::filters, (data[0] & 0x80) != 0 ? 1 : 0)
                .with (settings::dcFilter, data[1] & 1));
        processor.setNonRealtime (offline);
    }

    const int layoutChannels = isStereo ? 2 : 1;
    const int bufferChannels = layoutChannels + ((data[0] >> 1) & 3);
    const int numSamples = (data[1] | (data[2] << 8)) % 8193;

    std::uint32_t driveBits;
    std::memcpy (&driveBits, data + 3, sizeof driveBits);
    const float drive = torva::floatFromBits (driveBits);
    processor.getDriveParameter().setValue (drive);

    const std::uint8_t* sampleBytes = data + 7;
    const std::size_t sampleCount = (size - 7) / 4;

    // Each channel its own allocation of exactly the block plus guards, so ASan sees a
    // write past the guards and the canaries show one into them.
    std::vector<std::vector<float>> storage;
    std::vector<float*> channels;
    std::vector<std::vector<float>> inputs;

    for (int c = 0; c < bufferChannels; ++c)
    {
        storage.emplace_back (static_cast<std::size_t> (numSamples + 2 * guardSamples),
                              torva::floatFromBits (canaryBits));
        channels.push_back (storage.back().data() + guardSamples);
        inputs.emplace_back (static_cast<std::size_t> (numSamples), 0.0f);

        for (int i = 0; i < numSamples && sampleCount > 0; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits,
                         sampleBytes + 4 * ((static_cast<std::size_t> (c * numSamples + i)) % sampleCount),
                         4);
            inputs.back()[static_cast<std::size_t> (i)] = torva::floatFromBits (bits);
        }

        std::copy (inputs.back().begin(), inputs.back().end(), channels.back());
    }

    juce::AudioBuffer<float> buffer (channels.data(), bufferChannels, numSamples);
    juce::MidiBuffer midi;

    if (oversampled && (data[0] & 0x40) != 0)
        processor.processBlockBypassed (buffer, midi);
    else
        processor.processBlock (buffer, midi);

    // The processor counts subnormal inputs and Drive values as zeros.
    float driveAsUsed = drive;
    torva::flushSubnormals (&driveAsUsed, 1);
    const float gain = torva::levelCompensation (driveAsUsed);

    for (int c = 0; c < bufferChannels; ++c)
    {
        const auto& channel = storage[static_cast<std::size_t> (c)];

        for (int g = 0; g < guardSamples; ++g)
        {
            TORVA_FUZZ_CHECK (torva::bitsOf (channel[static_cast<std::size_t> (g)]) == canaryBits,
                              "nothing written before the block");
            TORVA_FUZZ_CHECK (torva::bitsOf (channel[channel.size() - 1 - static_cast<std::size_t> (g)])
                                  == canaryBits,
                              "nothing written after the block");
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const float output = channels[static_cast<std::size_t> (c)][i];
            TORVA_FUZZ_CHECK (std::fpclassify (output) != FP_SUBNORMAL, "no subnormal output");

            if (c >= layoutChannels)
            {
                TORVA_FUZZ_CHECK (torva::bitsOf (output) == 0, "channels beyond the inputs are silent");
                continue;
            }

            if (oversampled)
                continue; // filtered: no longer the curve's value at this sample

            float expected = inputs[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)];
            torva::flushSubnormals (&expected, 1);
            expected = torva::sigmoid (expected, driveAsUsed, torva::humpWeight, gain);
            torva::flushSubnormals (&expected, 1);

            if (std::isnan (expected))
                TORVA_FUZZ_CHECK (std::isnan (output), "NaN where the curve gives NaN");
            else if (std::isinf (driveAsUsed) && std::isnan (output))
                continue; // flush-to-zero turns a bell below the double range into 0, and 0 * inf is NaN
            else if (expected == 0.0f)
                TORVA_FUZZ_CHECK (output == 0.0f,
                                  "every sample is the curve's value"); // a flushed zero may keep its sign
            else
                TORVA_FUZZ_CHECK (torva::bitsOf (output) == torva::bitsOf (expected),
                                  "every sample is the curve's value");
        }
    }

    return 0;
}
