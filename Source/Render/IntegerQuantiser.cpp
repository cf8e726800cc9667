/*
 * Converts float buffers into left-justified integer samples for JUCE's writers, counting the
 * samples that lie beyond full scale. The per-channel scratch vectors and the pointer array are
 * kept between write calls and are resized for each block.
 */
#include "Render/IntegerQuantiser.h"

#include <algorithm>
#include <cmath>

IntegerQuantiser::IntegerQuantiser (int numChannels, int bitsPerSample)
    : bits (bitsPerSample)
    , channels (static_cast<size_t> (numChannels))
    , pointers (static_cast<size_t> (numChannels) + 1, nullptr)
{
    jassert (bits >= 8 && bits <= 24);
}

int IntegerQuantiser::quantise (float sample, int bitsPerSample) noexcept
{
    const double fullScale = static_cast<double> (1 << (bitsPerSample - 1));
    const double x = std::isnan (sample) ? 0.0 : static_cast<double> (sample);
    // At 16 bits full scale is 32768: 0.5 becomes 16384, while 1.0 would be 32768 and is clamped
    // to 32767.
    const auto step = static_cast<int> (std::clamp (std::round (x * fullScale), -fullScale, fullScale - 1.0));
    // Shifting as unsigned keeps negative steps well defined: -1 at 16 bits becomes 0xffff0000.
    return static_cast<int> (static_cast<juce::uint32> (step) << (32 - bitsPerSample));
}

bool IntegerQuantiser::write (juce::AudioFormatWriter& writer,
                              const juce::AudioBuffer<float>& buffer,
                              int start,
                              int count)
{
    for (size_t channel = 0; channel < channels.size(); ++channel)
    {
        auto& samples = channels[channel];
        samples.resize (static_cast<size_t> (count));
        const auto* source = buffer.getReadPointer (static_cast<int> (channel), start);

        for (size_t i = 0; i < samples.size(); ++i)
        {
            // Exactly ±1.0 is not counted, and NaN fails both comparisons, so it is not counted
            // either.
            if (source[i] > 1.0f || source[i] < -1.0f)
                ++clipped;

            samples[i] = quantise (source[i], bits);
        }

        pointers[channel] = samples.data();
    }

    return writer.write (pointers.data(), count);
}
