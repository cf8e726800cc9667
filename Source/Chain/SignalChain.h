#pragma once

#include "DcFilter/DcFilter.h"
#include "Oversampling/OversamplingFilters.h"
#include "Settings/SettingsValues.h"

#include <atomic>
#include <cstdint>
#include <memory>

class BypassCrossfade;

namespace torva
{
class OversampledShaper;

/** Everything Torva does to a block of audio, in plain C++ in the exact core: the level
    compensation, the curve at the host's rate or oversampled (OversampledShaper, with its
    crossfade when the factor or the filters change), the DC filter, and the host's bypass
    with its delay and fades (BypassCrossfade), each as the settings' values ask. Every
    caller plays the same code and gets the same bits: the plug-in's processor (a JUCE
    adapter around this), torva-render through it, and callers without JUCE, such as an
    audio worklet running it in blocks of 128 frames.

    A caller keeps Drive in an atomic float, which the curve reads afresh for every sample
    so that automation bends it from the next sample on, and hands over the other settings
    as values (SettingsValues: from a SettingsStore, or made from the table's values) with
    every block. A block's level compensation is worked out once, from Drive at its start,
    so blocks of the same lengths at the same Drive give the same bits however the caller
    is built. Mono or stereo: channels beyond maximumChannels are left alone.

    The CPU's flush-to-zero mode is set while a block plays (ScopedFlushToZero); where
    there is none, subnormal results are flushed at the end. Either way the output bits are
    the same, and no subnormal sample leaves.

    prepare() allocates (the oversampling filters for every factor, the bypass's delay line
    for the longest latency); process() allocates nothing, takes no lock and waits for
    nothing.
*/
class SignalChain final
{
public:
    static constexpr int maximumChannels = 2;

    SignalChain();
    ~SignalChain();

    SignalChain (const SignalChain&) = delete;
    SignalChain& operator= (const SignalChain&) = delete;

    /** Builds the oversampling filters and the bypass's delay line the first time (they stay
        until the chain goes, so that the audio thread never sees them replaced), sets the
        crossfades' length and the DC filter for the rate, and has the next block start
        afresh. Allocates: never on the audio thread, and never on two threads at once.
        Until the first call, blocks play at the host's rate without oversampling, and
        bypassed they are the input as it is.
    */
    void prepare (double sampleRate);

    /** The next block starts afresh: the filters and the bypass forget all past input. Any
        thread.
    */
    void reset() noexcept;

    /** What besides the settings decides how a block plays. */
    struct Playing
    {
        /** The host renders offline: the "When rendering" factor, unless it follows playback. */
        bool offline = false;

        /** The host's own bypass (its bypass call); the Bypass setting does the same. */
        bool bypassed = false;
    };

    /** Plays numSamples samples of each channel in place. */
    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  const std::atomic<float>& drive,
                  const SettingsValues& settings,
                  Playing playing) noexcept;

    /** Plays numSamples samples with Drive given for every sample (driveValues[i] for
        sample i, as an audio worklet's AudioParam gives it): the curve plays each sample at
        its own value, and the block's level compensation is worked out once, from the first,
        as for a host's block. Runs of one value play as a block split there would, so a
        block whose values are all one Drive gives the bits of the overload above.
    */
    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  const float* driveValues,
                  const SettingsValues& settings,
                  Playing playing) noexcept;

    /** The oversampling factor the settings call for: 1 for none. */
    static int oversamplingFactorFor (const SettingsValues& settings, bool offline) noexcept;

    static OversamplingFilters oversamplingFiltersOf (const SettingsValues& settings) noexcept;

    /** The latency the settings call for, in samples at the host's rate. */
    static int latencyFor (const SettingsValues& settings, bool offline) noexcept;

    /** How long the oversampling filters the settings call for take to hold nothing but the
        signal after starting from silence (0 without oversampling): an impulse's response.
    */
    static int warmUpFor (const SettingsValues& settings, bool offline) noexcept;

    /** How long the output rings after the input falls silent, in samples at the prepared
        rate (44.1 kHz before the first prepare()): the oversampling filters' response, and
        with the DC filter on, the DC filter's. What hosts want as the tail.
    */
    int tailSamplesFor (const SettingsValues& settings, bool offline) const noexcept;

    /** The rate of the last prepare(), or 0 before (or for a rate that is not a positive
        number).
    */
    double getSampleRate() const noexcept { return preparedRate.load (std::memory_order_relaxed); }

private:
    /** The level compensation at a Drive, worked out again only when Drive has changed. */
    float compensationFor (float drive) noexcept;

    /** Both overloads of process(): Drive from the atomic, or from driveValues where they
        are given (each run of one value through runDrive).
    */
    void play (float* const* channels,
               int numChannels,
               int numSamples,
               float blockDrive,
               const std::atomic<float>& drive,
               const float* driveValues,
               const SettingsValues& settings,
               Playing playing) noexcept;

    std::unique_ptr<OversampledShaper> engineStorage;
    std::atomic<OversampledShaper*> engine{ nullptr };

    std::unique_ptr<BypassCrossfade> bypassStorage;
    std::atomic<BypassCrossfade*> bypass{ nullptr };

    std::atomic<double> preparedRate{ 0.0 };
    std::atomic<bool> resetPending{ false };

    // Owned by the audio thread.
    DcFilter dcFilter;

    /** The Drive of the run of driveValues being played, which the curve reads. */
    std::atomic<float> runDrive{ 0.0f };

    /** The level compensation of the last block and the bits of the Drive it was worked
        out for: blocks at an unchanged Drive reuse it.
    */
    float compensationGain = 0.0f;
    std::uint32_t compensatedDriveBits = 0;
    bool compensationKnown = false;
};
} // namespace torva
