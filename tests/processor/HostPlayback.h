#pragma once

#include "PluginProcessor.h"
#include "SettingsCases.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <string>

/** The processor at an oversampling setting, played in blocks as a host plays it: what the
    tests of oversampling and of the host's bypass through the processor share.
*/
namespace torva::test
{
/** The rate the processor plays at here. */
inline constexpr double sampleRate = 44100.0;

/** The latency for the settings, playing or rendering. */
int latencyOf (const SettingsValues& settings, bool offline = false);

std::unique_ptr<TorvaAudioProcessor>
preparedProcessor (const SettingsValues& settings, int blockSize, bool offline = false, int channels = 2);

/** The input in blocks of blockSize (the last one shorter), in place, as a host plays
    it; beforeBlock runs before every block with the block's first sample.
*/
juce::AudioBuffer<float> playInBlocks (TorvaAudioProcessor& processor,
                                       const juce::AudioBuffer<float>& input,
                                       int blockSize,
                                       const std::function<void (int)>& beforeBlock = {});

/** As playInBlocks, with the blocks for which bypassedAt (their first sample) is true
    going to processBlockBypassed, as a host's bypass sends them.
*/
juce::AudioBuffer<float> playWithBypass (TorvaAudioProcessor& processor,
                                         const juce::AudioBuffer<float>& input,
                                         int blockSize,
                                         const std::function<bool (int)>& bypassedAt);
} // namespace torva::test
