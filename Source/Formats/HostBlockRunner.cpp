/*
 * Builds the shared processor for a plug-in format and feeds it a host's block. copyInput moves
 * the host's input into its output buffers. shape then runs those buffers through processBlock in
 * pieces no longer than prepare allowed. The header's run() calls copyInput once and shape once
 * for each stretch between the host's changes.
 */
#include "Formats/HostBlockRunner.h"

#include "PluginProcessor.h"

#include <cstring>

std::unique_ptr<TorvaAudioProcessor>
HostBlockRunner::createProcessor (int numChannels, juce::AudioProcessor::WrapperType wrapper)
{
    // The constructor takes this type up. It is then set back so that processors made later do not
    // inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<TorvaAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channels);
    buses.outputBuses.add (channels);
    processor->setBusesLayout (buses);
    return processor;
}

HostBlockRunner::HostBlockRunner (juce::AudioProcessor& processorToRun, int channels)
    : processor (processorToRun)
    , numChannels (channels)
{
}

void HostBlockRunner::prepare (double sampleRate, std::uint32_t hostMaximumBlock)
{
    // Example: a host announcing 2^31 frames gets pieces of 4096, one announcing 512 gets 512, and
    // 0 falls back to 4096.
    pieceLength = hostMaximumBlock == 0 ? largestPiece : std::min (hostMaximumBlock, largestPiece);
    const auto blockSize = static_cast<int> (pieceLength);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void HostBlockRunner::copyInput (const float* const* inputs,
                                 float* const* outputs,
                                 std::uint32_t numFrames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* source = inputs != nullptr ? inputs[channel] : nullptr;

        // An in-place host passes the same pointer and needs no copy; memmove also copes with
        // buffers that partly overlap.
        if (source == nullptr)
            std::fill_n (outputs[channel], numFrames, 0.0f);
        else if (source != outputs[channel])
            std::memmove (outputs[channel], source, numFrames * sizeof (float));
    }
}

void HostBlockRunner::shape (float* const* outputs, std::uint32_t start, std::uint32_t length) noexcept
{
    for (std::uint32_t offset = 0; offset < length; offset += pieceLength)
    {
        // Example: 10000 frames with pieces of 4096 go as 4096, 4096 and 1808, each piece
        // referring to the host's memory at start plus offset.
        const auto frames = std::min (pieceLength, length - offset);
        piece.setDataToReferTo (outputs,
                                numChannels,
                                static_cast<int> (start + offset),
                                static_cast<int> (frames));

        processor.processBlock (piece, noMidi);
    }
}
