/*
 * Builds what processor tests share. It gives a processor with a mono or stereo bus layout and
 * applies settings the way a user picks them from the menu. It also makes multi-channel sine
 * buffers and compares two buffers bit for bit, reporting the first sample that differs.
 */
#include "ProcessorTestSupport.h"

#include "Signals.h"

#include <cstring>

namespace torva::test
{
std::unique_ptr<TorvaAudioProcessor> processorWithChannels (int channels)
{
    auto processor = std::make_unique<TorvaAudioProcessor>();
    // Any count other than 1 gets stereo, so 0 or 3 give a stereo layout rather than a refused
    // one.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // EXPECT_TRUE records a failure but lets the test go on, and the processor is returned either
    // way.
    EXPECT_TRUE (processor->setBusesLayout (layout));
    return processor;
}

void chooseByUser (TorvaAudioProcessor& processor, const SettingsValues& values)
{
    // Settings not in the menu are skipped, and the rest are set in the order of settings::all.
    for (const auto* setting : settings::all)
        if (setting->inMenu)
            processor.setChoiceByUser (*setting, values.valueOf (*setting));
}

juce::AudioBuffer<float>
sine (int channels, int numSamples, double sampleRate, double frequency, float amplitude)
{
    return onEveryChannel<juce::AudioBuffer<float>> (sine (numSamples, sampleRate, frequency, amplitude),
                                                     channels);
}

testing::AssertionResult sameBits (const juce::AudioBuffer<float>& expected,
                                   const juce::AudioBuffer<float>& actual)
{
    if (expected.getNumChannels() != actual.getNumChannels()
        || expected.getNumSamples() != actual.getNumSamples())
        return testing::AssertionFailure()
               << "shape " << actual.getNumChannels() << " x " << actual.getNumSamples() << ", expected "
               << expected.getNumChannels() << " x " << expected.getNumSamples();

    // Comparing bytes with memcmp separates values that == would not. For example, 0.0f and -0.0f
    // differ here, while a NaN matches a NaN with the same bits.
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (std::memcmp (expected.getReadPointer (c, i), actual.getReadPointer (c, i), sizeof (float))
                != 0)
                return testing::AssertionFailure()
                       << "channel " << c << ", sample " << i << ": " << actual.getSample (c, i)
                       << ", expected " << expected.getSample (c, i);

    return testing::AssertionSuccess();
}
} // namespace torva::test
