#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <memory>

class TorvaAudioProcessor;

/** How our own format layers (LV2, CLAP) run a host's block through the processor that
    every format shares: the host's input goes into its output buffers, which the processor
    shapes in place; changes the host sends for a sample of the block take effect at that
    sample, the frames before it shaped first; the block goes in pieces no longer than the
    processor was prepared for, each one processBlock call (so each works out its level
    compensation once, as a block does). The host's bypass is a setting like the others,
    which the processor plays.

    run() allocates nothing, takes no lock and waits for nothing.
*/
class HostBlockRunner final
{
public:
    /** The longest piece the processor is given in one call: hosts that announce no
        maximum block length (LV2), or a huge one, have their blocks split.
    */
    static constexpr std::uint32_t largestPiece = 4096;

    /** A processor for a plug-in of one or two channels, in and out, telling hosts it runs
        in this format.
    */
    static std::unique_ptr<TorvaAudioProcessor> createProcessor (int numChannels,
                                                                 juce::AudioProcessor::WrapperType wrapper);

    /** The processor outlives the runner. */
    HostBlockRunner (juce::AudioProcessor& processorToRun, int numChannels);

    /** Prepares the processor for the host's rate and for pieces of the host's largest
        block or largestPiece, whichever is shorter (0: the host does not say).
    */
    void prepare (double sampleRate, std::uint32_t hostMaximumBlock);

    /** Runs a block of numFrames frames. inputs may be null, or hold null channels: silence.
        With outputs null (nowhere to play), only the changes apply.

        Changes is what the host sent for this block, in time order, as
        `std::uint32_t size() const`, `std::uint32_t timeOf (std::uint32_t) const` and
        `void apply (std::uint32_t) const`: each applies at its time, one out of order or
        beyond the block as soon as it can.
    */
    template <typename Changes>
    void run (const float* const* inputs,
              float* const* outputs,
              std::uint32_t numFrames,
              const Changes& changes) noexcept
    {
        if (outputs != nullptr)
            copyInput (inputs, outputs, numFrames);

        std::uint32_t done = 0;
        const auto count = changes.size();

        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto at = std::clamp (changes.timeOf (i), done, numFrames);

            if (outputs != nullptr && at > done)
                shape (outputs, done, at - done);

            done = at;
            changes.apply (i);
        }

        if (outputs != nullptr && numFrames > done)
            shape (outputs, done, numFrames - done);
    }

    /** A block without changes. */
    struct NoChanges
    {
        std::uint32_t size() const noexcept { return 0; }
        std::uint32_t timeOf (std::uint32_t) const noexcept { return 0; }
        void apply (std::uint32_t) const noexcept {}
    };

private:
    void copyInput (const float* const* inputs, float* const* outputs, std::uint32_t numFrames) noexcept;

    /** Shapes frames [start, start + length) of the outputs, in pieces. */
    void shape (float* const* outputs, std::uint32_t start, std::uint32_t length) noexcept;

    juce::AudioProcessor& processor;
    const int numChannels;
    std::uint32_t pieceLength = largestPiece;

    /** The frames of one piece, as the processor takes them: the host's buffers, not a copy. */
    juce::AudioBuffer<float> piece;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostBlockRunner)
};
