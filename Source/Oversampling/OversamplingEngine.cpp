/*
 * Runs the curve at one of four oversampling factors or at the host's rate, and hands over between
 * factors with a warm-up and a crossfade. process splits each block into chunks and sends each
 * chunk either to shapeAt, for the factor in use, or to processSwitching while target differs from
 * current. beginSwitch resets the target's filters and sets the warm-up and fade lengths.
 * processSwitching counts through them with switchPosition and then makes target current.
 */
#include "Oversampling/OversamplingEngine.h"

#include "DSP/Crossfade.h"
#include "DSP/DriveShaper.h"

#include <algorithm>

OversamplingEngine::OversamplingEngine()
    : incoming (maximumChannels, blockCapacity)
{
    // Index 0 to 3 gives 2 << index, that is 2, 4, 8 and 16, so oversamplerFor finds no filters
    // for 1 or for any other value.
    for (size_t index = 0; index < oversamplers.size(); ++index)
        oversamplers[index] = std::make_unique<Oversampler> (2 << index, maximumChannels, blockCapacity);
}

OversamplingEngine::~OversamplingEngine() = default;

void OversamplingEngine::setFadeSamples (int samples) noexcept
{
    // Values below 1 become 1. The length is read only by beginSwitch, so a new one applies to the
    // next switch, not to one under way.
    fadeSamples.store (std::max (samples, 1), std::memory_order_relaxed);
}

Oversampler* OversamplingEngine::oversamplerFor (int factor) noexcept
{
    for (auto& oversampler : oversamplers)
        if (oversampler->getFactor() == factor)
            return oversampler.get();

    return nullptr;
}

void OversamplingEngine::reset (int factor) noexcept
{
    for (auto& oversampler : oversamplers)
        oversampler->reset();

    // Unknown factors fall back to 1, and setting current and target together ends any switch
    // under way.
    current = target = oversamplerFor (factor) != nullptr ? factor : 1;
    switchPosition = 0;
}

void OversamplingEngine::process (float* const* channels,
                                  int numChannels,
                                  int numSamples,
                                  int wantedFactor,
                                  const std::atomic<float>& drive,
                                  float gain) noexcept
{
    jassert (numChannels <= maximumChannels);
    numChannels = std::min (numChannels, maximumChannels);

    if (oversamplerFor (wantedFactor) == nullptr)
        wantedFactor = 1;

    // This is checked only at the start of a block and only when no switch is running, so a factor
    // asked for mid-switch starts its own switch on a later call.
    if (!isSwitching() && wantedFactor != current)
        beginSwitch (wantedFactor);

    for (int offset = 0; offset < numSamples;)
    {
        // For example, 1200 samples go as chunks of 512, 512 and 176. A switch can end between
        // chunks, and the rest of the block then runs at the new factor.
        const int count = std::min (numSamples - offset, blockCapacity);

        for (int channel = 0; channel < numChannels; ++channel)
            chunkPointers[static_cast<size_t> (channel)] = channels[channel] + offset;

        if (isSwitching())
            processSwitching (chunkPointers.data(), numChannels, count, drive, gain);
        else
            shapeAt (current, chunkPointers.data(), numChannels, count, drive, gain);

        offset += count;
    }
}

void OversamplingEngine::shapeAt (int factor,
                                  float* const* channels,
                                  int numChannels,
                                  int count,
                                  const std::atomic<float>& drive,
                                  float gain) noexcept
{
    auto* oversampler = oversamplerFor (factor);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // No filters means factor 1, so the channel is shaped at the host's rate.
        if (oversampler == nullptr)
        {
            torva::shape (channels[channel], count, drive, gain);
            continue;
        }

        // The count × factor samples returned are shaped in place and must be downsampled for the
        // same channel before that channel is upsampled again.
        auto* upsampled = oversampler->upsample (channel, channels[channel], count);
        torva::shape (upsampled, count * factor, drive, gain);
        oversampler->downsample (channel, channels[channel], count);
    }
}

void OversamplingEngine::beginSwitch (int factor) noexcept
{
    target = factor;
    switchPosition = 0;
    // The fade length is fixed here for the whole switch.
    fade = getFadeSamples();

    // The new filters start from silence; their output holds nothing of that silence
    // once a whole impulse response's worth of signal has gone through.
    if (auto* oversampler = oversamplerFor (factor))
        oversampler->reset();

    // For factor 1 the tail is 0, so the crossfade starts at once.
    warmUp = Oversampler::tailSamplesFor (factor);
}

void OversamplingEngine::processSwitching (
    float* const* channels, int numChannels, int count, const std::atomic<float>& drive, float gain) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        // The new factor needs the unshaped input, so it is copied before shapeAt below overwrites
        // channels in place.
        incoming.copyFrom (channel, 0, channels[channel], count);
        incomingPointers[static_cast<size_t> (channel)] = incoming.getWritePointer (channel);
    }

    shapeAt (current, channels, numChannels, count, drive, gain);
    shapeAt (target, incomingPointers.data(), numChannels, count, drive, gain);

    for (int i = 0; i < count; ++i)
    {
        // intoFade counts samples since the warm-up ended, carried across chunks by
        // switchPosition. With warmUp 100, sample 130 of the switch is 30 into the fade, and
        // earlier samples keep the old output.
        const int intoFade = switchPosition + i - warmUp;

        if (intoFade < 0)
            continue;

        const float newGain = torva::raisedCosine (intoFade + 1, fade + 1);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& out = channels[channel][i];
            // This is (1 − newGain) × old + newGain × new, written with one multiply per sample.
            out = out + newGain * (incomingPointers[static_cast<size_t> (channel)][i] - out);
        }
    }

    switchPosition += count;

    // A switch ends only at a chunk's end, once warmUp + fade samples have passed. With warmUp 100
    // and fade 256, it ends after the first 512-sample chunk. The target's filters have run all
    // along, so they carry on without a break.
    if (switchPosition >= warmUp + fade)
        current = target;
}
