// What each oversampling setting buys and costs, through the processor's own processBlock,
// all measured in this one run at 44.1 and 48 kHz: the processing time per channel-sample
// next to Off, next to JUCE's dsp::Oversampling at the same factor (the filters the plug-in
// had before, kept in bench/JuceOversampling) and next to libsoxr's 2x round trip; the
// aliasing left on a 5 kHz sine at Drive 1, next to the curve's own aliasing at the
// oversampled rate, which no filter can take away; the passband deviation at 20 kHz; the
// latency; and how large the step is where the setting changes while a tone plays.

#include "AliasMeter.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "Formats/HostBlockRunner.h"
#include "JuceOversampler.h"
#include "Measures.h"
#include "Oversampling/OversampledShaper.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "SettingsCases.h"
#include "Signals.h"

#include <soxr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace torva::test;
using torva::OversampledShaper;
using torva::OversamplingFilters;

// Runs TorvaAudioProcessor through processBlock for Off and for each factor with each filter
// family, and sets it beside two paths built here around the same shaping curve: JucePath, which
// wraps JuceOversampler, and SoxrRoundTrip, a libsoxr 2x round trip. main works in stages: timing
// on seeded stereo noise at both rates, aliasing of a 5 kHz sine with the curve's own floor,
// passband deviation and reported latency, the time to create and prepare one processor, and the
// largest sample step when the setting changes under a tone. Every processor comes from
// preparedProcessor, and the processor, JucePath, SoxrRoundTrip and the switching run all cut
// their audio with inBlocks.
constexpr double rates[] = { 44100.0, 48000.0 };
// Used as the processor's prepared block size and JuceOversampler's capacity, and it sizes
// SoxrRoundTrip's buffers. No path is handed a longer block; the switching test uses 128.
constexpr int blockSize = 512;

/** A factor (1: Off) with a family of filters. */
struct Setting
{
    int factor;
    OversamplingFilters filters;

    // Orders by factor, then by the family's enum value, so Setting can key std::map.
    bool operator<(const Setting& other) const
    {
        return factor != other.factor ? factor < other.factor : filters < other.filters;
    }
};

// Off prints factorName alone, whatever its filters hold. main reads the Off time under the key
// "Off", so that key must match factorName (1).
std::string nameOf (Setting setting)
{
    if (setting.factor == 1)
        return factorName (setting.factor);

    // These strings are the keys of the timing map; the table looks them up again by building the
    // same names.
    return factorName (setting.factor)
           + (setting.filters == OversamplingFilters::lowLatency ? " low latency" : " linear phase");
}

/** Off, then every factor with each family: playing up to 16x, rendering offline at 32x,
    as a host runs them.
*/
std::vector<Setting> everySetting()
{
    std::vector<Setting> settings{ { 1, OversamplingFilters::linearPhase } };

    for (const int factor : OversampledShaper::factors)
        for (const auto filters : torva::everyOversamplingFilters)
            settings.push_back ({ factor, filters });

    return settings;
}

std::unique_ptr<TorvaAudioProcessor>
preparedProcessor (Setting setting, double rate, int channels, float drive)
{
    auto processor = HostBlockRunner::createProcessor (channels, juce::AudioProcessor::wrapperType_Undefined);

    // Factors that playing does not offer run as a host's offline render does.
    namespace settings = torva::settings;
    // A factor with no entry among the real-time choices is set on the render choice instead, and
    // setNonRealtime is given the same flag.
    const bool offline = settings::oversampling.choices.withValue (setting.factor) == nullptr;
    // The filter family goes in as its enum's integer value.
    processor->setChoices (
        torva::SettingsValues{}
            .with (offline ? settings::renderOversampling : settings::oversampling, setting.factor)
            .with (settings::filters, static_cast<int> (setting.filters)));
    processor->setNonRealtime (offline);
    // The host block size is blockSize, matching the largest block play or the switching run ever
    // passes.
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->getDriveParameter().setValue (drive);
    return processor;
}

/** Calls process for each block of the buffer in turn, in place. */
void inBlocks (juce::AudioBuffer<float>& buffer,
               int size,
               const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    // Each block is a view built on the buffer's own channel pointers at an offset, so process
    // works in place. The last block holds whatever remains, for example 136 samples of 88200.
    for (int start = 0; start < buffer.getNumSamples(); start += size)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(),
                                        buffer.getNumChannels(),
                                        start,
                                        std::min (size, buffer.getNumSamples() - start));
        process (block);
    }
}

void play (TorvaAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int size = blockSize)
{
    // One empty MidiBuffer serves every block.
    juce::MidiBuffer midi;
    inBlocks (buffer, size, [&] (auto& block) { processor.processBlock (block, midi); });
}

/** JUCE's dsp::Oversampling around the same curve, as the plug-in ran it before: each
    block upsampled, shaped at the higher rate with the block's level compensation, and
    filtered back down, channel by channel.
*/
class JucePath final
{
public:
    // The oversampler is built for blockSize samples per channel, so blocks must not exceed 512.
    JucePath (int factor, int channels, float driveToUse)
        : oversampler (factor, channels, blockSize)
        , drive (driveToUse)
    {
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        inBlocks (
            buffer,
            blockSize,
            [this] (juce::AudioBuffer<float>& block)
            {
                // The gain is read from the drive once per block and shared by all channels of
                // that block.
                const float gain = torva::levelCompensation (drive.load (std::memory_order_relaxed));

                for (int c = 0; c < block.getNumChannels(); ++c)
                {
                    // The upsampled samples live in the oversampler's storage, factor times as
                    // many as the block; they are shaped there and filtered down into the same
                    // block.
                    float* upsampled =
                        oversampler.upsample (c, block.getReadPointer (c), block.getNumSamples());
                    torva::shape (upsampled, block.getNumSamples() * oversampler.getFactor(), drive, gain);
                    oversampler.downsample (c, block.getWritePointer (c), block.getNumSamples());
                }
            });
    }

    int getLatencySamples() const noexcept { return oversampler.getLatencySamples(); }

private:
    JuceOversampler oversampler;
    // Atomic because torva::shape takes the drive in that form.
    std::atomic<float> drive;
};

/** libsoxr at its very high quality (linear phase), stereo: up by 2, the curve, down by 2. */
class SoxrRoundTrip final
{
public:
    SoxrRoundTrip (double rate, float driveToUse)
        : drive (driveToUse)
    {
        // The _S specs are split channels: soxr takes one pointer per channel, matching the in,
        // high and out arrays below.
        const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
        // Both resamplers are fixed at two channels, so process reads channels 0 and 1 and the
        // buffer must have at least two.
        up = soxr_create (rate, 2.0 * rate, 2, nullptr, &io, &quality, nullptr);
        down = soxr_create (2.0 * rate, rate, 2, nullptr, &io, &quality, nullptr);

        // 2048 samples per channel: twice the 1024 that a full 512-sample block doubles to.
        for (auto& channel : upsampled)
            channel.resize (4 * blockSize);

        for (auto& channel : output)
            channel.resize (2 * blockSize);
    }

    ~SoxrRoundTrip()
    {
        soxr_delete (up);
        soxr_delete (down);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        inBlocks (buffer,
                  blockSize,
                  [this] (juce::AudioBuffer<float>& block)
                  {
                      const float gain = torva::levelCompensation (drive.load (std::memory_order_relaxed));
                      const float* in[] = { block.getReadPointer (0), block.getReadPointer (1) };
                      float* high[] = { upsampled[0].data(), upsampled[1].data() };
                      float* out[] = { output[0].data(), output[1].data() };
                      // Made counts what soxr actually wrote, which can be fewer than twice the
                      // input in a call, so only that many samples are shaped and handed down.
                      size_t used = 0, made = 0, madeDown = 0;
                      soxr_process (up,
                                    in,
                                    static_cast<size_t> (block.getNumSamples()),
                                    &used,
                                    high,
                                    upsampled[0].size(),
                                    &made);

                      for (float* channel : high)
                          torva::shape (channel, static_cast<int> (made), drive, gain);

                      // The down stage consumes exactly the made shaped samples and writes at most
                      // output's 1024 per channel.
                      soxr_process (down, high, made, &used, out, output[0].size(), &madeDown);
                  });
    }

private:
    std::atomic<float> drive;
    soxr_t up = nullptr, down = nullptr;
    std::array<std::vector<float>, 2> upsampled, output;
};

/** The sine of Signals.h on every channel of a new buffer. */
juce::AudioBuffer<float> sineBuffer (int channels, int length, double rate, double frequency, float amplitude)
{
    // One mono sine, copied onto each channel.
    return onEveryChannel<juce::AudioBuffer<float>> (sine (length, rate, frequency, amplitude), channels);
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int first = 0)
{
    // Channel 0 only, from first to the end; the default 0 takes the whole channel.
    return { buffer.getReadPointer (0) + first, buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// Aliasing: a 5 kHz sine of amplitude 0.5 at Drive 1, everything in 20 Hz to 20 kHz that is
// not a harmonic of it, relative to the fundamental. AliasMeter's window (7-term
// Blackman-Harris, side lobes below -180 dB) leaves the figures to the signal.
constexpr double aliasFrequency = 5000.0;
constexpr int aliasSettle = 8192, aliasLength = 65536;

// Settle, length and rate all scale with factor, so the same stretch of time is analysed. For
// example, at 4x and 44.1 kHz this gives 176400 Hz, skipping 32768 samples and analysing 262144.
double aliasingOf (const std::vector<float>& samples, double rate, int factor = 1)
{
    return AliasMeter::measure (samples,
                                static_cast<size_t> (aliasSettle * factor),
                                static_cast<size_t> (aliasLength * factor),
                                rate * factor,
                                aliasFrequency,
                                20.0,
                                20000.0)
        .totalDecibels;
}

/** The curve's own aliasing at factor times the rate: the sine made at that rate and shaped
    there, as ideal filters would hand it over, and measured over the same band. Whatever
    lands below 20 kHz there stays, however good the filters on the way down.
*/
double curveFloor (int factor, double rate)
{
    // The sine is made directly at the higher rate, so no resampling filter touches it before or
    // after shaping.
    auto signal = sine ((aliasSettle + aliasLength) * factor, rate * factor, aliasFrequency, 0.5f);
    const std::atomic<float> drive{ 1.0f };
    torva::shape (signal.data(), static_cast<int> (signal.size()), drive, torva::levelCompensation (1.0f));
    return aliasingOf (signal, rate, factor);
}

// Passband: the level of a 20 kHz sine against a 1 kHz one at Drive 0, where the curve is
// linear for small signals, over whole periods of both.
double amplitudeAt (const std::vector<float>& samples, double rate, double frequency)
{
    // A single-bin DFT at frequency: w is the step in radians per sample, for example about 2.85
    // for 20 kHz at 44.1 kHz. Twice |sum| over N is the amplitude when N holds whole periods.
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;

    for (size_t n = 0; n < samples.size(); ++n)
        sum += static_cast<double> (samples[n]) * std::polar (1.0, -w * static_cast<double> (n));

    return 2.0 * std::abs (sum) / static_cast<double> (samples.size());
}

double passbandDeviation (const std::function<void (juce::AudioBuffer<float>&)>& process, double rate)
{
    constexpr int settle = 4096;
    // With integer-Hz tones and an integer rate, rate samples hold exactly 1000 periods of 1 kHz
    // and 20000 of 20 kHz.
    const int length = static_cast<int> (rate); // a second: whole periods of both tones
    double levels[2] = {};

    for (const int index : { 0, 1 })
    {
        const double frequency = index == 0 ? 1000.0 : 20000.0;
        auto signal = sineBuffer (1, settle + length, rate, frequency, 0.01f);
        process (signal);
        // The first 4096 samples, where the filters are still filling, are dropped before the
        // level is taken.
        levels[index] = amplitudeAt (channelOf (signal, settle), rate, frequency);
    }

    // For example, levels of 0.00998 at 20 kHz and 0.01 at 1 kHz give about −0.017 dB.
    return 20.0 * std::log10 (levels[1] / levels[0]);
}
} // namespace

int main()
{
    torva::prepareShaper();
    const auto settings = everySetting();
    // The same key as everySetting's first entry, so it reads the Off rows.
    const Setting off{ 1, OversamplingFilters::linearPhase };

    std::printf ("Torva's oversampling on %s, measured in one run.\n\n", torva::dispatch::targetName());

    // Cost: stereo noise at the default Drive in blocks of 512, interleaved repetitions.
    constexpr int repetitions = 7, seconds = 2;
    std::map<double, juce::AudioBuffer<float>> noise;
    std::map<double, std::map<Setting, std::unique_ptr<TorvaAudioProcessor>>> processors;
    std::map<double, std::map<int, std::unique_ptr<JucePath>>> jucePaths;
    std::map<double, std::unique_ptr<SoxrRoundTrip>> soxr;
    std::map<double, std::map<std::string, std::vector<double>>> nanoseconds;

    for (const double rate : rates)
    {
        // 88200 samples at 44.1 kHz and 96000 at 48 kHz.
        const int length = static_cast<int> (rate) * seconds;
        auto& buffer = noise[rate];
        buffer.setSize (2, length);
        // The same seed at each rate, so both rates time the same sequence of values.
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, uniform (random));

        // All processors and comparison paths are built and prepared before timing starts, so
        // construction is never measured.
        for (const auto& setting : settings)
            processors[rate][setting] = preparedProcessor (setting, rate, 2, torva::defaultDrive);

        for (const int factor : OversampledShaper::factors)
            jucePaths[rate][factor] = std::make_unique<JucePath> (factor, 2, torva::defaultDrive);

        soxr[rate] = std::make_unique<SoxrRoundTrip> (rate, torva::defaultDrive);
    }

    // Each repetition cycles through every rate and every path, so a slow stretch of the machine
    // is spread over them.
    for (int repetition = 0; repetition < repetitions; ++repetition)
        for (const double rate : rates)
        {
            const auto timed =
                [&] (const std::string& name, const std::function<void (juce::AudioBuffer<float>&)>& process)
            {
                // A fresh copy of the noise for each timed call, so no path processes another's
                // output.
                auto buffer = noise[rate];
                const double begin = processorSeconds();
                process (buffer);
                nanoseconds[rate][name].push_back ((processorSeconds() - begin) * 1.0e9
                                                   / (2.0 * buffer.getNumSamples()));
            };

            for (const auto& setting : settings)
                timed (nameOf (setting), [&] (auto& buffer) { play (*processors[rate][setting], buffer); });

            for (const int factor : OversampledShaper::factors)
                timed ("JUCE " + std::to_string (factor),
                       [&] (auto& buffer) { jucePaths[rate][factor]->process (buffer); });

            timed ("libsoxr", [&] (auto& buffer) { soxr[rate]->process (buffer); });
        }

    std::printf (
        "Cost: stereo uniform noise in -1..1 at Drive 0.2, blocks of 512, through processBlock;\n"
        "processor time per channel-sample, median of %d interleaved runs of %d s of audio. JUCE:\n"
        "dsp::Oversampling's half-band FIRs (110 dB) around the same curve, as the plug-in had them;\n"
        "libsoxr: its very high quality resampler (linear phase) up by 2, the curve, and down.\n",
        repetitions,
        seconds);

    for (const double rate : rates)
    {
        auto& times = nanoseconds[rate];
        // The Off time divides every vs Off column at this rate.
        const double offTime = median (times["Off"]);
        std::printf ("\nAt %.1f kHz: Off %.2f ns, libsoxr's 2x round trip %.2f ns (%.1fx Off).\n\n",
                     rate / 1000.0,
                     offTime,
                     median (times["libsoxr"]),
                     median (times["libsoxr"]) / offTime);
        std::printf (
            "| Factor | Linear phase, ns | vs Off | Low latency, ns | vs Off | Low latency vs linear phase "
            "| JUCE, ns | JUCE vs linear phase | Linear phase vs libsoxr 2x |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");

        for (const int factor : OversampledShaper::factors)
        {
            const double linear = median (times[nameOf ({ factor, OversamplingFilters::linearPhase })]);
            const double low = median (times[nameOf ({ factor, OversamplingFilters::lowLatency })]);
            // The key matches the "JUCE " names built in the timing loop.
            const double juce = median (times["JUCE " + std::to_string (factor)]);
            std::printf ("| %dx | %.2f | %.1fx | %.2f | %.1fx | %.2fx | %.1f | %.1fx slower | %.2fx |\n",
                         factor,
                         linear,
                         linear / offTime,
                         low,
                         low / offTime,
                         low / linear,
                         juce,
                         juce / linear,
                         linear / median (times["libsoxr"]));
        }
    }

    // Aliasing, with the curve's own at each factor's rate, for each rate.
    std::printf (
        "\nAliasing: 5 kHz sine of amplitude 0.5 at Drive 1, mono, blocks of 512; everything from 20 Hz\n"
        "to 20 kHz that is not a harmonic of 5 kHz, relative to the fundamental (FFT of 65536 samples,\n"
        "7-term Blackman-Harris window, side lobes below -180 dB). Floor: the curve's own aliasing at\n"
        "the factor's rate, which ideal filters would leave.\n\n");
    std::printf ("| Factor | Rate | Floor | Linear phase | Low latency | JUCE | Linear phase below Off | Low "
                 "latency below Off |\n"
                 "|---|---|---:|---:|---:|---:|---:|---:|\n");

    std::map<double, std::map<Setting, double>> aliasing;

    for (const double rate : rates)
    {
        const auto measured = [&] (const std::function<void (juce::AudioBuffer<float>&)>& process)
        {
            auto signal = sineBuffer (1, aliasSettle + aliasLength, rate, aliasFrequency, 0.5f);
            process (signal);
            return aliasingOf (channelOf (signal), rate);
        };

        for (const auto& setting : settings)
        {
            // A new mono processor at Drive 1 for each setting, so no filter state from the timing
            // stage is carried in.
            auto processor = preparedProcessor (setting, rate, 1, 1.0f);
            aliasing[rate][setting] = measured ([&] (auto& signal) { play (*processor, signal); });
        }

        const double offAliasing = aliasing[rate][off];
        std::printf ("| Off | %.1f kHz | %.2f dB | | | | | |\n", rate / 1000.0, offAliasing);

        for (const int factor : OversampledShaper::factors)
        {
            // Built fresh for each factor, mono, at Drive 1.
            JucePath juce (factor, 1, 1.0f);
            const double linear = aliasing[rate][{ factor, OversamplingFilters::linearPhase }];
            const double low = aliasing[rate][{ factor, OversamplingFilters::lowLatency }];
            std::printf ("| %dx | %.1f kHz | %.2f dB | %.2f dB | %.2f dB | %.2f dB | %.2f dB | %.2f dB |\n",
                         factor,
                         rate / 1000.0,
                         curveFloor (factor, rate),
                         linear,
                         low,
                         measured ([&] (auto& signal) { juce.process (signal); }),
                         offAliasing - linear,
                         offAliasing - low);
        }
    }

    // Passband and latency.
    std::printf (
        "\nPassband: the level of a 20 kHz sine against a 1 kHz one (amplitude 0.01, Drive 0), in dB.\n"
        "Latency: as the processor reports it, in samples; tail: how long an impulse's response\n"
        "lasts (to -120 dB), in samples.\n\n");
    std::printf (
        "| Setting | At 20 kHz, 44.1 kHz | At 20 kHz, 48 kHz | Latency, 44.1 kHz | Latency, 48 kHz | Tail |\n"
        "|---|---:|---:|---:|---:|---:|\n");

    for (const auto& setting : settings)
    {
        double deviation[2] = {};
        int latency[2] = {};

        for (size_t r = 0; r < std::size (rates); ++r)
        {
            // Drive 0, so the measured tones pass the curve where it is linear for small signals.
            auto processor = preparedProcessor (setting, rates[r], 1, 0.0f);
            latency[r] = processor->getLatencySamples();
            deviation[r] = passbandDeviation ([&] (auto& signal) { play (*processor, signal); }, rates[r]);
        }

        std::printf ("| %s | %+.4f dB | %+.4f dB | %d (%.2f ms) | %d (%.2f ms) | %d |\n",
                     nameOf (setting).c_str(),
                     deviation[0],
                     deviation[1],
                     latency[0],
                     1000.0 * latency[0] / rates[0],
                     latency[1],
                     1000.0 * latency[1] / rates[1],
                     OversampledShaper::tailSamplesFor (setting.factor, setting.filters));
    }

    for (const int factor : OversampledShaper::factors)
    {
        double deviation[2] = {};
        int latency = 0;

        for (size_t r = 0; r < std::size (rates); ++r)
        {
            // JucePath takes no rate, so its latency is the same at both rates and is printed in
            // both columns.
            JucePath juce (factor, 1, 0.0f);
            latency = juce.getLatencySamples();
            deviation[r] = passbandDeviation ([&] (auto& signal) { juce.process (signal); }, rates[r]);
        }

        std::printf ("| %dx JUCE | %+.4f dB | %+.4f dB | %d | %d | |\n",
                     factor,
                     deviation[0],
                     deviation[1],
                     latency,
                     latency);
    }

    // The timed span covers creating the processor, setting its choices and prepareToPlay, and the
    // processor is destroyed at once.
    const auto startedAt = std::chrono::steady_clock::now();
    (void) preparedProcessor (off, rates[0], 2, torva::defaultDrive);
    std::printf (
        "\nThe first prepareToPlay of an instance builds the filters of every setting: %.2f ms here\n"
        "(later ones only clear them).\n",
        std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - startedAt).count());

    // Switching: the largest step between neighbouring samples around the change, for a
    // 220 Hz sine of amplitude 0.5 at Drive 0.2, against the largest step without a change.
    std::printf (
        "\nSwitching while a 220 Hz sine of amplitude 0.5 plays (Drive 0.2, stereo, 44.1 kHz, blocks of "
        "128):\n"
        "the largest step between neighbouring samples within 2048 samples of the change, relative to\n"
        "the largest step of the same tone at a fixed setting (1.00: no click). Abrupt: the old setting's\n"
        "output up to the change, the new one's after it, as a switch without the crossfade would give.\n\n");
    std::printf ("| Change | Crossfaded | Abrupt |\n|---|---:|---:|\n");

    constexpr double rate = 44100.0;
    constexpr int switchBlock = 128;
    // The change comes at sample 8192, the start of block 64, and the tone runs 4096 samples past
    // it to 12288.
    const int switchAt = switchBlock * 64, toneLength = switchAt + 4096;
    const auto tone = sineBuffer (2, toneLength, rate, 220.0, 0.5f);
    // A fresh processor plays the whole tone at one setting in blocks of 128; these runs serve as
    // the reference and as the halves of the spliced signal.
    const auto playedAt = [&] (Setting setting)
    {
        auto output = tone;
        play (*preparedProcessor (setting, rate, 2, torva::defaultDrive), output, switchBlock);
        return output;
    };
    // The reference step skips the first 1024 samples, so the start of the tone does not set the
    // yardstick.
    const float steady = largestStep (playedAt (off), 1024, toneLength);

    constexpr auto linear = OversamplingFilters::linearPhase, low = OversamplingFilters::lowLatency;
    const std::pair<Setting, Setting> changes[] = {
        { { 1, linear }, { 2, linear } },  { { 1, linear }, { 16, linear } },
        { { 2, linear }, { 16, linear } }, { { 16, linear }, { 1, linear } },
        { { 8, linear }, { 4, linear } },  { { 4, linear }, { 1, linear } },
        { { 8, linear }, { 8, low } },     { { 8, low }, { 8, linear } },
        { { 1, linear }, { 16, low } },    { { 16, low }, { 2, linear } },
    };

    for (const auto& [from, to] : changes)
    {
        auto switched = tone;
        auto processor = preparedProcessor (from, rate, 2, torva::defaultDrive);
        juce::MidiBuffer midi;
        int start = 0;
        inBlocks (switched,
                  switchBlock,
                  [&, to = to] (auto& block)
                  {
                      // switchAt is a multiple of 128, so start meets it exactly at the start of a
                      // block, and the change applies from that block on.
                      if (start == switchAt)
                      {
                          // Render oversampling is set to follow playback, so the new factor also
                          // governs an offline render.
                          processor->setChoices (torva::test::playbackAt (to.factor,
                                                                          torva::settings::sameAsPlayback,
                                                                          to.filters));
                      }

                      processor->processBlock (block, midi);
                      start += block.getNumSamples();
                  });

        // Spliced keeps the old setting's output before switchAt and takes the new one's from it
        // on, with no crossfade.
        const auto before = playedAt (from), after = playedAt (to);
        auto spliced = before;

        for (int c = 0; c < 2; ++c)
            spliced.copyFrom (c, switchAt, after, c, switchAt, toneLength - switchAt);

        std::printf ("| %s to %s | %.2f | %.2f |\n",
                     nameOf (from).c_str(),
                     nameOf (to).c_str(),
                     largestStep (switched, switchAt - 2048, switchAt + 2048) / steady,
                     largestStep (spliced, switchAt - 2048, switchAt + 2048) / steady);
    }

    return 0;
}
