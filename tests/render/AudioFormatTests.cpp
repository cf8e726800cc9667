// The formats the renderer adds to JUCE's: FLAC through libFLAC, and 32-bit float AIFF.

#include <gtest/gtest.h>

#include "Render/FlacAudioFormat.h"
#include "Render/FloatAiffAudioFormat.h"
#include "Render/IntegerQuantiser.h"
#include "RenderTestSupport.h"

#include <limits>
#include <random>

using namespace RenderTestSupport;

namespace
{
/** Samples that an integer file of this depth holds exactly. */
juce::AudioBuffer<float> quantised (int channels, int length, int bits)
{
    // The seed is fixed by depth and channel count, so every run writes the same file and a
    // failure can be repeated.
    std::mt19937 random (static_cast<unsigned> (bits * 7 + channels));
    // At 16 bits fullScale is 32768, so levels run from -32768 to 32767 and each sample is a whole
    // number of 1/32768 steps. A float's 24-bit significand holds such values exactly for depths
    // up to 24.
    const int fullScale = 1 << (bits - 1);
    std::uniform_int_distribution<int> level (-fullScale, fullScale - 1);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, static_cast<float> (level (random)) / static_cast<float> (fullScale));

    // Full scale both ways, and silence.
    buffer.setSample (0, 0, -1.0f);
    // The largest positive step, 32767/32768 at 16 bits. These three writes need a length of at
    // least three, which each caller here gives.
    buffer.setSample (0, 1, static_cast<float> (fullScale - 1) / static_cast<float> (fullScale));
    buffer.setSample (0, 2, 0.0f);
    return buffer;
}
} // namespace

class FlacRoundTrip : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (FlacRoundTrip, GivesBackEverySample)
{
    const auto [bits, channels] = GetParam();
    ScratchFolder folder;
    const auto samples = quantised (channels, 20011, bits);
    writeAudioFile (folder.path ("a.flac"), samples, 96000.0, bits);

    const auto decoded = readAudioFile (folder.path ("a.flac"));
    EXPECT_EQ (decoded.formatName, "FLAC");
    EXPECT_EQ (decoded.bitsPerSample, bits);
    EXPECT_FALSE (decoded.floatingPoint);
    EXPECT_EQ (decoded.sampleRate, 96000.0);

    // The same samples as the WAV reader gives for a WAV file of the same depth.
    writeAudioFile (folder.path ("a.wav"), samples, 96000.0, bits);
    // JUCE's WAV reader gives the reference, so the FLAC reader must scale integers to floats the
    // same way, bit for bit rather than approximately.
    EXPECT_TRUE (sameBits (readAudioFile (folder.path ("a.wav")).samples, decoded.samples));
}

TEST_P (FlacRoundTrip, RendersAsAWavOfTheSameDepthDoes)
{
    const auto [bits, channels] = GetParam();
    ScratchFolder folder;
    writeAudioFile (folder.path ("in.flac"), quantised (channels, 30000, bits), 44100.0, bits);

    for (const char* output : { "out.flac", "out.wav" })
    {
        // The two runs differ only in the output's name, so any difference between the files comes
        // from the writers.
        const auto run = runRenderer ({ folder.path ("in.flac"), folder.path (output), "--drive", "0.35" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
    }

    const auto flac = readAudioFile (folder.path ("out.flac"));
    const auto wav = readAudioFile (folder.path ("out.wav"));
    // No depth option is passed, so both outputs must take the input's 16 or 24 bits.
    EXPECT_EQ (flac.bitsPerSample, bits) << "the input's depth by default";
    EXPECT_EQ (wav.bitsPerSample, bits);
    EXPECT_TRUE (sameBits (wav.samples, flac.samples));

    // And within one step of the processor's own output.
    const auto input = readAudioFile (folder.path ("in.flac")).samples;
    // The reference is processed the way a host would, in blocks of 512 at 44.1 kHz, with Drive at
    // 0.35 at every time.
    const auto expected = processLikeAHost (input, 44100.0, 512, [] (double) { return 0.35f; });
    // One step of the file's depth, 1/32768 at 16 bits or 1/8388608 at 24, allows for rounding the
    // float output to integers.
    const float step = 1.0f / static_cast<float> (1 << (bits - 1));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (flac.samples.getSample (c, i), expected.getSample (c, i), step) << "sample " << i;
}

// Four runs: 16 and 24 bits, each in mono and stereo.
INSTANTIATE_TEST_SUITE_P (Formats,
                          FlacRoundTrip,
                          ::testing::Combine (::testing::Values (16, 24), ::testing::Values (1, 2)));

TEST (Formats, FlacReadsFromAnywhereInTheStream)
{
    ScratchFolder folder;
    const auto samples = quantised (2, 50000, 24);
    writeAudioFile (folder.path ("a.flac"), samples, 44100.0, 24);

    FlacAudioFormat flac;
    // The true argument has JUCE delete the stream if opening fails; otherwise the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::FileInputStream (juce::File (folder.path ("a.flac"))), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 50000);

    // Backwards, forwards, across frame boundaries and past the end.
    for (const int start : { 40000, 3, 4095, 4096, 12345, 49990 })
    {
        juce::AudioBuffer<float> part (2, 700);
        // Both channel flags are set so both channels are filled. From 49990 the read gets 10
        // samples of audio and 690 past the end, which the check below expects as zeros.
        ASSERT_TRUE (reader->read (&part, 0, 700, start, true, true)) << start;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 700; ++i)
                ASSERT_EQ (part.getSample (c, i), start + i < 50000 ? samples.getSample (c, start + i) : 0.0f)
                    << "from " << start << ", sample " << i;
    }
}

TEST (Formats, FlacFromAStreamingEncoderWithoutALengthIsCounted)
{
    ScratchFolder folder;
    const auto samples = quantised (1, 12345, 16);
    writeAudioFile (folder.path ("a.flac"), samples, 44100.0, 16);

    // Zero the 36-bit total in the stream info, as encoders that cannot seek back leave it.
    auto bytes = readTextFile (folder.path ("a.flac"));
    ASSERT_EQ (bytes.substr (0, 4), "fLaC");
    // The 36-bit total is the low half of byte 21 and then bytes 22 to 25. Masking with 0xf0 keeps
    // the high half, which holds the sample size. A zero total means unknown, so the reader must
    // count the samples itself.
    bytes[21] = static_cast<char> (bytes[21] & 0xf0);
    std::fill (bytes.begin() + 22, bytes.begin() + 26, '\0');
    writeTextFile (folder.path ("unknown-length.flac"), bytes);

    const auto decoded = readAudioFile (folder.path ("unknown-length.flac"));
    EXPECT_TRUE (sameBits (samples, decoded.samples));
}

TEST (Formats, DamagedFlacIsAnErrorNotSilence)
{
    ScratchFolder folder;
    writeAudioFile (folder.path ("a.flac"), quantised (2, 50000, 16), 44100.0, 16);

    // Cut the file in the middle of its audio.
    auto bytes = readTextFile (folder.path ("a.flac"));
    // Half the bytes keep the headers and the first frames, so decoding fails partway through the
    // audio rather than on opening.
    writeTextFile (folder.path ("cut.flac"), bytes.substr (0, bytes.size() / 2));
    writeTextFile (folder.path ("out.wav"), "earlier");

    const auto run = runRenderer ({ folder.path ("cut.flac"), folder.path ("out.wav") });
    // Exit code 4 and a message naming the damage. The earlier output must be left byte for byte,
    // neither replaced by silence nor truncated.
    EXPECT_EQ (run.exitCode, 4);
    EXPECT_NE (run.standardError.find ("damaged"), std::string::npos) << run.standardError;
    EXPECT_EQ (readTextFile (folder.path ("out.wav")), "earlier");
}

TEST (Formats, FlacWhoseFramesContradictItsStreamInfoIsRefused)
{
    const struct
    {
        const char* what;
        int channels, bits;                 // the frames'
        int declaredChannels, declaredBits; // the stream info's
        bool lengthLeftOut;                 // so the reader counts the frames when it opens
    } cases[] = {
        { "16-bit frames, 24 declared", 2, 16, 2, 24, false },
        { "24-bit frames, 16 declared", 2, 24, 2, 16, false },
        { "stereo frames, mono declared", 2, 16, 1, 16, false },
        { "mono frames, stereo declared", 1, 16, 2, 16, false },
        { "24-bit frames, 16 declared, the length left out", 2, 24, 2, 16, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder folder;
        writeAudioFile (folder.path ("a.flac"), quantised (c.channels, 5000, c.bits), 44100.0, c.bits);

        // The stream info from byte 8: its channels less one (3 bits) and sample size less
        // one (5 bits) from the low half of byte 20, then the 36-bit total.
        auto bytes = readTextFile (folder.path ("a.flac"));
        ASSERT_EQ (bytes.substr (0, 4), "fLaC");
        const auto field = [&] (std::size_t at) -> unsigned char&
        { return reinterpret_cast<unsigned char&> (bytes[at]); };
        // Byte 20 keeps its high half, the end of the sample rate. Channels less one go in bits 3
        // to 1 and the top bit of the sample size less one goes in bit 0. For 24 declared bits and
        // two channels: 23 is 10111, so 1 << 1 and a 1 go here and 0111 goes into byte 21.
        field (20) = static_cast<unsigned char> ((field (20) & 0xf0) | (c.declaredChannels - 1) << 1
                                                 | (c.declaredBits - 1) >> 4);
        // Byte 21 keeps its low half, the start of the sample total.
        field (21) = static_cast<unsigned char> ((field (21) & 0x0f) | ((c.declaredBits - 1) & 0x0f) << 4);

        if (c.lengthLeftOut)
        {
            // With the total cleared, the reader counts the frames when it opens, so the mismatch
            // must be caught on that path too.
            field (21) &= 0xf0;
            std::fill (bytes.begin() + 22, bytes.begin() + 26, '\0');
        }

        writeTextFile (folder.path ("in.flac"), bytes);
        writeTextFile (folder.path ("out.wav"), precious);
        // Listing the folder first lets the comparison below show that the renderer left no new or
        // partial file behind.
        const auto before = folder.list();

        const auto run = runRenderer ({ folder.path ("in.flac"), folder.path ("out.wav") });
        EXPECT_EQ (run.exitCode, 4) << run.standardError;
        EXPECT_NE (
            run.standardError.find (
                "its audio data is damaged, a FLAC frame's channels or sample size differ from the stream's"),
            std::string::npos)
            << run.standardError;
        EXPECT_EQ (readTextFile (folder.path ("out.wav")), precious);
        EXPECT_EQ (folder.list(), before);
    }
}

TEST (Formats, FloatAiffIsReadBackExactlyByJuce)
{
    ScratchFolder folder;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 22050.0 })
    {
        const auto samples = testSignal (2, 777);
        writeAudioFile (folder.path ("a.aiff"), samples, rate, 32);

        juce::AiffAudioFormat juceAiff;
        std::unique_ptr<juce::AudioFormatReader> reader (
            juceAiff.createReaderFor (new juce::FileInputStream (juce::File (folder.path ("a.aiff"))), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // AIFF stores the rate as an 80-bit extended float, so each of the four rates, 22050
        // included, tests that encoding.
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->lengthInSamples, 777);

        juce::AudioBuffer<float> decoded (2, 777);
        reader->read (&decoded, 0, 777, 0, true, true);
        EXPECT_TRUE (sameBits (samples, decoded));
    }
}

TEST (Formats, IntegerOutputIsRoundedToTheNearestStepAndClipped)
{
    const struct
    {
        float sample;
        int bits, step;
    } cases[] = {
        { 0.0f, 16, 0 },
        { 0.5f, 16, 16384 },
        { -0.5f, 16, -16384 },
        { 100.4f / 32768.0f, 16, 100 },
        { 100.6f / 32768.0f, 16, 101 },
        { -100.6f / 32768.0f, 16, -101 },
        { 32767.0f / 32768.0f, 16, 32767 }, // the largest step stays exact
        { 1.0f, 16, 32767 },                // full scale clips
        { -1.0f, 16, -32768 },
        { 7.0f, 24, 8388607 },
        { -std::numeric_limits<float>::infinity(), 24, -8388608 },
        { std::numeric_limits<float>::quiet_NaN(), 24, 0 },
        { 4194305.0f / 8388608.0f, 24, 4194305 }, // where JUCE's own conversion lands a step low
        { 0.25f, 8, 32 },
    };

    // The quantiser returns the step left-justified in 32 bits: 16384 at 16 bits becomes 16384 ×
    // 65536 and 32 at 8 bits becomes 32 × 2^24. It rounds to nearest symmetrically (100.4 to 100,
    // ±100.6 to ±101). It clips 1.0 to the top step while -1.0 reaches the bottom one, clips
    // infinities and maps NaN to 0.
    for (const auto& c : cases)
        EXPECT_EQ (IntegerQuantiser::quantise (c.sample, c.bits), c.step * (1 << (32 - c.bits)))
            << c.sample << " at " << c.bits << " bits";
}
