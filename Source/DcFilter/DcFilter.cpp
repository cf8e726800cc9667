#include "DcFilter/DcFilter.h"

#include "DSP/Crossfade.h"
#include "DSP/ExactExp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torva
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Below this a float is subnormal: such values count as zero, in and out. */
constexpr double smallestNormalFloat = static_cast<double> (std::numeric_limits<float>::min());

double usableRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
}

float toFloat (double value) noexcept
{
    return std::fabs (value) < smallestNormalFloat ? 0.0f : static_cast<float> (value);
}
} // namespace

double DcFilter::poleFor (double sampleRate) noexcept
{
    return exactExp (-(twoPi * cornerHz) / usableRate (sampleRate));
}

int DcFilter::tailSamplesFor (double sampleRate) noexcept
{
    // The response to an impulse is 1, then -(1 - R) R^(n-1) at sample n: the first n where
    // that is below 10^-6 (-120 dB of the 1), found with the same exp as R, so that every
    // system reports the same.
    const double w = (twoPi * cornerHz) / usableRate (sampleRate);
    const double step = 1.0 - exactExp (-w);
    const auto below = [&] (int n) { return step * exactExp (-w * (n - 1)) < 1.0e-6; };
    int low = 1, high = 1;

    while (!below (high) && high < (1 << 30))
        high *= 2;

    while (low < high)
    {
        const int middle = low + (high - low) / 2;

        if (below (middle))
            high = middle;
        else
            low = middle + 1;
    }

    return low;
}

void DcFilter::prepare (double sampleRate, int fadeSamples) noexcept
{
    if (usableRate (sampleRate) != rate)
    {
        rate = usableRate (sampleRate);
        pole = poleFor (rate);
    }

    preparedFade = std::clamp (fadeSamples, 1, 16384);
}

void DcFilter::reset (bool on) noexcept
{
    for (auto& state : states)
        state = {};

    fade = preparedFade;
    position = on ? 0 : fade;
}

double DcFilter::filtered (State& state, float input) const noexcept
{
    // Subnormal input is zero whether or not the CPU treats it so (NaN stays NaN).
    const double x = std::fabs (input) < smallestNormalFloat ? 0.0 : static_cast<double> (input);
    const double y = (x - state.previousInput) + pole * state.previousOutput;

    if (!(std::fabs (y) <= std::numeric_limits<double>::max()))
    {
        state = {};
        return y;
    }

    const double kept = std::fabs (y) < smallestNormalFloat ? 0.0 : y;
    state.previousInput = x;
    state.previousOutput = kept;
    return kept;
}

void DcFilter::process (float* const* channels, int numChannels, int numSamples, bool on) noexcept
{
    numChannels = std::clamp (numChannels, 0, maximumChannels);

    if (position == fade)
    {
        if (!on)
            return;

        // From off: from silence, where the output is the input, then fading to the filtered.
        for (auto& state : states)
            state = {};
    }

    int i = 0;

    // While a fade runs: the filtered signal and the unfiltered mixed, sample by sample.
    for (; i < numSamples && (on ? position > 0 : position < fade); ++i)
    {
        position += on ? -1 : 1;
        const double share = raisedCosine (position, fade);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& sample = channels[c][i];
            const double input =
                std::fabs (sample) < smallestNormalFloat ? 0.0 : static_cast<double> (sample);
            const double output = filtered (states[c], sample);
            sample = position == fade
                         ? sample
                         : (position == 0 ? toFloat (output) : toFloat (output + share * (input - output)));
        }
    }

    if (!on)
        return;

    // On: the filter alone, both channels in one pass (their sums run side by side).
    if (numChannels == 2)
    {
        float* left = channels[0];
        float* right = channels[1];

        for (; i < numSamples; ++i)
        {
            left[i] = toFloat (filtered (states[0], left[i]));
            right[i] = toFloat (filtered (states[1], right[i]));
        }
    }
    else if (numChannels == 1)
    {
        for (float* samples = channels[0]; i < numSamples; ++i)
            samples[i] = toFloat (filtered (states[0], samples[i]));
    }
}
} // namespace torva
