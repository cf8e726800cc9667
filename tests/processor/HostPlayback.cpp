/*
 * Builds a processor prepared the way a host prepares it and plays a buffer through it in
 * fixed-size blocks, for the oversampling and bypass tests. playInBlocks is playWithBypass with a
 * predicate that always answers false, so both share one loop. The loop copies the input once and
 * processes that copy in place. Each block is a buffer that points into the copy's channel memory,
 * so each block's output lands where its input was.
 */
#include "HostPlayback.h"

#include "Chain/SignalChain.h"
#include "ProcessorTestSupport.h"

#include <algorithm>

namespace torva::test
{
int latencyOf (const SettingsValues& settings, bool offline)
{
    // Tests compare the processor's reported latency with the chain's own figure for the same
    // settings and offline flag.
    return SignalChain::latencyFor (settings, offline);
}

std::unique_ptr<TorvaAudioProcessor>
preparedProcessor (const SettingsValues& settings, int blockSize, bool offline, int channels)
{
    auto processor = processorWithChannels (channels);
    // Choices and the non-realtime flag go in before prepareToPlay, so preparing sees the final
    // settings and reports their latency.
    processor->setChoices (settings);
    processor->setNonRealtime (offline);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

juce::AudioBuffer<float> playInBlocks (TorvaAudioProcessor& processor,
                                       const juce::AudioBuffer<float>& input,
                                       int blockSize,
                                       const std::function<void (int)>& beforeBlock)
{
    return playWithBypass (processor,
                           input,
                           blockSize,
                           [&beforeBlock] (int start)
                           {
                               // beforeBlock defaults to an empty std::function, and calling an
                               // empty one throws, so it is checked first.
                               if (beforeBlock)
                                   beforeBlock (start);

                               return false;
                           });
}

juce::AudioBuffer<float> playWithBypass (TorvaAudioProcessor& processor,
                                         const juce::AudioBuffer<float>& input,
                                         int blockSize,
                                         const std::function<bool (int)>& bypassedAt)
{
    // The input stays untouched; only this copy is processed.
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The predicate is asked once per block, before the block is processed, with the block's
        // first sample.
        const bool bypassed = bypassedAt (start);
        // The last block may be shorter. For example, 5000 samples in blocks of 333 give 15 full
        // blocks ending at 4995, then a count of min (333, 5000 - 4995) = 5.
        const int count = std::min (blockSize, output.getNumSamples() - start);
        // This constructor refers to the output's existing channel memory from start onward
        // without allocating, so processing writes straight into output.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(),
                                        output.getNumChannels(),
                                        start,
                                        count);

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    return output;
}
} // namespace torva::test
