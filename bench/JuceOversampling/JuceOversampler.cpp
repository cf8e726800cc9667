#include "JuceOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <utility>

namespace
{
using Filters = juce::dsp::Oversampling<float>;

constexpr float stopbandDecibels = -110.0f;

/** Linear-phase half-band FIR stages, one for every doubling. The transition bands
    are those of JUCE's best preset (the first stage passes up to 0.44 of the sample
    rate), but every stage stops 110 dB instead of 45 to 90 dB: the preset's later
    stages are what limits it at 16x, and the flatter passband that comes with the
    deeper stopband keeps the level within 0.001 dB.
*/
std::unique_ptr<Filters> makeFilters (int factor)
{
    auto filters = std::make_unique<Filters> (1);

    for (int stage = 0; (1 << (stage + 1)) <= factor; ++stage)
    {
        const float transitionUp = stage == 0 ? 0.05f : 0.10f;
        const float transitionDown = stage == 0 ? 0.06f : 0.12f;
        filters->addOversamplingStage (Filters::filterHalfBandFIREquiripple,
                                       transitionUp,
                                       stopbandDecibels,
                                       transitionDown,
                                       stopbandDecibels);
    }

    return filters;
}

/** The stages' delay at the higher rate, and the few upsampled samples more that make
    it a whole number of input samples.
*/
std::pair<int, int> latencyAndAlignment (const Filters& filters, int factor)
{
    const auto upsampledLatency =
        juce::roundToInt (static_cast<double> (filters.getLatencyInSamples()) * factor);
    const int latency = (upsampledLatency + factor - 1) / factor;
    return { latency, latency * factor - upsampledLatency };
}
} // namespace

struct JuceOversampler::Channel
{
    std::unique_ptr<Filters> filters;
    std::vector<float> delayLine; // the alignment delay's last samples, oldest first at position
    size_t delayPosition = 0;
};

JuceOversampler::JuceOversampler (int oversamplingFactor, int numChannels, int maximumSamplesPerCall)
    : factor (oversamplingFactor)
    , maximumSamples (maximumSamplesPerCall)
{
    jassert (factor >= 2 && juce::isPowerOfTwo (factor));
    jassert (numChannels > 0 && maximumSamples > 0);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto state = std::make_unique<Channel>();
        state->filters = makeFilters (factor);
        state->filters->initProcessing (static_cast<size_t> (maximumSamples));

        std::tie (latency, alignmentDelay) = latencyAndAlignment (*state->filters, factor);
        state->delayLine.assign (static_cast<size_t> (alignmentDelay), 0.0f);
        channels.push_back (std::move (state));
    }
}

JuceOversampler::~JuceOversampler() = default;

float* JuceOversampler::upsample (int channel, const float* input, int numSamples) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, static_cast<int> (channels.size())));
    jassert (numSamples <= maximumSamples);

    auto& state = *channels[static_cast<size_t> (channel)];
    const juce::dsp::AudioBlock<const float> inputBlock (&input, 1, static_cast<size_t> (numSamples));
    auto upsampled = state.filters->processSamplesUp (inputBlock);
    auto* samples = upsampled.getChannelPointer (0);
    const auto count = upsampled.getNumSamples();

    if (!state.delayLine.empty())
    {
        auto& line = state.delayLine;
        auto position = state.delayPosition;

        for (size_t i = 0; i < count; ++i)
        {
            std::swap (samples[i], line[position]);
            position = position + 1 == line.size() ? 0 : position + 1;
        }

        state.delayPosition = position;
    }

    return samples;
}

void JuceOversampler::downsample (int channel, float* output, int numSamples) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, static_cast<int> (channels.size())));
    jassert (numSamples <= maximumSamples);

    juce::dsp::AudioBlock<float> outputBlock (&output, 1, static_cast<size_t> (numSamples));
    channels[static_cast<size_t> (channel)]->filters->processSamplesDown (outputBlock);
}
