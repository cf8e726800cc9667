// What each oversampling factor buys and costs, through the processor's own processBlock,
// all measured in this one run: the aliasing left on a 5 kHz sine at Drive 1, the
// processing time per sample against Off, the latency at 44.1 and 48 kHz, and how large
// the step is where the factor changes while a tone plays, against an abrupt change.

#include "AliasMeter.h"
#include "Measures.h"
#include "Parameters/DriveParameter.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace torva::test;

constexpr int factors[] = { 1, 2, 4, 8, 16 };

std::unique_ptr<TorvaAudioProcessor> preparedProcessor (int factor, double sampleRate, int blockSize)
{
    auto processor = std::make_unique<TorvaAudioProcessor>();
    OversamplingSettings settings;
    settings.playback = factor;
    processor->setOversampling (settings);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Plays the buffer through in place, in blocks; beforeBlock runs before each one. */
template <typename BeforeBlock>
void play (TorvaAudioProcessor& processor,
           juce::AudioBuffer<float>& buffer,
           int blockSize,
           BeforeBlock beforeBlock)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        beforeBlock (start);
        const int count = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(),
                                        buffer.getNumChannels(),
                                        start,
                                        count);
        processor.processBlock (block, midi);
    }
}

void play (TorvaAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    play (processor, buffer, blockSize, [] (int) {});
}

} // namespace

int main()
{
    constexpr double rate = 44100.0;

    // Aliasing: the renderer benchmark's signal and meter, through processBlock.
    std::printf (
        "Aliasing: 5 kHz sine, amplitude 0.5, Drive 1, 44.1 kHz, mono, blocks of 512, through\n"
        "processBlock. Everything that is not a harmonic of 5 kHz, relative to the fundamental.\n\n");
    std::map<int, AliasMeter::Result> alias;

    for (const int factor : factors)
    {
        auto processor = preparedProcessor (factor, rate, 512);
        processor->getDriveParameter().setValue (1.0f);
        auto samples = sine (8192 + 65536, rate, 5000.0, 0.5f);
        float* channel = samples.data();
        juce::AudioBuffer<float> buffer (&channel, 1, static_cast<int> (samples.size())); // in place
        play (*processor, buffer, 512);
        alias[factor] = AliasMeter::measure (samples, 8192, 65536, rate, 5000.0);
    }

    // Cost: stereo noise at the default Drive in blocks of 512, interleaved repetitions.
    constexpr int repetitions = 7, seconds = 2, blockSize = 512;
    const int length = static_cast<int> (rate) * seconds;
    juce::AudioBuffer<float> noise (2, length);
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            noise.setSample (c, i, uniform (random));

    std::map<int, std::unique_ptr<TorvaAudioProcessor>> processors;
    std::map<int, std::vector<double>> nanoseconds;
    std::map<int, double> prepareMilliseconds;

    for (const int factor : factors)
    {
        const auto start = std::chrono::steady_clock::now();
        processors[factor] = preparedProcessor (factor, rate, blockSize);
        prepareMilliseconds[factor] =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    for (int repetition = 0; repetition < repetitions; ++repetition)
        for (const int factor : factors)
        {
            auto buffer = noise;
            const double begin = processorSeconds();
            play (*processors[factor], buffer, blockSize);
            nanoseconds[factor].push_back ((processorSeconds() - begin) * 1.0e9 / (2.0 * length));
        }

    std::printf (
        "Cost: stereo uniform noise in -1..1 at Drive 0.2, blocks of 512, processor time, median of\n"
        "%d interleaved runs of %d s of audio. Latency: reported by the processor, prepared at each "
        "rate.\n\n",
        repetitions,
        seconds);
    std::printf ("| Oversampling | Aliasing, total | Strongest alias | ns per channel-sample | Cost vs Off "
                 "| Latency at 44.1 kHz | Latency at 48 kHz |\n");
    std::printf ("|---|---:|---:|---:|---:|---:|---:|\n");

    const double off = median (nanoseconds[1]);

    for (const int factor : factors)
    {
        const int latency44 = preparedProcessor (factor, 44100.0, 512)->getLatencySamples();
        const int latency48 = preparedProcessor (factor, 48000.0, 512)->getLatencySamples();
        const double ns = median (nanoseconds[factor]);
        std::printf ("| %s | %.1f dB | %.1f dB (%.0f Hz) | %.2f | %.1fx | %d (%.2f ms) | %d (%.2f ms) |\n",
                     factorName (factor).c_str(),
                     alias[factor].totalDecibels,
                     alias[factor].strongestDecibels,
                     alias[factor].strongestFrequency,
                     ns,
                     ns / off,
                     latency44,
                     1000.0 * latency44 / 44100.0,
                     latency48,
                     1000.0 * latency48 / 48000.0);
    }

    std::printf ("\nThe first prepareToPlay of an instance builds the filters of every factor: %.2f ms here\n"
                 "(later ones only clear them).\n",
                 prepareMilliseconds[1]);

    // Switching: the largest step between neighbouring samples around the change, for a
    // 220 Hz sine of amplitude 0.5 at Drive 0.2, against the largest step without a change.
    std::printf (
        "\nSwitching while a 220 Hz sine of amplitude 0.5 plays (Drive 0.2, stereo, blocks of 128): the\n"
        "largest step between neighbouring samples within 2048 samples of the change, relative to the\n"
        "largest step of the same tone at a fixed factor (1.00: no click). Abrupt: the old factor's\n"
        "output up to the change, the new one's after it, as a switch without the crossfade would give.\n\n");
    std::printf ("| Change | Crossfaded | Abrupt |\n|---|---:|---:|\n");

    const int switchAt = 128 * 64, toneLength = switchAt + 4096;
    const auto tone = onEveryChannel<juce::AudioBuffer<float>> (sine (toneLength, rate, 220.0, 0.5f), 2);
    auto steadyOutput = tone;
    play (*preparedProcessor (1, rate, 128), steadyOutput, 128);
    const float steady = largestStep (steadyOutput, 1024, toneLength);

    const std::pair<int, int> changes[] = { { 1, 2 }, { 1, 16 }, { 2, 16 }, { 16, 1 }, { 8, 4 }, { 4, 1 } };

    for (const auto& [from, to] : changes)
    {
        auto switched = tone;
        auto processor = preparedProcessor (from, rate, 128);
        play (*processor,
              switched,
              128,
              [&, to = to] (int start)
              {
                  if (start == switchAt)
                  {
                      OversamplingSettings settings;
                      settings.playback = to;
                      processor->setOversampling (settings);
                  }
              });

        auto before = tone, after = tone;
        play (*preparedProcessor (from, rate, 128), before, 128);
        play (*preparedProcessor (to, rate, 128), after, 128);
        auto spliced = before;

        for (int c = 0; c < 2; ++c)
            spliced.copyFrom (c, switchAt, after, c, switchAt, toneLength - switchAt);

        std::printf ("| %s to %s | %.2f | %.2f |\n",
                     factorName (from).c_str(),
                     factorName (to).c_str(),
                     largestStep (switched, switchAt - 2048, switchAt + 2048) / steady,
                     largestStep (spliced, switchAt - 2048, switchAt + 2048) / steady);
    }

    return 0;
}
