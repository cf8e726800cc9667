/*
 * Writes 32-bit float audio as AIFF-C and hands every other bit depth to JUCE's integer AIFF
 * writer. The float writer puts a provisional header at the stream's current position and appends
 * interleaved big-endian floats after it. On destruction it seeks back, rewrites the header with
 * the final frame count and chunk lengths, then returns to the end of the audio. The stream must
 * therefore allow seeking back, and the lengths in the file are only right once the writer is
 * deleted.
 */
#include "Render/FloatAiffAudioFormat.h"

#include "DSP/FloatBits.h"

#include <cmath>
#include <cstring>

namespace
{
/** AIFF-C with uncompressed 32-bit float samples: FORM 'AIFC', FVER, COMM with
    compression type 'fl32', SSND. The header is written at the start and again,
    with the final lengths, when the writer is deleted.
*/
class AifcFloatWriter final : public juce::AudioFormatWriter
{
public:
    AifcFloatWriter (juce::OutputStream* out, double rate, unsigned int channels)
        : AudioFormatWriter (out, "AIFF file", rate, channels, 32)
    {
        // Tells JUCE callers that the int pointers passed to write really point at floats, which
        // write reinterprets.
        usesFloatingPointData = true;
        // Kept so the rewritten header lands where the first one began, even when the stream did
        // not start at 0.
        headerPosition = out->getPosition();
        writeHeader();
    }

    ~AifcFloatWriter() override
    {
        // This rewrite fills in the real lengths; until it runs, the header claims zero frames.
        writeHeader();
        output->flush();
    }

    bool write (const int** data, int numSamples) override
    {
        if (writeFailed)
            return false;

        // Output is interleaved: stereo with 512 samples is 512 * 2 * 4 = 4096 bytes.
        const auto bytes = static_cast<size_t> (numSamples) * numChannels * 4;

        // The chunk lengths are 32-bit.
        if (bytesWritten + bytes > maximumAudioBytes)
        {
            // The flag sticks, so every later write also returns false.
            writeFailed = true;
            return false;
        }

        block.ensureSize (bytes, false);
        auto* dest = static_cast<juce::uint8*> (block.getData());

        for (int i = 0; i < numSamples; ++i)
            for (unsigned int channel = 0; channel < numChannels; ++channel)
            {
                float sample = 0.0f;

                // A null channel pointer writes silence for that channel.
                if (const auto* source = reinterpret_cast<const float*> (data[channel]))
                    sample = source[i];

                // Each float's bit pattern is stored big-endian, as AIFF-C requires.
                const auto bits = juce::ByteOrder::swapIfLittleEndian (torva::bitsOf (sample));
                std::memcpy (dest, &bits, sizeof bits);
                dest += 4;
            }

        if (!output->write (block.getData(), bytes))
        {
            writeFailed = true;
            return false;
        }

        bytesWritten += bytes;
        return true;
    }

private:
    static constexpr juce::uint64 maximumAudioBytes = 0xfff00000;
    static constexpr char compressionName[] = "32-bit floating point";

    juce::MemoryBlock block;
    juce::uint64 bytesWritten = 0;
    juce::int64 headerPosition = 0;
    bool writeFailed = false;

    /** Four characters, written in file order by writeInt. */
    static int chunkName (const char* name) noexcept
    {
        // Reading the characters as a little-endian int and writing it back with the little-endian
        // writeInt keeps them in text order on the stream.
        return static_cast<int> (juce::ByteOrder::littleEndianInt (name));
    }

    /** The sample rate as the 80-bit extended float that AIFF's COMM chunk holds. */
    void writeSampleRate()
    {
        juce::uint8 bytes[10] = {};

        // A zero or negative rate leaves all ten bytes zero.
        if (sampleRate > 0.0)
        {
            int exponent = 0;
            const double fraction = std::frexp (sampleRate, &exponent); // in [0.5, 1)
            // For 44100 Hz, frexp gives 0.6729... and 16, so the exponent field is 16383 + 15 =
            // 16398 and the mantissa is 44100 * 2^48, with its top bit set as the explicit integer
            // bit.
            const auto biased = static_cast<juce::uint16> (16383 + exponent - 1);
            const auto mantissa = static_cast<juce::uint64> (std::ldexp (fraction, 64));

            bytes[0] = static_cast<juce::uint8> (biased >> 8);
            bytes[1] = static_cast<juce::uint8> (biased & 0xff);

            for (int i = 0; i < 8; ++i)
                bytes[2 + i] = static_cast<juce::uint8> (mantissa >> (56 - 8 * i));
        }

        output->write (bytes, sizeof bytes);
    }

    void writeHeader()
    {
        // If the stream cannot seek there, the writer is marked failed and the header is left as
        // it was.
        if (!output->setPosition (headerPosition))
        {
            writeFailed = true;
            return;
        }

        constexpr int nameLength = sizeof (compressionName) - 1;
        static_assert ((nameLength + 1) % 2 == 0, "the Pascal string must fill whole 16-bit words");
        // The 18 bytes of fixed COMM fields, the four-byte compression type, the length byte and
        // the 21 name characters make 44.
        constexpr int commLength = 18 + 4 + 1 + nameLength;
        const auto frames = bytesWritten / (4 * numChannels);
        const auto ssndLength = static_cast<juce::uint32> (8 + bytesWritten);

        output->writeInt (chunkName ("FORM"));
        // The FORM length counts everything after its own eight bytes: stereo with 1000 frames
        // gives 8000 audio bytes, an SSND length of 8008 and a FORM length of 4 + 12 + 52 + 8 +
        // 8008 = 8084.
        output->writeIntBigEndian (static_cast<int> (4 + 12 + (8 + commLength) + 8 + ssndLength));
        output->writeInt (chunkName ("AIFC"));

        output->writeInt (chunkName ("FVER"));
        output->writeIntBigEndian (4);
        output->writeIntBigEndian (static_cast<int> (0xa2805140)); // AIFF-C version 1

        output->writeInt (chunkName ("COMM"));
        output->writeIntBigEndian (commLength);
        output->writeShortBigEndian (static_cast<short> (numChannels));
        output->writeIntBigEndian (static_cast<int> (frames));
        output->writeShortBigEndian (32);
        writeSampleRate();
        output->writeInt (chunkName ("fl32"));
        output->writeByte (static_cast<char> (nameLength));
        output->write (compressionName, nameLength);

        output->writeInt (chunkName ("SSND"));
        output->writeIntBigEndian (static_cast<int> (ssndLength));
        output->writeIntBigEndian (0); // offset
        output->writeIntBigEndian (0); // block size

        // The header is 92 bytes (12 FORM, 12 FVER, 52 COMM, 16 SSND up to its data), so this puts
        // the stream back just after the audio already written.
        output->setPosition (headerPosition + 12 + 12 + 8 + commLength + 16
                             + static_cast<juce::int64> (bytesWritten));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AifcFloatWriter)
};
} // namespace

FloatAiffAudioFormat::FloatAiffAudioFormat() = default;

FloatAiffAudioFormat::~FloatAiffAudioFormat() = default;

juce::Array<int> FloatAiffAudioFormat::getPossibleBitDepths()
{
    return { 8, 16, 24, 32 };
}

juce::AudioFormatWriter* FloatAiffAudioFormat::createWriterFor (juce::OutputStream* out,
                                                                double sampleRate,
                                                                unsigned int numberOfChannels,
                                                                int bitsPerSample,
                                                                const juce::StringPairArray& metadataValues,
                                                                int qualityOptionIndex)
{
    // Only 32 bits takes the float path; 8, 16 and 24 go to JUCE's AIFF, as does any other depth,
    // to be accepted or refused there.
    if (bitsPerSample != 32)
        return AiffAudioFormat::createWriterFor (out,
                                                 sampleRate,
                                                 numberOfChannels,
                                                 bitsPerSample,
                                                 metadataValues,
                                                 qualityOptionIndex);

    // Checked before constructing, since the constructor reads the stream's position and the
    // header divides by the channel count.
    if (out == nullptr || numberOfChannels == 0)
        return nullptr;

    return new AifcFloatWriter (out, sampleRate, numberOfChannels);
}
