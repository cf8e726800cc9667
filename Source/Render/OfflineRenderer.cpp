#include "Render/OfflineRenderer.h"

#include "Chain/SignalChain.h"
#include "PluginProcessor.h"

#include <algorithm>

OfflineRenderer::OfflineRenderer (int channels,
                                  double rate,
                                  int samplesPerBlock,
                                  const torva::SettingsValues& settings)
    : numChannels (channels)
    , sampleRate (rate)
    , blockSize (samplesPerBlock)
    , processor (std::make_unique<TorvaAudioProcessor>())
{
    jassert (numChannels == 1 || numChannels == 2);
    jassert (blockSize > 0);

    const auto channelSet =
        numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    [[maybe_unused]] const bool layoutAccepted = processor->setBusesLayout (layout);
    jassert (layoutAccepted);

    // As a host renders: every setting as given (Drive then follows the automation), offline,
    // where the factor for renders offers them all.
    processor->setSettings (settings);
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    latency = processor->getLatencySamples();
    preRoll = torva::SignalChain::warmUpFor (settings, true);

    block.setSize (numChannels, blockSize);
}

torva::SettingsValues OfflineRenderer::getSettings() const
{
    return processor->getSettings();
}

OfflineRenderer::~OfflineRenderer()
{
    processor->releaseResources();
}

bool OfflineRenderer::render (juce::int64 numSamples,
                              const DriveAutomation& drive,
                              const ReadInput& read,
                              const WriteOutput& write,
                              const ReportProgress& progress)
{
    // With oversampling, a run of silence first lets the filters settle on what the
    // shaper makes of silence (a tiny constant), so the first samples carry no start-up
    // transient; then zeros after the input push its last samples through the filters.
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
    processor->setNumber (torva::settings::drive, drive);

    juce::AudioBuffer<float> hostBlock (block.getArrayOfWritePointers(), numChannels, numSamples);
    processor->processBlock (hostBlock, midi);
}
