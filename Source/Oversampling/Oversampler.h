#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

/** One oversampling factor's filters: upsampling, and after shaping, filtering back
    down, for up to a fixed number of channels and samples per call.

    The filters are JUCE's linear-phase half-band FIR stages, every one designed to stop
    110 dB, so an impulse keeps its shape and its timing at every frequency. The stages'
    delay is made a whole number of input samples by delaying the upsampled signal a
    few samples more (the shaper in between is memoryless, so where that delay sits
    does not matter): the round trip then takes exactly getLatencySamples().

    Everything is allocated by the constructor; reset, upsample and downsample allocate
    nothing, lock nothing and may run on the audio thread.
*/
class Oversampler final
{
public:
    /** factor is 2, 4, 8 or 16; upsample and downsample take up to maximumSamples
        samples of each of up to numChannels channels.
    */
    Oversampler (int factor, int numChannels, int maximumSamples);
    ~Oversampler();

    int getFactor() const noexcept { return factor; }

    /** The round trip's delay in input samples. */
    int getLatencySamples() const noexcept { return latency; }

    /** The round trip's delay at a factor, without building the filters' buffers:
        0 for 1, and for 2, 4, 8 or 16 what getLatencySamples() gives.
    */
    static int latencyFor (int factor);

    /** The longest delay of any factor on offer (OversamplingSettings::factors). */
    static int largestLatency();

    /** How long the round trip rings after its input falls silent: the number of samples
        from the last one that was not silent to the last that its impulse response reaches
        (the latency included); 0 for 1. Likewise, filters that start from silence give
        outputs with nothing of that silence in them from this many samples on.
    */
    static int tailSamplesFor (int factor);

    /** Forgets all past input: the filters start again from silence. */
    void reset() noexcept;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oversampler)
};
