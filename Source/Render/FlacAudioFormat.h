#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

/** FLAC files through the system's libFLAC.

    Reads any FLAC stream (mono or multichannel, 4 to 32 bits) and writes 16- or
    24-bit files. Samples travel as JUCE's left-justified 32-bit integers, like
    the WAV and AIFF codecs, so a FLAC file and a WAV file of the same bit depth
    hold and give back exactly the same samples.
*/
class FlacAudioFormat final : public juce::AudioFormat
{
public:
    FlacAudioFormat();
    ~FlacAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** What a reader of this format has found wrong with its stream's frames, as a phrase
        ("a FLAC frame's channels or sample size differ from the stream's"); empty while it
        has found nothing it can name, and for readers of other formats.
    */
    static std::string problemFoundBy (const juce::AudioFormatReader& reader);

    /** Needs a stream that can seek back, to complete the header once all audio is in. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacAudioFormat)
};
