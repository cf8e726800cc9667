#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** The processor and its buffers in tests that link the plug-in's code. */
namespace torva::test
{
/** A processor laid out as a host lays it out: one input and one output bus of this many
    channels (1 or 2). Fails the test if the layout is refused.
*/
std::unique_ptr<TorvaAudioProcessor> processorWithChannels (int channels);

/** Every setting of the menu set as in the values, one after another, as the user picks
    them from the menu (SettingsControl::setChoiceByUser).
*/
void chooseByUser (TorvaAudioProcessor& processor, const SettingsValues& values);

/** The same sine (see Signals.h) on every channel. */
juce::AudioBuffer<float>
sine (int channels, int numSamples, double sampleRate, double frequency, float amplitude);

/** True when both have the same shape and every sample has the same bits. */
testing::AssertionResult sameBits (const juce::AudioBuffer<float>& expected,
                                   const juce::AudioBuffer<float>& actual);
} // namespace torva::test
