/*
 * Runs a waveshaper at an oversampled rate through cascades of half-band stages, one up and one
 * down per stage: linear-phase FIR stages, or low-latency polyphase all-pass stages.
 * OversampledShaper::process cuts host blocks into chunks of at most blockCapacity and hands each
 * chunk to the cascade for the current setting. When the setting changes, the old and new cascades
 * run side by side, the new one warms up for its tail, and then the output crossfades from old to
 * new. All cascades share one Scratch of per-rate buffers, while each cascade keeps its own
 * per-channel histories and copies them in front of the scratch samples before filtering.
 * Compile-time checks make every coefficient large enough to keep products clear of subnormals.
 */
#include "Oversampling/OversampledShaper.h"

#include "DSP/Crossfade.h"
#include "DSP/OverdriveCurve.h"
#include "Oversampling/HalfbandKernels.h"
#include "Oversampling/HalfbandTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace torva
{
namespace
{
namespace tables = halfbandTables;
using halfband::paddingSamples;

// Counts the halvings that reach factor. Factor 8 gives 3, since 2, 4 and 8 each pass the test;
// factor 1 gives 0; a factor that is not a power of two rounds down.
constexpr int stagesFor (int factor) noexcept
{
    int stages = 0;

    while ((2 << stages) <= factor)
        ++stages;

    return stages;
}

// The last entry of factors is taken as the largest, and the stage tables and scratch levels are
// sized for it.
constexpr int largestFactor = OversampledShaper::factors[std::size (OversampledShaper::factors) - 1];
constexpr int largestStages = stagesFor (largestFactor);

/** Where a factor's filters are kept: 2x first. */
constexpr size_t indexOf (int factor) noexcept
{
    // Maps 2x to slot 0 and each doubling to the next slot. Factor 1 would give -1 wrapped to a
    // huge size_t, so the Setting-based callers below return early on factor 1.
    return static_cast<size_t> (stagesFor (factor) - 1);
}

// ---------------------------------------------------------------------------------------------
// Linear phase

struct FirTaps
{
    const float* taps;
    size_t count;
};

// One entry per stage, with stage 1 (nearest the host rate) first. Each count is the number of
// distinct taps a_j, called K below.
constexpr std::array<FirTaps, largestStages> linearPhaseStages = { {
    { tables::linearPhaseStage1.data(), tables::linearPhaseStage1.size() },
    { tables::linearPhaseStage2.data(), tables::linearPhaseStage2.size() },
    { tables::linearPhaseStage3.data(), tables::linearPhaseStage3.size() },
    { tables::linearPhaseStage4.data(), tables::linearPhaseStage4.size() },
    { tables::linearPhaseStage5.data(), tables::linearPhaseStage5.size() },
} };

/** The round trip's delay at the highest rate: each stage delays by 2K - 1 samples of its
    rate on the way up and again on the way down.
*/
constexpr int linearPhaseDelay (int factor) noexcept
{
    int delay = 0;

    // Stage s runs at 2^s times the host rate, so each of its samples spans factor >> s samples at
    // the highest rate. For 4x, with K of 41 then 7, this gives 2 * 81 * 2 + 2 * 13 * 1 = 350.
    for (int stage = 1; stage <= stagesFor (factor); ++stage)
        delay += 2 * (2 * static_cast<int> (linearPhaseStages[static_cast<size_t> (stage - 1)].count) - 1)
                 * (factor >> stage);

    return delay;
}

/** Made a whole number of host samples by delaying the shaped samples a little more. */
constexpr int linearPhaseLatency (int factor) noexcept
{
    // Rounds up to whole host samples. For 4x this is (350 + 3) / 4 = 88; for 2x, with a delay of
    // 162, it is 163 / 2 = 81.
    return (linearPhaseDelay (factor) + factor - 1) / factor;
}

constexpr int linearPhaseAlignment (int factor) noexcept
{
    // The extra highest-rate delay that makes the delay whole: 88 * 4 - 350 = 2 for 4x and 0 for
    // 2x. Rounding up keeps it below factor.
    return linearPhaseLatency (factor) * factor - linearPhaseDelay (factor);
}

// 2K - 1 for stage 1's 41 taps, which is 81 samples; no other stage's history is longer.
constexpr size_t longestHistory = 2 * tables::linearPhaseStage1.size() - 1;

// ---------------------------------------------------------------------------------------------
// Low latency

constexpr const tables::AllPassStage* lowLatencyStages[] = {
    tables::lowLatency2x,  tables::lowLatency4x,  tables::lowLatency8x,
    tables::lowLatency16x, tables::lowLatency32x,
};

// ---------------------------------------------------------------------------------------------
// Every coefficient must keep the products of requantized values normal (HalfbandKernels.h).

constexpr bool usable (float coefficient) noexcept
{
    // Zero is allowed; any other coefficient needs a magnitude of at least smallestCoefficient,
    // checked on both signs.
    return coefficient == 0.0f || coefficient >= halfband::smallestCoefficient
           || coefficient <= -halfband::smallestCoefficient;
}

constexpr bool linearPhaseTapsUsable() noexcept
{
    // The upsampler is given the doubled taps, so those are checked too, along with the plain taps
    // that firDownsample uses.
    for (const auto& stage : linearPhaseStages)
        for (size_t i = 0; i < stage.count; ++i)
            if (!usable (stage.taps[i]) || !usable (2.0f * stage.taps[i]))
                return false;

    return true;
}

constexpr bool lowLatencyCoefficientsUsable() noexcept
{
    // Walks only the stages each factor uses. Only numerator and recursion are checked, since
    // those are the values loaded into lanes; a never is.
    for (size_t f = 0; f < std::size (lowLatencyStages); ++f)
        for (int s = 0; s < stagesFor (OversampledShaper::factors[f]); ++s)
        {
            const auto& stage = lowLatencyStages[f][s];

            for (int chain = 0; chain < 2; ++chain)
            {
                // A chain with no sections, such as chain 1 of 32x's fifth stage (null pointer,
                // count 0), is never indexed because the inner loop does not run.
                const auto* sections = chain == 0 ? stage.chain0 : stage.chain1;
                const int count = chain == 0 ? stage.chain0Sections : stage.chain1Sections;

                for (int i = 0; i < count; ++i)
                {
                    for (const float c : sections[i].numerator)
                        if (!usable (c))
                            return false;

                    if (!usable (sections[i].recursion))
                        return false;
                }
            }
        }

    return true;
}

// Both checks run at compile time, so a table holding too small a coefficient fails to build.
static_assert (linearPhaseTapsUsable() && lowLatencyCoefficientsUsable(),
               "a coefficient below 2^-29 could make a subnormal product");

/** The low-latency stages' inputs must meet the four-sample rows whole at the highest rate. */
static_assert (static_cast<size_t> (OversampledShaper::blockCapacity) % 4 == 0);
} // namespace

// ---------------------------------------------------------------------------------------------

/** Buffers at every rate for up to two channels, shared by all cascades: each cascade keeps
    its own state and copies it in front of the samples it works on.
*/
struct OversampledShaper::Scratch
{
    /** Room before a buffer's samples for the longest history or alignment delay. */
    static constexpr size_t prefix = 96;
    // Alignment is at most largestFactor - 1 samples, so this covers it as well as the longest
    // history.
    static_assert (prefix >= longestHistory && prefix >= static_cast<size_t> (largestFactor));

    // Lays out one allocation: for each channel, levels 0 (host rate) to largestStages (highest
    // rate), each blockCapacity << level samples with prefix before and paddingSamples after; then
    // the even and odd buffers.
    Scratch()
    {
        const auto sizeAt = [] (int level)
        { return prefix + (static_cast<size_t> (blockCapacity) << level) + paddingSamples; };

        // even and odd each hold half a highest-rate block, which is the size of level
        // largestStages - 1.
        size_t total = 2 * sizeAt (largestStages - 1);

        for (int level = 0; level <= largestStages; ++level)
            total += maximumChannels * sizeAt (level);

        storage.assign (total, 0.0f);
        float* next = storage.data();

        for (int channel = 0; channel < maximumChannels; ++channel)
            for (int level = 0; level <= largestStages; ++level)
            {
                // Pointers sit past the prefix so that histories can be written at negative
                // offsets in front of them.
                levels[static_cast<size_t> (channel)][static_cast<size_t> (level)] = next + prefix;
                next += sizeAt (level);
            }

        // odd starts one whole sizeAt after even's start, so odd's prefix begins exactly where
        // even's padding ends and the two never overlap.
        even = next + prefix;
        odd = even + sizeAt (largestStages - 1);
    }

    float* level (int channel, int level) noexcept
    {
        return levels[static_cast<size_t> (channel)][static_cast<size_t> (level)];
    }

    std::vector<float> storage;
    // Indexed [channel][level]. Level s + 1 holds up stage s's output; the down pass later writes
    // stage s's result back into level s.
    std::array<std::array<float*, largestStages + 1>, maximumChannels> levels{};
    float* even = nullptr; // a linear-phase down stage's input phases
    float* odd = nullptr;
};

class OversampledShaper::Cascade
{
public:
    virtual ~Cascade() = default;

    /** Forgets all past input. */
    virtual void reset() noexcept = 0;

    /** Shapes count (at most blockCapacity) samples of each channel in place. */
    virtual void process (float* const* channels,
                          int numChannels,
                          int count,
                          const std::atomic<float>& drive,
                          float gain,
                          Scratch& buffers) noexcept = 0;
};

// The up pass doubles the rate stage by stage with half-band FIRs that use only the nonzero taps,
// and the shaper runs at the top rate. The down pass splits each stage's input into even and odd
// phases and filters them into half as many samples.
class OversampledShaper::LinearPhaseCascade final : public OversampledShaper::Cascade
{
public:
    // Takes each stage's taps by pointer, precomputes the doubled taps, and sizes the histories:
    // 2K - 1 samples for the up and even phases, K for the odd phase. All allocation happens here.
    explicit LinearPhaseCascade (int factor)
        : alignment (static_cast<size_t> (linearPhaseAlignment (factor)))
    {
        for (int s = 0; s < stagesFor (factor); ++s)
        {
            const auto& taps = linearPhaseStages[static_cast<size_t> (s)];
            Stage stage;
            stage.taps = taps.taps;
            stage.tapCount = taps.count;

            for (size_t i = 0; i < taps.count; ++i)
                stage.doubledTaps.push_back (2.0f * taps.taps[i]);

            for (auto& channel : stage.channels)
            {
                channel.upHistory.assign (2 * taps.count - 1, 0.0f);
                channel.evenHistory.assign (2 * taps.count - 1, 0.0f);
                channel.oddHistory.assign (taps.count, 0.0f);
            }

            stages.push_back (std::move (stage));
        }

        for (auto& delayed : alignmentHistory)
            delayed.assign (alignment, 0.0f);
    }

    // Zeroes the histories in place; their sizes from the constructor stay the same.
    void reset() noexcept override
    {
        for (auto& stage : stages)
            for (auto& channel : stage.channels)
            {
                std::fill (channel.upHistory.begin(), channel.upHistory.end(), 0.0f);
                std::fill (channel.evenHistory.begin(), channel.evenHistory.end(), 0.0f);
                std::fill (channel.oddHistory.begin(), channel.oddHistory.end(), 0.0f);
            }

        for (auto& delayed : alignmentHistory)
            std::fill (delayed.begin(), delayed.end(), 0.0f);
    }

    void process (float* const* channels,
                  int numChannels,
                  int count,
                  const std::atomic<float>& drive,
                  float gain,
                  Scratch& buffers) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto channel = static_cast<size_t> (c);
            float* samples = buffers.level (c, 0);
            auto length = static_cast<size_t> (count);
            // Level 0 gets a requantized copy of the host samples; the host buffer is written only
            // at the end.
            halfband::copyRequantized (channels[c], samples, length);

            for (size_t s = 0; s < stages.size(); ++s)
            {
                auto& stage = stages[s];
                auto& history = stage.channels[channel].upHistory;
                float* output = buffers.level (c, static_cast<int> (s) + 1);
                // With the history placed just before the new samples, the filter reads past
                // inputs at negative offsets from one contiguous run.
                std::copy (history.begin(), history.end(), samples - history.size());
                halfband::firUpsample (samples, length, stage.doubledTaps.data(), stage.tapCount, output);
                // Saves the last 2K - 1 samples of that run. When length is shorter than the
                // history, the run reaches back into the copied history, so short blocks still
                // keep the right past.
                std::copy_n (samples + length - history.size(), history.size(), history.begin());
                samples = output;
                length *= 2;
            }

            // The shaped samples, then the alignment delay in front of them.
            shape (samples, static_cast<int> (length), drive, gain);
            auto& delayed = alignmentHistory[channel];
            // Puts the previous block's last alignment samples in front and keeps this block's
            // last ones. Moving the start back delays the whole block by alignment; with alignment
            // 0 nothing changes.
            std::copy (delayed.begin(), delayed.end(), samples - alignment);
            std::copy_n (samples + length - alignment, alignment, delayed.begin());
            samples -= alignment;

            // Down stages run in reverse, from the highest rate down, and each halves length.
            for (size_t s = stages.size(); s-- > 0;)
            {
                auto& stage = stages[s];
                auto& state = stage.channels[channel];
                const size_t pairs = length / 2;
                // The shared even and odd buffers are reused by each channel in turn, so each
                // stage's own phase histories are copied in front of them every time.
                std::copy (state.evenHistory.begin(),
                           state.evenHistory.end(),
                           buffers.even - state.evenHistory.size());
                std::copy (state.oddHistory.begin(),
                           state.oddHistory.end(),
                           buffers.odd - state.oddHistory.size());
                halfband::splitPhases (samples, pairs, buffers.even, buffers.odd);
                // Stage s's output overwrites level s, whose contents are no longer needed after
                // the up pass.
                samples = buffers.level (c, static_cast<int> (s));
                halfband::firDownsample (buffers.even,
                                         buffers.odd,
                                         pairs,
                                         stage.taps,
                                         stage.tapCount,
                                         samples);
                // Same contiguous-run step as in the up pass: pairs may be fewer than the history
                // length.
                std::copy_n (buffers.even + pairs - state.evenHistory.size(),
                             state.evenHistory.size(),
                             state.evenHistory.begin());
                std::copy_n (buffers.odd + pairs - state.oddHistory.size(),
                             state.oddHistory.size(),
                             state.oddHistory.begin());
                length = pairs;
            }

            halfband::copyCanonical (samples, channels[c], length);
        }
    }

private:
    struct ChannelState
    {
        std::vector<float> upHistory, evenHistory, oddHistory;
    };

    struct Stage
    {
        const float* taps = nullptr;
        size_t tapCount = 0;
        // Passed only to firUpsample, while firDownsample gets the plain taps.
        std::vector<float> doubledTaps;
        std::array<ChannelState, maximumChannels> channels;
    };

    const size_t alignment; // in samples at the highest rate
    std::vector<Stage> stages;
    std::array<std::vector<float>, maximumChannels> alignmentHistory;
};

// Each stage runs both all-pass chains for both channels at once, one chain section per lane of a
// row, with separate up and down state. A channel whose state has gone non-finite is cleared once
// it has been silent for recoverySilence samples.
class OversampledShaper::LowLatencyCascade final : public OversampledShaper::Cascade
{
public:
    explicit LowLatencyCascade (int factor)
    {
        const auto* designs = lowLatencyStages[indexOf (factor)];

        for (int s = 0; s < stagesFor (factor); ++s)
        {
            const auto& design = designs[s];
            auto stage = std::make_unique<Stage>();
            // Chain 0 has as many sections as chain 1, or one more, so its count covers every
            // section row.
            stage->lanes.sectionCount = design.chain0Sections;
            stage->lanes.chain1Sections = design.chain1Sections;

            for (int i = 0; i < design.chain0Sections; ++i)
            {
                auto& lanes = stage->lanes.sections[i];

                for (size_t lane = 0; lane < halfband::rowLanes; ++lane)
                {
                    // The upper half of a row's lanes carries chain 1 and the lower half carries
                    // chain 0.
                    const bool chain1 = lane >= halfband::rowLanes / 2;

                    // Lanes that pass a section through keep zeros here.
                    if (chain1 && i >= design.chain1Sections)
                        continue;

                    // For 32x's fifth stage, every chain 1 lane is skipped above, so the null
                    // chain1 is never read.
                    const auto& section = chain1 ? design.chain1[i] : design.chain0[i];

                    for (size_t k = 0; k < section.numerator.size(); ++k)
                        lanes.numerator[k][lane] = section.numerator[k];

                    // The section's a is not loaded; only the numerator and recursion reach the
                    // lanes.
                    lanes.recursion[lane] = section.recursion;
                }
            }

            stages.push_back (std::move (stage));
        }

        reset();
    }

    void reset() noexcept override
    {
        for (auto& stage : stages)
        {
            stage->up = {};
            stage->down = {};
        }

        // silentRun counts each channel's consecutive silent samples and carries that count across
        // blocks.
        silentRun.fill (0);
    }

    void process (float* const* channels,
                  int numChannels,
                  int count,
                  const std::atomic<float>& drive,
                  float gain,
                  Scratch& buffers) noexcept override
    {
        // Non-finite input leaves the all-pass sections' state non-finite for good: once a
        // channel has been silent for a while, such a state starts again from silence. The
        // block is split where that happens, so that it happens at the same sample however
        // the host splits its blocks.
        std::array<float*, maximumChannels> from{};

        // Each pass handles start to end, where end is cut just after any channel's run first
        // reaches recoverySilence.
        for (int start = 0; start < count;)
        {
            int end = count;

            for (int c = 0; c < numChannels; ++c)
            {
                // Counting continues from the carried run, so a silence that began in an earlier
                // block still counts.
                int run = silentRun[static_cast<size_t> (c)];

                for (int i = start; i < end; ++i)
                {
                    run = silent (channels[c][i]) ? run + 1 : 0;

                    // Equality rather than >=, so each silence cuts the block only once, at the
                    // sample where it reaches the length.
                    if (run == recoverySilence)
                    {
                        end = i + 1;
                        break;
                    }
                }
            }

            for (int c = 0; c < numChannels; ++c)
            {
                // Capped at recoverySilence + 1 so a long silence moves past recoverySilence and
                // stays there. If a channel starts with run R - 3, where R is recoverySilence, the
                // scan cuts end after its third silent sample; the next pass takes it to R + 1,
                // where it stays.
                auto& run = silentRun[static_cast<size_t> (c)];
                from[static_cast<size_t> (c)] = channels[c] + start;

                for (int i = start; i < end; ++i)
                    run = silent (channels[c][i]) ? std::min (run + 1, recoverySilence + 1) : 0;
            }

            processRange (from.data(), numChannels, end - start, drive, gain, buffers);

            // State is cleared only at the sample where a silence just reached its length, and
            // only if this channel's lanes hold a non-finite value.
            for (int c = 0; c < numChannels; ++c)
                if (silentRun[static_cast<size_t> (c)] == recoverySilence && !finite (c))
                    resetChannel (c);

            start = end;
        }
    }

private:
    struct Stage
    {
        halfband::AllPassStageLanes lanes;
        halfband::AllPassStageState up{}, down{};
    };

    // Adding and removing requantizingOffset drops values below the offset's float resolution, so
    // tiny samples count as silent. NaN stays NaN and infinity stays infinite, so neither compares
    // equal to zero and both reset the run.
    static bool silent (float sample) noexcept
    {
        return (sample + halfband::requantizingOffset) - halfband::requantizingOffset == 0.0f;
    }

    // Requantizes both channels into level 0, upsamples level by level, shapes at the top,
    // downsamples back to level 0 and writes canonical results.
    void processRange (float* const* channels,
                       int numChannels,
                       int count,
                       const std::atomic<float>& drive,
                       float gain,
                       Scratch& buffers) noexcept
    {
        auto length = static_cast<size_t> (count);

        // Both channels' lanes always run; a mono block gives the second silence.
        for (int c = 0; c < maximumChannels; ++c)
        {
            if (c < numChannels)
                halfband::copyRequantized (channels[c], buffers.level (c, 0), length);
            else
                std::fill_n (buffers.level (c, 0), length, 0.0f);
        }

        for (size_t s = 0; s < stages.size(); ++s)
        {
            const int level = static_cast<int> (s);
            // Both channels' buffers go in together, matching lanes that hold both channels.
            halfband::allPassUpsample (buffers.level (0, level),
                                       buffers.level (1, level),
                                       length,
                                       stages[s]->lanes,
                                       stages[s]->up,
                                       buffers.level (0, level + 1),
                                       buffers.level (1, level + 1));
            length *= 2;
        }

        // Only real channels are shaped; a missing second channel's zeros just flow through the
        // filters.
        for (int c = 0; c < numChannels; ++c)
            shape (buffers.level (c, static_cast<int> (stages.size())),
                   static_cast<int> (length),
                   drive,
                   gain);

        for (size_t s = stages.size(); s-- > 0;)
        {
            const int level = static_cast<int> (s);
            // Halved first, so length is the output count at level s.
            length /= 2;
            halfband::allPassDownsample (buffers.level (0, level + 1),
                                         buffers.level (1, level + 1),
                                         length,
                                         stages[s]->lanes,
                                         stages[s]->down,
                                         buffers.level (0, level),
                                         buffers.level (1, level));
        }

        for (int c = 0; c < numChannels; ++c)
            halfband::copyCanonical (buffers.level (c, 0), channels[c], length);
    }

    /** A channel's lanes: 4 of chain 0's 8 and 4 of chain 1's. */
    template <typename Visit>
    void forEachLaneOf (int channel, Visit&& visit)
    {
        // For every stage, in both up and down state, visits each used section's inputs and
        // outputs in this channel's two blocks of four lanes: block channel among chain 0's lanes
        // and block channel + 2 among chain 1's.
        for (auto& stage : stages)
            for (auto* state : { &stage->up, &stage->down })
                for (int s = 0; s < stage->lanes.sectionCount; ++s)
                    for (size_t block : { static_cast<size_t> (channel), static_cast<size_t> (channel) + 2 })
                        for (size_t t = 0; t < 4; ++t)
                        {
                            visit (state->inputs[s][4 * block + t]);
                            visit (state->outputs[s][4 * block + t]);
                        }
    }

    // Looks only at this channel's lanes, so one channel's non-finite state never resets the
    // other.
    bool finite (int channel)
    {
        bool allFinite = true;
        forEachLaneOf (channel, [&] (float value) { allFinite = allFinite && std::isfinite (value); });
        return allFinite;
    }

    void resetChannel (int channel)
    {
        forEachLaneOf (channel, [] (float& value) { value = 0.0f; });
    }

    std::vector<std::unique_ptr<Stage>> stages;
    std::array<int, maximumChannels> silentRun{};
};

// ---------------------------------------------------------------------------------------------

OversampledShaper::OversampledShaper()
    : scratch (std::make_unique<Scratch>())
    , incoming (static_cast<size_t> (maximumChannels * blockCapacity), 0.0f)
{
    // Builds every cascade up front, so processing and switching allocate nothing.
    for (size_t i = 0; i < std::size (factors); ++i)
    {
        linearPhase[i] = std::make_unique<LinearPhaseCascade> (factors[i]);
        lowLatency[i] = std::make_unique<LowLatencyCascade> (factors[i]);
    }
}

OversampledShaper::~OversampledShaper() = default;

// Linear phase reports its computed latency, for example 88 for 4x; low latency reads the tables,
// 2x first.
int OversampledShaper::latencyFor (int factor, OversamplingFilters filters) noexcept
{
    const auto setting = settingFor (factor, filters);

    if (setting.factor == 1)
        return 0;

    return setting.filters == OversamplingFilters::linearPhase
               ? linearPhaseLatency (setting.factor)
               : tables::lowLatencyLatencies[indexOf (setting.factor)];
}

int OversampledShaper::largestLatency() noexcept
{
    int largest = 0;

    for (const int factor : factors)
        for (const auto filters : everyOversamplingFilters)
            largest = std::max (largest, latencyFor (factor, filters));

    return largest;
}

// For 4x linear phase this is 2 * 88 + 1 = 177 host samples.
int OversampledShaper::tailSamplesFor (int factor, OversamplingFilters filters) noexcept
{
    const auto setting = settingFor (factor, filters);

    if (setting.factor == 1)
        return 0;

    // A linear-phase round trip's response is symmetric about its delay and ends at twice it.
    return setting.filters == OversamplingFilters::linearPhase
               ? 2 * linearPhaseLatency (setting.factor) + 1
               : tables::lowLatencyTails[indexOf (setting.factor)];
}

// Any filters value other than lowLatency becomes linearPhase; a factor not in factors gives a
// default Setting.
OversampledShaper::Setting OversampledShaper::settingFor (int factor, OversamplingFilters filters) noexcept
{
    for (const int offered : factors)
        if (factor == offered)
            return { factor,
                     filters == OversamplingFilters::lowLatency ? filters
                                                                : OversamplingFilters::linearPhase };

    return {};
}

void OversampledShaper::setFadeSamples (int samples) noexcept
{
    // At least one sample. The value is read only when a switch begins, so later switches use it
    // and a switch in progress keeps its own fade.
    fadeSamples.store (std::clamp (samples, 1, largestFadeSamples), std::memory_order_relaxed);
}

OversampledShaper::Cascade* OversampledShaper::cascadeFor (Setting setting) noexcept
{
    if (setting.factor == 1)
        return nullptr;

    // Both families are indexed the same way, with 2x in slot 0.
    auto& family = setting.filters == OversamplingFilters::linearPhase ? linearPhase : lowLatency;
    return family[indexOf (setting.factor)].get();
}

// Clears every cascade, not just the chosen one, and setting target equal to current drops any
// switch in progress.
void OversampledShaper::reset (int factor, OversamplingFilters filters) noexcept
{
    for (auto& cascade : linearPhase)
        cascade->reset();

    for (auto& cascade : lowLatency)
        cascade->reset();

    current = target = settingFor (factor, filters);
    switchPosition = 0;
}

void OversampledShaper::process (float* const* channels,
                                 int numChannels,
                                 int numSamples,
                                 int wantedFactor,
                                 OversamplingFilters wantedFilters,
                                 const std::atomic<float>& drive,
                                 float gain) noexcept
{
    // Channels beyond maximumChannels are left untouched, and a negative count becomes 0.
    numChannels = std::clamp (numChannels, 0, maximumChannels);
    const auto wanted = settingFor (wantedFactor, wantedFilters);

    // A request made during a switch waits; it is compared again on the first call after the
    // switch ends.
    if (!isSwitching() && wanted != current)
        beginSwitch (wanted);

    std::array<float*, maximumChannels> chunk{};

    for (int offset = 0; offset < numSamples;)
    {
        // A switch can end between chunks, and later chunks of the same call then use current
        // alone.
        const int count = std::min (numSamples - offset, blockCapacity);

        for (int c = 0; c < numChannels; ++c)
            chunk[static_cast<size_t> (c)] = channels[c] + offset;

        if (isSwitching())
            processSwitching (chunk.data(), numChannels, count, drive, gain);
        else
            shapeAt (current, chunk.data(), numChannels, count, drive, gain);

        offset += count;
    }
}

void OversampledShaper::shapeAt (Setting setting,
                                 float* const* channels,
                                 int numChannels,
                                 int count,
                                 const std::atomic<float>& drive,
                                 float gain) noexcept
{
    // Factor 1 has no cascade and is shaped at the host rate.
    if (auto* cascade = cascadeFor (setting))
    {
        cascade->process (channels, numChannels, count, drive, gain, *scratch);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        shape (channels[c], count, drive, gain);

        // Mixed with filtered samples, these must be requantized as those are.
        if (isSwitching())
            halfband::copyRequantized (channels[c], channels[c], static_cast<size_t> (count));
    }
}

// With 4x linear phase warmUp is 177. With a fade of 64, the output comes from the old path for
// 177 samples, is mixed for the next 64, and comes from the new path from sample 241 of the switch
// on.
void OversampledShaper::beginSwitch (Setting setting) noexcept
{
    target = setting;
    switchPosition = 0;
    fade = getFadeSamples();

    // The new filters start from silence: their output holds nothing of it once an impulse's
    // whole response has gone through.
    if (auto* cascade = cascadeFor (setting))
        cascade->reset();

    // The new setting's tail is enough for its cleared state to leave its output. Factor 1 has a
    // tail of 0, so there is no warm-up.
    warmUp = tailSamplesFor (setting.factor, setting.filters);
}

void OversampledShaper::processSwitching (
    float* const* channels, int numChannels, int count, const std::atomic<float>& drive, float gain) noexcept
{
    std::array<float*, maximumChannels> incomingChannels{};

    // Each channel gets its own blockCapacity slice of incoming, which fits any chunk.
    for (int c = 0; c < numChannels; ++c)
    {
        incomingChannels[static_cast<size_t> (c)] = incoming.data() + c * blockCapacity;
        std::copy_n (channels[c], count, incomingChannels[static_cast<size_t> (c)]);
    }

    // The old cascade keeps filtering the real buffers, so its state stays continuous until the
    // fade ends; the new one filters the copies.
    shapeAt (current, channels, numChannels, count, drive, gain);
    shapeAt (target, incomingChannels.data(), numChannels, count, drive, gain);

    for (int i = 0; i < count; ++i)
    {
        // switchPosition carries the count across chunks, so the fade continues where the last
        // chunk stopped.
        const int intoFade = switchPosition + i - warmUp;

        if (intoFade < 0)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& out = channels[c][i];
            const float in = incomingChannels[static_cast<size_t> (c)][i];

            // From the old output to the new: no corner at either end. The new one's share
            // stays above 2^-27 (largestFadeSamples), so requantized inputs keep the
            // arithmetic clear of subnormals.
            out = intoFade >= fade ? in : out + raisedCosine (intoFade + 1, fade + 1) * (in - out);
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // Every switching chunk is requantized and then made canonical, whether or not it was
        // mixed.
        halfband::copyRequantized (channels[c], channels[c], static_cast<size_t> (count));
        halfband::copyCanonical (channels[c], channels[c], static_cast<size_t> (count));
    }

    switchPosition += count;

    // The switch ends after the chunk in which the fade finishes.
    if (switchPosition >= warmUp + fade)
        current = target;
}
} // namespace torva
