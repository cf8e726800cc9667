/*
 * Builds repeatable test signals (seeded xorshift noise that opens with fixed landmark values, and
 * sines) and compares buffers bit for bit, returning the first differing channel and sample as
 * text. noiseChannels calls noise with consecutive seeds, and the Channels overload of
 * bitDifference calls the pointer overload once per channel. furthestFromSilence locates an
 * impulse relative to the channel's final sample.
 */
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>

namespace torva::test
{
std::vector<float> noise (int numSamples, std::uint32_t seed)
{
    std::vector<float> samples (static_cast<size_t> (numSamples));
    // Seed 0 gives state 1 rather than 0, a state from which xorshift would only ever produce
    // zeros.
    std::uint32_t state = seed * 2654435761u + 1u;

    for (auto& sample : samples)
    {
        // xorshift32: the same sequence on every platform and standard library.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits divided by 2^24 give a value in [0, 1), and both the conversion and the
        // division are exact; scaling by 3 and subtracting 1.5 maps it to [-1.5, 1.5).
        sample = (static_cast<float> (state >> 8) / 16777216.0f) * 3.0f - 1.5f;
    }

    const float landmarks[] = { 0.0f, 0.6f, 1.0f, -1.0f, 0.1f, -0.1f };

    // Stops at the buffer's end, so a buffer shorter than the landmarks keeps only the first of
    // them.
    for (size_t i = 0; i < std::size (landmarks) && i < samples.size(); ++i)
        samples[i] = landmarks[i];

    return samples;
}

Channels noiseChannels (int numChannels, int numSamples, std::uint32_t firstSeed)
{
    Channels channels;

    for (int c = 0; c < numChannels; ++c)
        channels.push_back (noise (numSamples, firstSeed + static_cast<std::uint32_t> (c)));

    return channels;
}

std::vector<float> sine (int numSamples, double sampleRate, double frequency, float amplitude)
{
    constexpr double pi = 3.141592653589793238;
    std::vector<float> samples (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
        samples[static_cast<size_t> (i)] =
            amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * i / sampleRate));

    return samples;
}

std::string bitDifference (const float* actual, const std::vector<float>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // memcmp compares bits, so -0.0 differs from 0.0 and a NaN matches an identical NaN,
        // unlike ==. actual must hold at least expected.size() samples.
        if (std::memcmp (actual + i, &expected[i], sizeof (float)) != 0)
        {
            std::ostringstream text;
            // Nine significant digits print any float distinctly, so two different values never
            // show the same text.
            text.precision (9);
            text << "sample " << i << " is " << actual[i] << ", expected " << expected[i];
            return text.str();
        }
    }

    return {};
}

std::string bitDifference (const Channels& actual, const Channels& expected)
{
    // Only expected's channels are walked, so actual needs at least that many channels, each at
    // least as long.
    for (size_t c = 0; c < expected.size(); ++c)
        if (const auto difference = bitDifference (actual[c].data(), expected[c]); !difference.empty())
            return "channel " + std::to_string (c) + ": " + difference;

    return {};
}

int furthestFromSilence (const std::vector<float>& channel)
{
    // back() needs a non-empty channel. Only a strictly larger distance moves furthest, so ties
    // keep the earliest index: {0, 0.5, -0.5, 0} gives 1.
    const float silence = channel.back();
    size_t furthest = 0;

    for (size_t i = 0; i < channel.size(); ++i)
        if (std::abs (channel[i] - silence) > std::abs (channel[furthest] - silence))
            furthest = i;

    return static_cast<int> (furthest);
}
} // namespace torva::test
