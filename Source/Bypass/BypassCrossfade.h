#pragma once

#include <array>
#include <atomic>
#include <vector>

/** The host's bypass, kept in time and without a click: plain C++, no JUCE.

    While bypassed, the output is the input delayed by the latency the processor reports,
    so that a host's delay compensation keeps the track in line whether Torva processes
    or not. Going into bypass crossfades (torva::raisedCosine) from the processed signal to
    the delayed input; once there, nothing is processed. Coming out, the processing starts
    again from silence: the output stays the delayed input until the filters hold nothing
    but the signal (the warm-up), then crossfades back. A switch back during a fade turns
    it round where it is. A new delay while the delayed input is heard crossfades from the
    old delay to the new one.

    The processor hands each block over in pieces: beginPiece says how many samples the
    next piece has and whether to process them in place before endPiece mixes.
    Everything is allocated by the constructor; the rest allocates nothing and locks
    nothing, for the audio thread.
*/
class BypassCrossfade final
{
public:
    static constexpr int maximumChannels = 2;

    /** The longest piece while a fade or a warm-up runs, or while bypassed. */
    static constexpr int pieceCapacity = 512;

    /** For delays of 0 to maximumDelay samples. */
    explicit BypassCrossfade (int maximumDelay);

    /** The fades' length from the next reset on. Any thread. */
    void setFadeSamples (int samples) noexcept;

    /** What the processor asks for, as of the next piece. */
    struct Request
    {
        /** The host's bypass. */
        bool bypassed = false;

        /** The processor's latency, in samples. */
        int delay = 0;

        /** How long processing that starts again from silence takes to hold nothing but
            the signal, in samples.
        */
        int warmUp = 0;
    };

    /** One piece of a block, and what the processor does with it. */
    struct Piece
    {
        int length = 0;

        /** Start the processing again from silence before this piece. */
        bool restart = false;

        /** Process the piece in place before endPiece. */
        bool process = false;
    };

    /** Forgets all past input (silence), and is bypassed or not as asked, without a fade. */
    void reset (bool bypassed) noexcept;

    /** Takes up the request and the next piece's input (at most available samples of
        each channel, from where the pointers point).
    */
    Piece
    beginPiece (float* const* channels, int numChannels, int available, const Request& request) noexcept;

    /** Leaves the piece's output in the channels: the processed signal (when the piece
        was processed), the delayed input, or a mix of the two.
    */
    void endPiece (float* const* channels, int numChannels, const Piece& piece) noexcept;

private:
    void remember (int channel, const float* input, int numSamples) noexcept;
    void delayInto (int channel, const float* input, float* output, int numSamples) noexcept;
    void followDelay (int delay) noexcept;

    const int maximumDelay;

    /** Per channel: the last maximumDelay input samples, oldest first, and room after them
        for one piece. Subnormal samples are kept as zeros, so that none leaves the plug-in
        while it is bypassed either.
    */
    std::array<std::vector<float>, maximumChannels> history;

    /** Per channel: the delayed input of the piece being processed. */
    std::array<std::vector<float>, maximumChannels> delayed;

    std::atomic<int> fadeSamples{ 256 };

    // Owned by the audio thread. The crossfade's position runs from 0 (the processed
    // signal alone) to fade (the delayed input alone).
    int fade = 256;
    int position = 0;
    bool towardsBypass = false;
    int warmUpLeft = 0;

    /** Whether endPiece has a mix to make: the piece's delayed input waits in delayed. */
    bool mixing = false;

    // The delay heard now, and while it changes, the one before and how far the
    // crossfade between them has gone (done when tapStep reaches tapLength).
    int tap = -1; // none yet: the next request's is taken at once
    int previousTap = 0, tapStep = 0, tapLength = 0;
};
