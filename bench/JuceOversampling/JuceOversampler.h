#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

/** What the benchmark measures Torva's own oversampling against: one factor's filters as
    the plug-in had them before, JUCE's dsp::Oversampling with linear-phase half-band FIR
    stages that each stop 110 dB, for up to a fixed number of channels and samples per call.

    The stages' delay is made a whole number of input samples by delaying the upsampled
    signal a few samples more (the shaper in between is memoryless, so where that delay
    sits does not matter): the round trip then takes exactly getLatencySamples().
    Everything is allocated by the constructor.
*/
class JuceOversampler final
{
public:
    /** factor is 2, 4, 8, 16 or 32; upsample and downsample take up to maximumSamples
        samples of each of up to numChannels channels.
    */
    JuceOversampler (int factor, int numChannels, int maximumSamples);
    ~JuceOversampler();

    int getFactor() const noexcept { return factor; }

    /** The round trip's delay in input samples. */
    int getLatencySamples() const noexcept { return latency; }

    /** Upsamples numSamples input samples of one channel and returns the
        numSamples × factor samples at the higher rate, to be shaped in place before
        downsample() is called for the same channel.
    */
    float* upsample (int channel, const float* input, int numSamples) noexcept;

    /** Filters the channel's shaped samples back down into numSamples output samples. */
    void downsample (int channel, float* output, int numSamples) noexcept;

private:
    struct Channel;

    const int factor;
    const int maximumSamples;
    int latency = 0;
    int alignmentDelay = 0; // in upsampled samples
    std::vector<std::unique_ptr<Channel>> channels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceOversampler)
};
