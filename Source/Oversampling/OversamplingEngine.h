#pragma once

#include "Oversampling/Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** Shapes blocks at any oversampling factor, and moves from one factor to another
    while audio plays without a click.

    The filters of every factor are built once, by the constructor; the audio thread
    then switches between them without allocating. Blocks of any length are processed
    in chunks of at most blockCapacity samples.

    A switch runs the old and the new factor side by side: the new one's filters first
    fill with the signal (its output is not used until they hold nothing but the
    signal), then a raised-cosine crossfade of getFadeSamples() hands over from the old
    output to the new. The factor a block asks for while a switch is under way is taken
    up once that switch is done.
*/
class OversamplingEngine final
{
public:
    static constexpr int maximumChannels = 2;
    static constexpr int blockCapacity = 512;

    OversamplingEngine();
    ~OversamplingEngine();

    /** The crossfade's length for a switch that starts from now on. */
    void setFadeSamples (int samples) noexcept;
    int getFadeSamples() const noexcept { return fadeSamples.load (std::memory_order_relaxed); }

    /** Forgets all past input and runs at factor from the next block on, without a
        crossfade. Audio thread only.
    */
    void reset (int factor) noexcept;

    bool isSwitching() const noexcept { return target != current; }

    /** True when the block needs none of this: no oversampling wanted, none running. */
    bool isIdleAt (int wantedFactor) const noexcept
    {
        return wantedFactor == 1 && current == 1 && target == 1;
    }

    /** Shapes numSamples samples of each channel in place at wantedFactor (1, 2, 4, 8
        or 16), starting a switch when it differs from the current factor. Drive is read
        afresh for every sample at the higher rate; gain is the block's level
        compensation. Allocates nothing. Audio thread only.
    */
    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  int wantedFactor,
                  const std::atomic<float>& drive,
                  float gain) noexcept;

private:
    Oversampler* oversamplerFor (int factor) noexcept;
    void shapeAt (int factor,
                  float* const* channels,
                  int numChannels,
                  int count,
                  const std::atomic<float>& drive,
                  float gain) noexcept;
    void beginSwitch (int factor) noexcept;
    void processSwitching (float* const* channels,
                           int numChannels,
                           int count,
                           const std::atomic<float>& drive,
                           float gain) noexcept;

    std::array<std::unique_ptr<Oversampler>, 4> oversamplers; // 2x, 4x, 8x, 16x
    juce::AudioBuffer<float> incoming;                        // the new factor's copy of a chunk
    std::atomic<int> fadeSamples{ 256 };

    // Owned by the audio thread.
    int current = 1, target = 1;
    int switchPosition = 0, warmUp = 0, fade = 0;
    std::array<float*, maximumChannels> chunkPointers{}, incomingPointers{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingEngine)
};
