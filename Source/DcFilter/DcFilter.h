#pragma once

namespace torva
{
/** The DC filter: a first-order high-pass after the curve that takes out the offset (DC) the
    curve's asymmetry adds, plain C++ in the exact core.

        y[n] = (x[n] - x[n-1]) + R y[n-1],   R = exp (-2 pi cornerHz / rate)

    in double precision, in this order, without a fused multiply-add (the core is compiled
    with -ffp-contract=off), R from Torva's own correctly rounded exp: the same output bits on
    every CPU and system, whatever its flush-to-zero and denormals-are-zero modes. An offset
    falls by 2 pi cornerHz nepers a second (109 dB: below -90 dBFS within 0.85 s even from a
    full-scale offset), 20 Hz keeps its level within 0.05 dB, and nothing is delayed.

    Subnormal floats on the way in count as zero, and any result below the smallest normal
    float is zero, in the output and in the state alike: no subnormal is ever computed or
    kept. A result that is not finite (NaN or infinite input) goes out as it is, and the
    filter starts again from silence at the next sample, so that one bad sample never stays
    in its state.

    Switched off while it plays, it hands over to the unfiltered signal with the crossfade of
    every change of signal path (torva::raisedCosine), running until the fade is done, and
    back the same way; switched on from off, it starts from silence, where its output is its
    input, and the offset then falls away. Off and idle, it computes nothing and leaves every
    bit as it was. Allocates nothing; audio thread only (the signal chain prepares it there).
*/
class DcFilter final
{
public:
    static constexpr int maximumChannels = 2;

    /** The corner frequency. */
    static constexpr double cornerHz = 2.0;

    /** R for a sample rate; a rate that is not finite and positive counts as 44.1 kHz. */
    static double poleFor (double sampleRate) noexcept;

    /** How many samples an impulse's response lasts until it stays below -120 dB of its
        peak, at a sample rate (about 0.45 s at 44.1 kHz): what the filter adds to the tail
        while it is on.
    */
    static int tailSamplesFor (double sampleRate) noexcept;

    /** The rate that R is worked out for, and the crossfade's length (1 to 16384 samples),
        from the next reset() on.
    */
    void prepare (double sampleRate, int fadeSamples) noexcept;

    /** Forgets all past input (silence) and is on or off as asked, without a fade. */
    void reset (bool on) noexcept;

    /** Filters numSamples samples of each channel in place (channels beyond maximumChannels
        are left alone), turning on or off as asked.
    */
    void process (float* const* channels, int numChannels, int numSamples, bool on) noexcept;

    /** Off, and no fade under way: process() changes nothing. */
    bool isIdle() const noexcept { return position == fade; }

private:
    /** One sample through one channel's state. */
    struct State
    {
        double previousInput = 0.0;
        double previousOutput = 0.0;
    };

    double filtered (State& state, float input) const noexcept;

    double rate = 44100.0;
    double pole = poleFor (44100.0);
    int preparedFade = 256;

    State states[maximumChannels];

    /** The crossfade's position: 0 is the filtered signal alone, fade the unfiltered alone
        (off: the filter idles there).
    */
    int fade = 256;
    int position = 256;
};
} // namespace torva
