// The host's bypass, measured in one run through the processor's own processBlock and
// processBlockBypassed: the step where it switches, into bypass and out of it, against the
// tone's own steps, and what a bypassed block costs against a processed one. Beside them,
// the way that was not taken: keeping the oversampled processing running on the input
// while bypassed (its output unheard), so that leaving bypass needs no warm-up, built here
// from the same parts (OversampledShaper, BypassCrossfade).

#include "Bypass/BypassCrossfade.h"
#include "DSP/Crossfade.h"
#include "DSP/OverdriveCurve.h"
#include "Measures.h"
#include "Oversampling/OversampledShaper.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "SettingsCases.h"
#include "Signals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace torva::test;

// Everything runs at 44.1 kHz. factors lists the oversampling factors that the cost table goes
// through.
constexpr double rate = 44100.0;
constexpr int factors[] = { 1, 2, 4, 8, 16 };

// The choices, Drive, rate and block size are all set before prepareToPlay, so the processor
// prepares with them in place.
std::unique_ptr<TorvaAudioProcessor> preparedProcessor (int factor, float drive, int blockSize)
{
    auto processor = std::make_unique<TorvaAudioProcessor>();
    processor->setChoices (playbackAt (factor));
    processor->getDriveParameter().setValue (drive);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Plays the buffer through in place, in blocks; process handles one block. */
void play (juce::AudioBuffer<float>& buffer,
           int blockSize,
           const std::function<void (juce::AudioBuffer<float>& block, int start)>& process)
{
    // Each block is a view into the buffer's own channel memory from start onward, so process
    // changes the buffer in place. The last block is shorter when the length is not a multiple of
    // blockSize: 700 samples in blocks of 128 end with a block of 60.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int count = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(),
                                        buffer.getNumChannels(),
                                        start,
                                        count);
        process (block, start);
    }
}

/** The way not taken: one factor's processing (linear phase), kept running on the input
    while bypassed, its output unheard, under the same bypass crossfade, which then needs
    no warm-up.
*/
class ProcessingKeptRunning final
{
public:
    // The crossfade is made for the largest latency of any setting. input holds 8192 samples per
    // channel, which caps the size of each piece.
    ProcessingKeptRunning (int factorToUse, float driveToUse)
        : factor (factorToUse)
        , drive (driveToUse)
        , bypass (torva::OversampledShaper::largestLatency())
        , input (2, 8192)
    {
        engine.reset (factor, filters);
        bypass.setFadeSamples (torva::crossfadeSamples (rate));
        bypass.reset (false);
    }

    void process (juce::AudioBuffer<float>& block, bool bypassed)
    {
        // The level compensation is worked out from Drive on every call, as the processor does per
        // block.
        const float gain = torva::levelCompensation (drive.load());
        const BypassCrossfade::Request request{ bypassed,
                                                torva::OversampledShaper::latencyFor (factor, filters),
                                                0 };
        std::array<float*, 2> piece{};

        // Splits the block into pieces of at most 8192 samples, the size of input, and then of
        // whatever length beginPiece grants. offset advances by that length until the block is
        // used up.
        for (int offset = 0; offset < block.getNumSamples();)
        {
            for (int c = 0; c < 2; ++c)
                piece[static_cast<size_t> (c)] = block.getWritePointer (c, offset);

            const int available = std::min (block.getNumSamples() - offset, 8192);

            // The copy of the piece is taken before beginPiece gets it, so the unheard processing
            // always runs on the input as it came in.
            for (int c = 0; c < 2; ++c)
                input.copyFrom (c, 0, piece[static_cast<size_t> (c)], available);

            const auto next = bypass.beginPiece (piece.data(), 2, available, request);

            // Processed in place, or processed in the copy and dropped.
            std::array<float*, 2> processed{ input.getWritePointer (0), input.getWritePointer (1) };
            // When next.process is set, the shaper runs in place on the heard piece. Otherwise it
            // runs on the copy in input, which keeps its filters fed while the crossfade decides
            // what the piece holds.
            engine.process (next.process ? piece.data() : processed.data(),
                            2,
                            next.length,
                            factor,
                            filters,
                            drive,
                            gain);

            bypass.endPiece (piece.data(), 2, next);
            offset += next.length;
        }
    }

private:
    static constexpr auto filters = torva::OversamplingFilters::linearPhase;
    const int factor;
    std::atomic<float> drive;
    torva::OversampledShaper engine;
    BypassCrossfade bypass;
    juce::AudioBuffer<float> input;
};

} // namespace

int main()
{
    // Steps: into bypass and out of it eight times each, every 40 blocks, so that the
    // switches meet the tone at different phases.
    constexpr int blockSize = 128, every = 40 * blockSize, switches = 16, length = (switches + 1) * every;
    // The window is how many samples after each switch are searched for the largest step. length
    // here is 17 times 5120, which is 87040 samples.
    constexpr int window = 2048;
    const auto tone = onEveryChannel<juce::AudioBuffer<float>> (sine (length, rate, 220.0, 0.5f), 2);
    juce::MidiBuffer midi;

    std::printf (
        "Switching bypass while a 220 Hz sine of amplitude 0.5 plays (stereo, 44.1 kHz, blocks of 128),\n"
        "8 times each way, at different phases of the tone: the largest step between neighbouring\n"
        "samples within %d samples after a switch, relative to the larger of the largest steps of the\n"
        "processed tone and of the tone itself (1.00: no click). Before: JUCE's default bypass, the\n"
        "input as it is, and the processing resumed where it stopped. Cut: the processed tone up to the\n"
        "switch and the tone delayed by the latency after it, or the other way round. Crossfaded:\n"
        "Torva's bypass, the filters started again and warmed up on leaving it. Kept running: the\n"
        "processing kept running on the input while bypassed, the same crossfade without a warm-up.\n\n",
        window);
    std::printf ("| Drive | Oversampling | Switch | Before | Cut | Crossfaded | Kept running |\n");
    std::printf ("|---:|---|---|---:|---:|---:|---:|\n");

    for (const float drive : { 0.2f, 1.0f })
        for (const int factor : { 1, 8 })
        {
            const int latency =
                torva::OversampledShaper::latencyFor (factor, torva::OversamplingFilters::linearPhase);
            // True for the odd stretches of 5120 samples. The first switch into bypass is
            // therefore at sample 5120 and the first switch out at 10240, giving eight switches of
            // each kind.
            const auto bypassed = [] (int start) { return (start / every) % 2 == 1; };
            auto processed = tone;
            auto straight = preparedProcessor (factor, drive, blockSize);
            play (processed, blockSize, [&] (auto& block, int) { straight->processBlock (block, midi); });
            // The reference step is the larger of the processed tone's largest step after its
            // first 4096 samples and the dry tone's largest step over the whole length.
            const float own = std::max (largestStep (processed, 4096, length), largestStep (tone, 0, length));

            // The tone through a processor that the host bypasses every other stretch.
            const auto playBypassedNowAndThen =
                [&] (auto& buffer, TorvaAudioProcessor& processor, auto&& bypass)
            {
                play (buffer,
                      blockSize,
                      [&] (auto& block, int start)
                      {
                          if (bypassed (start))
                              bypass (processor, block);
                          else
                              processor.processBlock (block, midi);
                      });
            };

            auto before = tone;
            // The base class is named explicitly, so JUCE's own processBlockBypassed runs instead
            // of Torva's override.
            playBypassedNowAndThen (before,
                                    *preparedProcessor (factor, drive, blockSize),
                                    [&] (TorvaAudioProcessor& old, auto& block)
                                    { old.juce::AudioProcessor::processBlockBypassed (block, midi); });

            // Starts from the processed tone and replaces every sample in a bypassed block with
            // the dry tone delayed by the latency. For example, i = 5130 lies in the block
            // starting at 5120, so it takes tone at 5130 minus latency.
            auto cut = processed;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    if (bypassed (i - i % blockSize))
                        cut.setSample (c, i, tone.getSample (c, i - latency));

            auto crossfaded = tone;
            playBypassedNowAndThen (crossfaded,
                                    *preparedProcessor (factor, drive, blockSize),
                                    [&] (TorvaAudioProcessor& torva, auto& block)
                                    { torva.processBlockBypassed (block, midi); });

            // Without oversampling there is no alternative to build, so the Kept running column
            // repeats Crossfaded.
            auto keptRunning = crossfaded;

            if (factor != 1)
            {
                keptRunning = tone;
                ProcessingKeptRunning alternative (factor, drive);
                play (keptRunning,
                      blockSize,
                      [&] (auto& block, int start) { alternative.process (block, bypassed (start)); });
            }

            for (const auto& [name, first] : { std::pair<const char*, int>{ "into bypass", every },
                                               std::pair<const char*, int>{ "out of bypass", 2 * every } })
            {
                // first is copied into the lambda, because C++17 lambdas cannot capture a
                // structured binding. Into bypass, the switches checked are at 5120, 15360 and on
                // up to 76800; out of bypass, at 10240 up to 81920; eight of each. The largest
                // step found is divided by the reference step.
                const auto step = [&, first = first] (const juce::AudioBuffer<float>& output)
                {
                    float largest = 0.0f;

                    for (int at = first; at < length; at += 2 * every)
                        largest = std::max (largest, largestStep (output, at, at + window));

                    return static_cast<double> (largest / own);
                };

                std::printf ("| %.1f | %s | %s | %.2f | %.2f | %.2f | %.2f |\n",
                             static_cast<double> (drive),
                             factorName (factor).c_str(),
                             name,
                             step (before),
                             step (cut),
                             step (crossfaded),
                             step (keptRunning));
            }
        }

    // Cost: stereo noise at the default Drive in blocks of 512, fully bypassed against
    // processed, interleaved repetitions.
    constexpr int repetitions = 7, seconds = 2, costBlock = 512;
    // 88200 samples per channel. The fixed seed gives the same noise on every run.
    const int noiseLength = static_cast<int> (rate) * seconds;
    juce::AudioBuffer<float> noise (2, noiseLength);
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noiseLength; ++i)
            noise.setSample (c, i, uniform (random));

    // Each factor has its own processor for processing and another for bypassing, so each keeps
    // its own state from one repetition to the next.
    std::map<int, std::unique_ptr<TorvaAudioProcessor>> processing, bypassing;
    std::map<int, std::unique_ptr<ProcessingKeptRunning>> kept;
    std::map<int, std::vector<double>> processedNs, bypassedNs, keptNs;

    for (const int factor : factors)
    {
        processing[factor] = preparedProcessor (factor, torva::defaultDrive, costBlock);
        bypassing[factor] = preparedProcessor (factor, torva::defaultDrive, costBlock);

        if (factor != 1)
            kept[factor] = std::make_unique<ProcessingKeptRunning> (factor, torva::defaultDrive);
    }

    // Every run starts from a fresh copy of the noise. Dividing by twice noiseLength, 176400
    // channel-samples, gives nanoseconds per channel-sample.
    const auto timed = [&] (const std::function<void (juce::AudioBuffer<float>&)>& process)
    {
        auto buffer = noise;
        const double begin = processorSeconds();
        play (buffer, costBlock, [&] (auto& block, int) { process (block); });
        return (processorSeconds() - begin) * 1.0e9 / (2.0 * noiseLength);
    };

    // Each repetition goes through every factor and every way of running before the next
    // repetition starts, so slow drift spreads over all of them alike.
    for (int repetition = 0; repetition < repetitions; ++repetition)
        for (const int factor : factors)
        {
            processedNs[factor].push_back (
                timed ([&] (auto& block) { processing[factor]->processBlock (block, midi); }));
            bypassedNs[factor].push_back (
                timed ([&] (auto& block) { bypassing[factor]->processBlockBypassed (block, midi); }));

            // Passing true on every block keeps it bypassed from the first block on, as the
            // bypassed processor is.
            if (factor != 1)
                keptNs[factor].push_back (timed ([&] (auto& block) { kept[factor]->process (block, true); }));
        }

    std::printf (
        "\nCost: stereo uniform noise in -1..1 at Drive 0.2, blocks of 512, processor time, median of\n"
        "%d interleaved runs of %d s of audio, bypassed from the first block on.\n\n",
        repetitions,
        seconds);
    std::printf ("| Oversampling | Processed, ns per channel-sample | Bypassed | Bypassed vs processed "
                 "| Kept running | Kept running vs processed |\n");
    std::printf ("|---|---:|---:|---:|---:|---:|\n");

    for (const int factor : factors)
    {
        // The median over the seven repetitions.
        const double processed = median (processedNs[factor]), bypassed = median (bypassedNs[factor]);

        // Factor 1 has no kept-running measurement, so its last two cells stay empty.
        if (factor == 1)
        {
            std::printf ("| %s | %.2f | %.2f | %.3fx | | |\n",
                         factorName (factor).c_str(),
                         processed,
                         bypassed,
                         bypassed / processed);
            continue;
        }

        const double running = median (keptNs[factor]);
        std::printf ("| %s | %.2f | %.2f | %.3fx | %.2f | %.2fx |\n",
                     factorName (factor).c_str(),
                     processed,
                     bypassed,
                     bypassed / processed,
                     running,
                     running / processed);
    }

    std::printf (
        "\nLatency and tail of each setting, in samples at any rate, and in ms at 44.1 / 48 kHz; leaving\n"
        "bypass, the filters warm up for the tail, then the %d-sample fade (at 44.1 kHz) runs.\n\n",
        torva::crossfadeSamples (rate));
    std::printf ("| Oversampling | Filters | Latency | Tail | Tail, ms | Leaving bypass, ms at 44.1 kHz |\n");
    std::printf ("|---|---|---:|---:|---:|---:|\n");

    // With factor 1 the filters column stays empty. The last column adds the crossfade's length to
    // the tail: a tail of 441 samples alone would be 10.00 ms at 44.1 kHz and 9.19 ms at 48 kHz.
    for (const auto& settings : torva::test::everyPlaybackChoice())
    {
        const int factor = playbackOf (settings);
        const int tail = torva::OversampledShaper::tailSamplesFor (factor, filtersOf (settings));
        std::printf ("| %s | %s | %d | %d | %.2f / %.2f | %.2f |\n",
                     factorName (factor).c_str(),
                     factor == 1                                                      ? ""
                     : filtersOf (settings) == torva::OversamplingFilters::lowLatency ? "low latency"
                                                                                      : "linear phase",
                     torva::OversampledShaper::latencyFor (factor, filtersOf (settings)),
                     tail,
                     1000.0 * tail / 44100.0,
                     1000.0 * tail / 48000.0,
                     1000.0 * (tail + torva::crossfadeSamples (rate)) / rate);
    }

    return 0;
}
