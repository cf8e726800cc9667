#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** AIFF as JUCE reads and writes it, plus 32-bit float files.

    JUCE reads 32-bit float AIFF-C ('fl32') but writes integers only; a render must
    not lose what a float file can hold, so 32 bits here means AIFF-C with 32-bit
    big-endian IEEE floats. 8, 16 and 24 bits are JUCE's own integer AIFF.
*/
class FloatAiffAudioFormat final : public juce::AiffAudioFormat
{
public:
    FloatAiffAudioFormat();
    ~FloatAiffAudioFormat() override;

    juce::Array<int> getPossibleBitDepths() override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatAiffAudioFormat)
};
