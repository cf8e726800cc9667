// The oversampling engine of the DSP core on its own (no processor, no JUCE), every factor of
// both families, all measured in this one run: the cost per channel-sample against Off (the
// vector shaper alone), the low-latency filters against the linear-phase ones, and the
// aliasing left on a 5 kHz sine at Drive 1 at 44.1 and 48 kHz, with the latency and tail.

#include "AliasMeter.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "Measures.h"
#include "Oversampling/OversampledShaper.h"
#include "Signals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using torva::OversampledShaper;
using torva::OversamplingFilters;
using torva::test::median;
using torva::test::processorSeconds;

// Times and measures the oversampling engine alone. The settings are Off plus each factor in
// OversampledShaper::factors with both filter families. Each setting runs on the same two channels
// of seeded noise, and the median times are printed as a Markdown table against Off. Then a 5 kHz
// sine runs through each setting at 44.1 and 48 kHz, and the table shows the aliasing AliasMeter
// finds in band and over the whole spectrum, with the latency and tail the engine reports. play is
// the one path both measurements take, and the engine is reset before each run, so no filter state
// carries from one setting or repetition to the next.
constexpr int blockSize = 512;

/** Shapes both channels in place in blocks of 512, Off (factor 1) as the processor does it. */
void play (OversampledShaper& engine,
           std::vector<std::vector<float>>& channels,
           int factor,
           OversamplingFilters filters,
           float drive)
{
    // shape and process take the drive as a std::atomic<float>, so the plain value is wrapped once
    // per call. The gain is derived from the same drive once, so it stays fixed across all blocks.
    const std::atomic<float> driveValue{ drive };
    const float gain = torva::levelCompensation (drive);
    // Precondition: channels is non-empty and no channel is shorter than channel 0, whose length
    // sets the number of samples played.
    const int length = static_cast<int> (channels[0].size());
    std::vector<float*> block (channels.size());

    for (int start = 0; start < length; start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of 512. For example, 88200
        // samples give 172 full blocks (88064) and a final block of 136.
        const int count = std::min (blockSize, length - start);

        // Each block is a set of pointers into the caller's buffers, so the result lands in place.
        for (size_t c = 0; c < channels.size(); ++c)
            block[c] = channels[c].data() + start;

        // Factor 1 never reaches the engine: each channel is shaped on its own at the host rate,
        // which is the Off baseline.
        if (factor == 1)
            for (float* channel : block)
                torva::shape (channel, count, driveValue, gain);
        else
            engine.process (block.data(),
                            static_cast<int> (block.size()),
                            count,
                            factor,
                            filters,
                            driveValue,
                            gain);
    }
}

// Key for the std::map of times. It orders by factor, then by the filter family's enum value, so
// the two families at one factor are distinct keys.
struct Setting
{
    int factor;
    OversamplingFilters filters;

    bool operator<(const Setting& other) const
    {
        return factor != other.factor ? factor < other.factor : filters < other.filters;
    }
};
} // namespace

int main()
{
    torva::prepareShaper();
    torva::dispatch::prepare();

    // Off goes first, so settings[0] is the baseline read back when the table is printed.
    std::vector<Setting> settings{ { 1, OversamplingFilters::linearPhase } };

    for (const int factor : OversampledShaper::factors)
        for (const auto filters : { OversamplingFilters::linearPhase, OversamplingFilters::lowLatency })
            settings.push_back ({ factor, filters });

    // Cost: stereo uniform noise at the default Drive, interleaved repetitions.
    constexpr int repetitions = 9, seconds = 2;
    // 88200 samples per channel.
    constexpr int length = 44100 * seconds;
    // A fixed seed means every setting and every run of the program times the same noise.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<std::vector<float>> noise (2, std::vector<float> (length));

    for (auto& channel : noise)
        for (auto& sample : channel)
            sample = uniform (random);

    OversampledShaper engine;
    std::map<Setting, std::vector<double>> nanoseconds;

    // Each repetition cycles through all settings, so a slow stretch of the machine is spread over
    // them instead of landing on one setting's runs.
    for (int repetition = 0; repetition < repetitions; ++repetition)
        for (const auto& setting : settings)
        {
            // A fresh copy each time, so every run shapes the untouched noise rather than the
            // previous run's output.
            auto channels = noise;
            engine.reset (setting.factor, setting.filters);
            const double begin = processorSeconds();
            play (engine, channels, setting.factor, setting.filters, 0.2f);
            // Divides by both channels' samples. For example, 1 ms over 2 × 88200 = 176400
            // channel-samples gives about 5.67 ns.
            nanoseconds[setting].push_back ((processorSeconds() - begin) * 1.0e9 / (2.0 * length));
        }

    const double off = median (nanoseconds[settings[0]]);
    std::printf (
        "OversampledShaper on %s: stereo uniform noise in -1..1 at Drive 0.2, blocks of %d, processor\n"
        "time per channel-sample, median of %d interleaved runs of %d s of audio. Off is the vector\n"
        "shaper alone: %.2f ns.\n\n",
        torva::dispatch::targetName(),
        blockSize,
        repetitions,
        seconds,
        off);
    std::printf ("| Factor | Linear phase | vs Off | Low latency | vs Off | Low latency vs linear phase |\n"
                 "|---|---:|---:|---:|---:|---:|\n");

    for (const int factor : OversampledShaper::factors)
    {
        // Both families at each factor were pushed into settings, so these keys are already in the
        // map after the timing loop.
        const double linear = median (nanoseconds[{ factor, OversamplingFilters::linearPhase }]);
        const double low = median (nanoseconds[{ factor, OversamplingFilters::lowLatency }]);
        std::printf ("| %dx | %.2f ns | %.1fx | %.2f ns | %.1fx | %.2fx |\n",
                     factor,
                     linear,
                     linear / off,
                     low,
                     low / off,
                     low / linear);
    }

    // Aliasing: everything that is not a harmonic of 5 kHz, relative to the fundamental,
    // over the whole spectrum and over 20 Hz to 20 kHz. The meter's window (7-term
    // Blackman-Harris) has side lobes below -180 dB, under every figure here.
    std::printf ("\nAliasing: 5 kHz sine of amplitude 0.5 at Drive 1, mono, blocks of %d; all that is not a\n"
                 "harmonic of 5 kHz, relative to the fundamental, over 20 Hz to 20 kHz (and over the whole\n"
                 "spectrum, up to half the rate). Latency and tail in host samples.\n\n",
                 blockSize);
    std::printf ("| Setting | 44.1 kHz | 48 kHz | Whole spectrum, 44.1 kHz | 48 kHz | Latency | Tail |\n"
                 "|---|---:|---:|---:|---:|---:|---:|\n");

    for (const auto& setting : settings)
    {
        // Index 0 holds 44.1 kHz and index 1 holds 48 kHz, in the order the table's columns print
        // them.
        double counted[2] = {}, whole[2] = {};

        for (int r = 0; r < 2; ++r)
        {
            const double rate = r == 0 ? 44100.0 : 48000.0;
            // The sine is 8192 samples longer than the 65536 handed to the meter, and 8192 is
            // passed as the offset, so the start, where the filters are still filling, is left
            // out.
            std::vector<std::vector<float>> sine{ torva::test::sine (8192 + 65536, rate, 5000.0, 0.5f) };

            // Reset for each rate as well as each setting, so the 44.1 kHz run's filter state does
            // not reach the 48 kHz run.
            engine.reset (setting.factor, setting.filters);
            play (engine, sine, setting.factor, setting.filters, 1.0f);
            // Counted restricts the sum to 20 Hz to 20 kHz; whole gives no band and so takes the
            // spectrum up to half the rate.
            counted[r] =
                AliasMeter::measure (sine[0], 8192, 65536, rate, 5000.0, 20.0, 20000.0).totalDecibels;
            whole[r] = AliasMeter::measure (sine[0], 8192, 65536, rate, 5000.0).totalDecibels;
        }

        const bool offSetting = setting.factor == 1;
        // The std::to_string temporary lives until the end of the full expression, so its c_str
        // stays valid while printf reads it.
        std::printf ("| %s%s | %.1f dB | %.1f dB | %.1f dB | %.1f dB | %d | %d |\n",
                     offSetting ? "Off" : std::to_string (setting.factor).c_str(),
                     offSetting ? ""
                                : (setting.filters == OversamplingFilters::linearPhase ? "x linear phase"
                                                                                       : "x low latency"),
                     counted[0],
                     counted[1],
                     whole[0],
                     whole[1],
                     OversampledShaper::latencyFor (setting.factor, setting.filters),
                     OversampledShaper::tailSamplesFor (setting.factor, setting.filters));
    }

    return 0;
}
