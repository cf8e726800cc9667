#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Test signals and their comparison, in plain C++: the same values on every platform and
    in every program, whether it links JUCE or not.
*/
namespace torva::test
{
/** Audio as separate channels of samples. */
using Channels = std::vector<std::vector<float>>;

/** Repeatable noise between -1.5 and 1.5 with a few landmarks at the start (silence,
    0.6, full scale either way), different for every seed.
*/
std::vector<float> noise (int numSamples, std::uint32_t seed);

/** Channels of that noise, channel c from the seed firstSeed + c. */
Channels noiseChannels (int numChannels, int numSamples, std::uint32_t firstSeed);

/** A sine of this amplitude and frequency, starting at phase 0. */
std::vector<float> sine (int numSamples, double sampleRate, double frequency, float amplitude);

/** A new buffer of numChannels channels, each a copy of the samples. Takes any buffer type
    constructed from a channel count and a length that has copyFrom (a juce::AudioBuffer).
*/
template <typename Buffer>
Buffer onEveryChannel (const std::vector<float>& samples, int numChannels)
{
    const auto length = static_cast<int> (samples.size());
    Buffer buffer (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, samples.data(), length);

    return buffer;
}

/** An empty string when the first expected.size() samples of actual hold the same bits as
    expected, otherwise where and how they differ.
*/
std::string bitDifference (const float* actual, const std::vector<float>& expected);

/** The same for every channel: an empty string, or the first channel and sample that differ. */
std::string bitDifference (const Channels& actual, const Channels& expected);

/** Where an impulse came out: the sample furthest from the channel's last one, which is
    what silence gives once the impulse has passed.
*/
int furthestFromSilence (const std::vector<float>& channel);
} // namespace torva::test
