#pragma once

#include "Oversampling/OversamplingFactors.h"
#include "Oversampling/OversamplingFilters.h"

#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

namespace torva
{
/** Shapes blocks with the curve at 2 to 32 times the host's rate, and moves from one factor
    or family of filters to another while audio plays without a click. Plain C++ on the
    shaper's instruction set: every platform gives the same output bits, whatever the
    CPU's flush-to-zero and denormals-are-zero modes and however the host splits its blocks.

    Each doubling is a half-band stage on the way up and another on the way down: for linear
    phase, FIRs that pass up to 0.4535 of the host's rate within 0.01 dB and reject 120 dB
    beyond; for low latency, polyphase IIRs of all-pass sections. Both families' tables are
    written by tools/halfband-design.

    Every factor of both families is built by the constructor; afterwards nothing allocates,
    locks or waits. Blocks of any length are shaped in chunks of at most blockCapacity
    samples. A switch runs the old setting and the new one side by side: the new one's
    filters first fill with the signal, then a raised-cosine crossfade (torva::raisedCosine)
    of getFadeSamples() hands over. A setting asked for while a switch is under way is taken up once it is
   done.

    Factor 1 is Off: the caller shapes with torva::shape itself (isIdleAt), so that Off is the
    curve alone at the host's rate, with no latency and no filter in the way; the engine only
    passes through it on the way to or from a switch.
*/
class OversampledShaper final
{
public:
    static constexpr int maximumChannels = 2;
    static constexpr int blockCapacity = 512;
    static constexpr auto& factors = oversamplingFactors;
    static constexpr int largestFadeSamples = 16384;

    /** Input of NaN or infinity leaves the low-latency filters' state non-finite: such a state
        starts again from silence at the end of this many host samples of silence (linear-phase
        filters forget by themselves).
    */
    static constexpr int recoverySilence = 64;

    OversampledShaper();
    ~OversampledShaper();

    OversampledShaper (const OversampledShaper&) = delete;
    OversampledShaper& operator= (const OversampledShaper&) = delete;

    /** The round trip's delay in host samples: 0 for factor 1. Linear phase: exactly where an
        impulse comes out. Low latency: the group delay at 1 kHz, rounded, which an impulse's
        peak lands within one sample of.
    */
    static int latencyFor (int factor, OversamplingFilters filters) noexcept;

    /** The longest latency of any factor of either family. */
    static int largestLatency() noexcept;

    /** How many host samples an impulse's response lasts (until it stays below -120 dB of its
        peak): what hosts want as the tail length. 0 for factor 1.
    */
    static int tailSamplesFor (int factor, OversamplingFilters filters) noexcept;

    /** The crossfade's length for switches that start from now on, 1 to largestFadeSamples. */
    void setFadeSamples (int samples) noexcept;
    int getFadeSamples() const noexcept { return fadeSamples.load (std::memory_order_relaxed); }

    /** Forgets all past input and runs at the setting from the next block on, without a
        crossfade. Audio thread only.
    */
    void reset (int factor, OversamplingFilters filters) noexcept;

    /** The setting in use, or the one being left while a switch is under way. */
    int getCurrentFactor() const noexcept { return current.factor; }
    OversamplingFilters getCurrentFilters() const noexcept { return current.filters; }

    bool isSwitching() const noexcept { return target != current; }

    /** True when the block needs none of this: no oversampling wanted, none running. */
    bool isIdleAt (int wantedFactor) const noexcept
    {
        return wantedFactor == 1 && current.factor == 1 && target.factor == 1;
    }

    /** Shapes numSamples samples of each channel in place at wantedFactor (1, 2, 4, 8, 16 or
        32; anything else counts as 1) with the wanted filters, starting a switch when that
        differs from the setting in use. Drive is read afresh for every sample at the higher
        rate; gain is the block's level compensation. Channels beyond maximumChannels are left
        alone. Allocates nothing. Audio thread only.
    */
    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  int wantedFactor,
                  OversamplingFilters wantedFilters,
                  const std::atomic<float>& drive,
                  float gain) noexcept;

private:
    struct Setting
    {
        int factor = 1;
        OversamplingFilters filters = OversamplingFilters::linearPhase;

        bool operator== (const Setting& other) const noexcept
        {
            return factor == other.factor && filters == other.filters;
        }

        bool operator!= (const Setting& other) const noexcept { return !(*this == other); }
    };

    struct Scratch;
    class Cascade;
    class LinearPhaseCascade;
    class LowLatencyCascade;

    /** The setting as the engine runs it: Off for any unknown factor, one Off for both families. */
    static Setting settingFor (int factor, OversamplingFilters filters) noexcept;

    Cascade* cascadeFor (Setting setting) noexcept;
    void shapeAt (Setting setting,
                  float* const* channels,
                  int numChannels,
                  int count,
                  const std::atomic<float>& drive,
                  float gain) noexcept;
    void beginSwitch (Setting setting) noexcept;
    void processSwitching (float* const* channels,
                           int numChannels,
                           int count,
                           const std::atomic<float>& drive,
                           float gain) noexcept;

    std::unique_ptr<Scratch> scratch;
    std::array<std::unique_ptr<Cascade>, std::size (factors)> linearPhase, lowLatency;
    std::vector<float> incoming; // the new setting's copy of a chunk while switching
    std::atomic<int> fadeSamples{ 256 };

    // Owned by the audio thread.
    Setting current, target;
    int switchPosition = 0, warmUp = 0, fade = 0;
};
} // namespace torva
