#include "OfflineRenderer.h"

#include "DriveParameter.h"
#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace
{
constexpr float stopbandDecibels = -110.0f;
}

OfflineRenderer::OfflineRenderer (int channels, double rate, int samplesPerBlock, int factor)
    : numChannels (channels)
    , sampleRate (rate)
    , blockSize (samplesPerBlock)
    , oversamplingFactor (factor)
    , processor (std::make_unique<TorvaAudioProcessor>())
{
    jassert (numChannels == 1 || numChannels == 2);
    jassert (blockSize > 0);
    jassert (juce::isPowerOfTwo (oversamplingFactor) && oversamplingFactor <= maximumOversamplingFactor);

    const auto channelSet =
        numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    [[maybe_unused]] const bool layoutAccepted = processor->setBusesLayout (layout);
    jassert (layoutAccepted);

    const double processingRate = sampleRate * oversamplingFactor;
    const int processingBlockSize = blockSize * oversamplingFactor;
    processor->setRateAndBufferSizeDetails (processingRate, processingBlockSize);
    processor->prepareToPlay (processingRate, processingBlockSize);

    block.setSize (numChannels, blockSize);

    if (oversamplingFactor == 1)
        return;

    // Linear-phase half-band FIR stages: a delayed impulse keeps its shape and position,
    // and the stereo image and the timing against other stems hold. The transition bands
    // are those of JUCE's best preset (the first stage passes up to 0.44 of the sample
    // rate), but every stage stops 110 dB instead of 45 to 90 dB: the preset's later
    // stages are what limits it at 16x, and the flatter passband that comes with the
    // deeper stopband keeps the level within 0.001 dB.
    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> (static_cast<size_t> (numChannels));

    for (int stage = 0; (1 << (stage + 1)) <= oversamplingFactor; ++stage)
    {
        const float transitionUp = stage == 0 ? 0.05f : 0.10f;
        const float transitionDown = stage == 0 ? 0.06f : 0.12f;
        oversampler->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                           transitionUp,
                                           stopbandDecibels,
                                           transitionDown,
                                           stopbandDecibels);
    }

    oversampler->initProcessing (static_cast<size_t> (blockSize));

    // The stages' delays add up to a whole number of upsampled samples, but not always
    // of input samples: a few upsampled samples more make it whole without touching the
    // linear phase (the shaper is memoryless, so the extra delay may come before it).
    const auto upsampledLatency =
        juce::roundToInt (static_cast<double> (oversampler->getLatencyInSamples()) * oversamplingFactor);
    latency = (upsampledLatency + oversamplingFactor - 1) / oversamplingFactor;
    alignmentDelay = latency * oversamplingFactor - upsampledLatency;

    delayHistory.setSize (numChannels, std::max (alignmentDelay, 1));
    delayHistory.clear();
    delayScratch.setSize (numChannels, processingBlockSize + alignmentDelay);
}

OfflineRenderer::~OfflineRenderer()
{
    processor->releaseResources();
}

bool OfflineRenderer::render (juce::int64 numSamples,
                              const DriveCurve& drive,
                              const ReadInput& read,
                              const WriteOutput& write,
                              const ReportProgress& progress)
{
    // With oversampling, a run of silence first lets the filters settle on what the
    // shaper makes of silence (a tiny constant), so the first samples carry no start-up
    // transient; then zeros after the input push its last samples through the filters.
    const juce::int64 preRoll = 2 * latency;
    const juce::int64 end = numSamples + latency;
    juce::int64 position = -preRoll; // of the block's first sample, in input samples
    juce::int64 written = 0;

    while (written < numSamples)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, end - position));
        block.clear();

        const auto inputStart = std::max<juce::int64> (position, 0);
        const auto inputEnd = std::min (position + count, numSamples);

        if (inputEnd > inputStart
            && !read (block,
                      static_cast<int> (inputStart - position),
                      static_cast<int> (inputEnd - inputStart)))
            return false;

        processBlock (count, drive.valueAt (static_cast<double> (inputStart) / sampleRate));

        // Sample i of this block is the output for input sample position + i - latency.
        const auto outputStart = std::max<juce::int64> (position - latency, 0);
        const auto outputEnd = std::min (position + count - latency, numSamples);

        if (outputEnd > outputStart)
        {
            if (!write (block,
                        static_cast<int> (outputStart - (position - latency)),
                        static_cast<int> (outputEnd - outputStart)))
                return false;

            written += outputEnd - outputStart;

            if (progress)
                progress (written);
        }

        position += count;
    }

    return true;
}

void OfflineRenderer::processBlock (int numSamples, float drive)
{
    // As a host does: the parameter first, then the block, in place.
    processor->getDriveParameter().setValue (drive);

    juce::AudioBuffer<float> hostBlock (block.getArrayOfWritePointers(), numChannels, numSamples);

    if (oversampler == nullptr)
    {
        processor->processBlock (hostBlock, midi);
        return;
    }

    juce::dsp::AudioBlock<float> original (hostBlock);
    auto upsampled = oversampler->processSamplesUp (original);

    float* channels[2] = {};

    for (int channel = 0; channel < numChannels; ++channel)
        channels[channel] = upsampled.getChannelPointer (static_cast<size_t> (channel));

    const auto upsampledCount = static_cast<int> (upsampled.getNumSamples());
    delayUpsampled (channels, upsampledCount);

    juce::AudioBuffer<float> upsampledBlock (channels, numChannels, upsampledCount);
    processor->processBlock (upsampledBlock, midi);

    oversampler->processSamplesDown (original);
}

void OfflineRenderer::delayUpsampled (float* const* channels, int numSamples) noexcept
{
    if (alignmentDelay == 0)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* scratch = delayScratch.getWritePointer (channel);
        auto* history = delayHistory.getWritePointer (channel);

        std::copy_n (history, alignmentDelay, scratch);
        std::copy_n (channels[channel], numSamples, scratch + alignmentDelay);
        std::copy_n (scratch, numSamples, channels[channel]);
        std::copy_n (scratch + numSamples, alignmentDelay, history);
    }
}
