#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

/** What the benchmarks and tests measure their runs with. */
namespace torva::test
{
/** The middle value (the upper one of an even count): what a timing settles on when other
    work on the machine only ever makes some runs slower.
*/
double median (std::vector<double> values);

/** This thread's processor time in seconds: on a machine shared with other jobs it is what
    the work costs, where the wall clock also counts the waiting.
*/
double processorSeconds();

/** How the result tables name an oversampling factor: "Off", "2x", ... */
std::string factorName (int factor);

/** The largest step between neighbouring samples of any channel, from sample first up to
    (not including) last: a click is a step far larger than the signal itself makes. Takes
    any buffer that has getNumChannels, getNumSamples and getSample (a juce::AudioBuffer).
*/
template <typename Buffer>
float largestStep (const Buffer& buffer, int first, int last = std::numeric_limits<int>::max())
{
    float largest = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = std::max (first, 1); i < std::min (last, buffer.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (buffer.getSample (c, i) - buffer.getSample (c, i - 1)));

    return largest;
}
} // namespace torva::test
