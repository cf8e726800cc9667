#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** Float samples into an integer file.

    Each sample is rounded to the nearest step of the file's bit depth and clipped at
    full scale, then handed over left-justified in 32 bits, as JUCE's integer writers
    take it. (JUCE's own float conversion scales by 2^31 - 1 and its writers then
    truncate, which puts many samples one step low.) NaN, which no integer file can
    hold, becomes 0.
*/
class IntegerQuantiser final
{
public:
    /** bitsPerSample from 8 to 24. */
    IntegerQuantiser (int numChannels, int bitsPerSample);

    /** One sample, left-justified: the step times 2^(32 - bitsPerSample). */
    static int quantise (float sample, int bitsPerSample) noexcept;

    /** Quantises count samples of every channel from start on and writes them. */
    bool
    write (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, int start, int count);

    /** How many samples written so far were beyond full scale. */
    juce::int64 getClippedSamples() const noexcept { return clipped; }

private:
    const int bits;
    std::vector<std::vector<int>> channels;
    std::vector<const int*> pointers;
    juce::int64 clipped = 0;

    JUCE_DECLARE_NON_COPYABLE (IntegerQuantiser)
};
