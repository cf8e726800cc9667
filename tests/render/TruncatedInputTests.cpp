// A WAV or AIFF header is checked against what the file holds: a file cut short is
// refused, or with --accept-truncated rendered as long as its real audio, never padded
// with silence to the length its header claims. A header that contradicts itself about
// its samples is refused, never read as garbage.

#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>

using namespace RenderTestSupport;

namespace
{
// Writes value's lowest bytes, least significant first, as RIFF fields need; for example
// littleEndian (0x1234, 2) gives the bytes 0x34 then 0x12, and higher bytes than asked for are
// dropped.
std::string littleEndian (std::uint64_t value, int bytes)
{
    std::string field;

    for (int i = 0; i < bytes; ++i)
        field += static_cast<char> ((value >> (8 * i)) & 0xff);

    return field;
}

// The same bytes in the opposite order, most significant first, as AIFF fields need; bigEndian
// (0x1234, 2) gives 0x12 then 0x34.
std::string bigEndian (std::uint64_t value, int bytes)
{
    std::string field;

    for (int i = bytes - 1; i >= 0; --i)
        field += static_cast<char> ((value >> (8 * i)) & 0xff);

    return field;
}

/** Any bytes make valid integer samples; float ones include NaN and infinities. */
std::string audioBytes (std::size_t count)
{
    // Seeded with the count, so two calls with the same count give the same bytes, and a file
    // built from a prefix of one buffer matches the same prefix of another.
    std::mt19937 random (static_cast<unsigned> (count));
    std::string bytes (count, '\0');

    for (auto& byte : bytes)
        byte = static_cast<char> (random() & 0xff);

    return bytes;
}

// Format tags that fmtChunk writes into its first field; only extensibleFloat adds the extension
// fields.
constexpr unsigned pcm = 1, ieeeFloat = 3, extensibleFloat = 0xfffe;

/** A format chunk of integer samples, float ones, or float ones in WAVE_FORMAT_EXTENSIBLE. */
std::string fmtChunk (unsigned channels, unsigned bits, unsigned formatTag = pcm)
{
    // For 2 channels of 16 bits this is 4, which gives a byte rate of 44100 x 4 = 176400 and 16
    // bytes of fields in all.
    const unsigned bytesPerFrame = channels * bits / 8;
    auto fields = littleEndian (formatTag, 2) + littleEndian (channels, 2) + littleEndian (44100, 4)
                  + littleEndian (44100 * bytesPerFrame, 4) + littleEndian (bytesPerFrame, 2)
                  + littleEndian (bits, 2);

    // The extension adds 24 bytes, so an extensible chunk's fields are 40 bytes long; the
    // subformat's first field is ieeeFloat, so the samples it describes are float.
    if (formatTag == extensibleFloat)
        fields += littleEndian (22, 2) + littleEndian (bits, 2) + littleEndian (channels == 1 ? 4 : 3, 4)
                  + littleEndian (ieeeFloat, 4) + littleEndian (0, 2) + littleEndian (0x10, 2)
                  + std::string ("\x80\x00\x00\xaa\x00\x38\x9b\x71", 8);

    // 8 bytes of id and size plus 16 bytes of plain fields give the 24-byte chunk that the 44-byte
    // WAV header counts on.
    return "fmt " + littleEndian (fields.size(), 4) + fields;
}

/** A format chunk of only its first size bytes, as its size says. */
std::string shortened (const std::string& chunk, std::size_t size)
{
    // Keeps the id, writes the new size and keeps only the first size bytes of the fields; with 14
    // the sample size field, the last two of the plain 16, is gone.
    return chunk.substr (0, 4) + littleEndian (size, 4) + chunk.substr (8, size);
}

/** A format chunk with another figure in its sample size field. */
std::string withSampleBits (std::string chunk, unsigned bits)
{
    // The sample size sits 14 bytes into the fields, after the tag, channels, rate, byte rate and
    // block align, which come after the 8-byte chunk header; the byte rate and block align keep
    // their old figures.
    return chunk.replace (8 + 14, 2, littleEndian (bits, 2));
}

std::string dataChunk (const std::string& audio)
{
    return "data" + littleEndian (audio.size(), 4) + audio;
}

/** RIFF WAVE around the chunks. */
std::string riffWave (const std::string& chunks)
{
    // The RIFF size counts the 4 bytes of "WAVE" as well as the chunks.
    return "RIFF" + littleEndian (4 + chunks.size(), 4) + "WAVE" + chunks;
}

/** RIFF, fmt and data: 44 bytes of header, then the audio. The data chunk declares dataSize
    bytes, and the RIFF chunk as much as a complete file would hold.
*/
std::string wav (unsigned channels, unsigned bits, const std::string& audio, std::uint32_t dataSize)
{
    // 36 covers "WAVE", the fmt chunk and the data chunk's header, and an odd data size gets its
    // pad byte; with dataSize 0xffffffff the sum exceeds 32 bits, so it is held at 0xffffffff.
    const auto riffSize =
        std::min<std::uint64_t> (36 + std::uint64_t (dataSize) + (dataSize & 1), 0xffffffff);
    return "RIFF" + littleEndian (riffSize, 4) + "WAVE" + fmtChunk (channels, bits) + "data"
           + littleEndian (dataSize, 4) + audio;
}

std::string wav (unsigned channels, unsigned bits, const std::string& audio)
{
    return wav (channels, bits, audio, static_cast<std::uint32_t> (audio.size()));
}

/** RF64: the real sizes in a ds64 chunk, the 32-bit ones all ones. 80 bytes of header. */
std::string rf64 (unsigned channels, unsigned bits, const std::string& audio, std::uint64_t dataSize)
{
    // ds64 holds three 8-byte sizes and a 4-byte table length, 28 bytes; with the 12-byte RF64
    // header, 36 bytes of ds64, 24 of fmt and 8 of data header this gives 80 bytes ahead of the
    // audio.
    return "RF64" + littleEndian (0xffffffff, 4) + "WAVE" + "ds64" + littleEndian (28, 4)
           + littleEndian (36 + 36 + dataSize, 8) + littleEndian (dataSize, 8)
           + littleEndian (dataSize / (channels * bits / 8), 8) + littleEndian (0, 4)
           + fmtChunk (channels, bits) + "data" + littleEndian (0xffffffff, 4) + audio;
}

/** 44.1 kHz as the 80-bit extended float in a COMM chunk. */
const std::string sampleRate44100 ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);

/** COMM, with AIFF-C's compression type ("fl32", "FL32", ...) when one is given. */
std::string
commChunk (unsigned channels, std::uint32_t frames, unsigned bits, const char* compression = nullptr)
{
    // 2 + 4 + 2 bytes of fields plus the 10-byte rate make 18 bytes, a 26-byte chunk.
    auto fields = bigEndian (channels, 2) + bigEndian (frames, 4) + bigEndian (bits, 2) + sampleRate44100;

    // Adds the 4-character type and two zero bytes, 24 bytes of fields in all, which with FVER
    // gives the 72-byte AIFF-C header that the float case counts on.
    if (compression != nullptr)
        fields += compression + std::string (2, '\0'); // and an empty name, padded

    return "COMM" + bigEndian (fields.size(), 4) + fields;
}

std::string ssndChunk (const std::string& audio, std::uint32_t size, std::uint32_t offset = 0)
{
    return "SSND" + bigEndian (size, 4) + bigEndian (offset, 4) + bigEndian (0, 4) + audio;
}

std::string ssndChunk (const std::string& audio)
{
    // The size counts the 8 bytes of offset and block size as well as the audio.
    return ssndChunk (audio, static_cast<std::uint32_t> (8 + audio.size()));
}

/** FORM AIFF, or AIFC with its FVER chunk, around the chunks. */
std::string aiff (const std::string& chunks, bool aifc = false)
{
    const auto body = (aifc ? "AIFC" + std::string ("FVER") + bigEndian (4, 4) + bigEndian (0xa2805140, 4)
                            : std::string ("AIFF"))
                      + chunks;
    return "FORM" + bigEndian (body.size(), 4) + body;
}

/** FORM, COMM and SSND: 54 bytes of header, then the audio. */
std::string aiff (unsigned channels, unsigned bits, const std::string& audio)
{
    // The frame count comes from the bytes given; for 4000 bytes of 16-bit stereo it is 4000 / 4 =
    // 1000.
    const auto frames = static_cast<std::uint32_t> (audio.size() / (channels * bits / 8));
    // FORM's 12 bytes, COMM's 26 and SSND's 16 make the 54 bytes of header.
    return aiff (commChunk (channels, frames, bits) + ssndChunk (audio));
}

std::string cut (const std::string& file, std::size_t length)
{
    return file.substr (0, length);
}

// One damaged file, the rendered sound the test expects from it, and the message it must bring.
struct DamagedInput
{
    const char* what;
    std::string name;     // of the input file
    std::string file;     // its bytes
    std::string complete; // a sound file with the frames the input holds, if it renders any
    std::string message;  // stderr has it with and without --accept-truncated; empty: nothing is wrong
    bool acceptable;      // --accept-truncated renders the frames it holds
};

// Names each parameterised case by its description in gtest's output.
std::ostream& operator<< (std::ostream& stream, const DamagedInput& c)
{
    return stream << c.what;
}

std::vector<DamagedInput> damagedInputs()
{
    // 400000 bytes, 100000 frames of 16-bit stereo; every 16-bit case takes its frames from the
    // start of this buffer.
    const auto stereo16 = audioBytes (100000 * 4);
    const auto frames16 = [&] (std::size_t frames) { return stereo16.substr (0, frames * 4); };
    const auto long16 = wav (2, 16, stereo16);
    const auto short16 = wav (2, 16, frames16 (1000));
    const auto mono24 = audioBytes (1000 * 3);
    const auto stereo24 = audioBytes (1000 * 6);
    const auto float32 = audioBytes (1000 * 8);

    // The LIST chunk declares 0xfffffff0 bytes, far more than the 4008 bytes after it, so the
    // renderer cannot reach the data chunk that follows.
    const auto listBeforeData = "RIFF" + littleEndian (0xffffffff, 4) + "WAVE" + fmtChunk (2, 16) + "LIST"
                                + littleEndian (0xfffffff0, 4) + "INFO" + "data" + littleEndian (4000, 4)
                                + frames16 (1000);
    // The RIFF size 4036 is "WAVE", the 4008-byte data chunk and the 24-byte fmt chunk, so this
    // file is complete and only its order is unusual.
    const auto dataBeforeFmt = "RIFF" + littleEndian (4 + 8 + 4000 + 24, 4) + "WAVE" + "data"
                               + littleEndian (4000, 4) + frames16 (1000) + fmtChunk (2, 16);

    const auto twoSeconds = aiff (2, 16, audioBytes (88200 * 4));
    const auto aiff1000 = aiff (2, 16, frames16 (1000));

    // Each case gives its description, name, file, complete file, message and whether
    // --accept-truncated renders it. Worked counts: 0x80000000 / 4 = 536870912 frames; 0xffffffff
    // / 3 = 1431655765; 44 + 4205 bytes hold 700 whole 6-byte frames and 5 bytes left over; 20000
    // - 54 = 19946 bytes give 4986 whole frames; a 48-byte AIFF ends inside SSND's 16 header
    // bytes; an offset of 4001 points past the 4000 bytes of audio; 72 + 4003 bytes give 500
    // frames of 8 bytes.
    return {
        // WAV.
        { "the WAV of the report: 100000 frames declared, 1000 there",
          "in.wav",
          cut (long16, 44 + 4000),
          short16,
          "the header declares 100000 frames, the file holds 1000",
          true },
        { "44 bytes declaring 2 GB",
          "in.wav",
          wav (2, 16, "", 0x80000000),
          "",
          "the header declares 536870912 frames, the file holds 0",
          false },
        { "the largest data size, 24-bit mono",
          "in.wav",
          wav (1, 24, mono24, 0xffffffff),
          wav (1, 24, mono24),
          "the header declares 1431655765 frames, the file holds 1000",
          true },
        { "cut inside the fmt chunk",
          "in.wav",
          cut (short16, 30),
          "",
          "it ends inside its header, after 30 bytes",
          false },
        { "cut inside the data chunk's header",
          "in.wav",
          cut (short16, 40),
          "",
          "it ends inside its header, after 40 bytes",
          false },
        { "cut inside the first frame",
          "in.wav",
          cut (short16, 44 + 3),
          "",
          "the header declares 1000 frames, the file holds 0",
          false },
        { "cut mid-stream, inside a 24-bit stereo frame",
          "in.wav",
          cut (wav (2, 24, stereo24), 44 + 6 * 700 + 5),
          wav (2, 24, stereo24.substr (0, 6 * 700)),
          "the header declares 1000 frames, the file holds 700",
          true },
        { "a data size of zero, with audio after it",
          "in.wav",
          wav (2, 16, frames16 (1000), 0),
          "",
          "the header declares 0 frames, yet 4000 bytes of undeclared data follow it",
          false },
        { "a chunk before the data that runs past the end of the file",
          "in.wav",
          listBeforeData,
          "",
          "it ends inside its header, after " + std::to_string (listBeforeData.size()) + " bytes",
          false },
        { "an odd data size, the last frame partial and no pad byte: complete",
          "in.wav",
          wav (2, 16, frames16 (1000) + "x", 4001),
          short16,
          "",
          true },
        { "the data chunk before the fmt chunk: complete", "in.wav", dataBeforeFmt, short16, "", true },
        // RF64.
        { "RF64 cut after 1000 of 100000 frames",
          "in.wav",
          cut (rf64 (2, 16, stereo16, stereo16.size()), 80 + 4000),
          short16,
          "the header declares 100000 frames, the file holds 1000",
          true },
        { "RF64 with a data size beyond any file",
          "in.wav",
          rf64 (2, 16, frames16 (1000), ~std::uint64_t (0)),
          "",
          "its header is damaged, the ds64 chunk declares a size larger than any file",
          false },
        // AIFF and AIFF-C.
        { "the AIFF of the report: 20 KB of a 2-second file",
          "in.aiff",
          cut (twoSeconds, 20000),
          aiff (2, 16, twoSeconds.substr (54, 4986 * 4)),
          "the header declares 88200 frames, the file holds 4986",
          true },
        { "AIFF cut inside the COMM chunk",
          "in.aiff",
          cut (aiff1000, 30),
          "",
          "it ends inside its header, after 30 bytes",
          false },
        { "AIFF cut inside the SSND chunk's header",
          "in.aiff",
          cut (aiff1000, 48),
          "",
          "the header declares 1000 frames, the file holds 0",
          false },
        { "AIFF cut mid-stream, inside a 24-bit frame",
          "in.aiff",
          cut (aiff (1, 24, mono24), 54 + 3 * 700 + 2),
          aiff (1, 24, mono24.substr (0, 3 * 700)),
          "the header declares 1000 frames, the file holds 700",
          true },
        { "AIFF with the frame count and SSND size at their largest",
          "in.aiff",
          aiff (commChunk (2, 0xffffffff, 16) + ssndChunk (frames16 (1000), 0xffffffff)),
          aiff1000,
          "the header declares 4294967295 frames, the file holds 1000",
          true },
        { "AIFF with more frames declared than its SSND chunk holds",
          "in.aiff",
          aiff (commChunk (2, 1000, 16) + ssndChunk (frames16 (500)) + "ANNO" + bigEndian (4, 4) + "note"),
          aiff (2, 16, frames16 (500)),
          "the header declares 1000 frames, the file holds 500",
          true },
        { "AIFF declaring no frames, with audio after its header",
          "in.aiff",
          aiff (commChunk (2, 0, 16) + ssndChunk ("", 8)) + frames16 (1000),
          "",
          "the header declares 0 frames, yet 4000 bytes of undeclared data follow it",
          false },
        { "AIFF with the audio's offset beyond its SSND chunk",
          "in.aiff",
          aiff (commChunk (2, 1000, 16) + ssndChunk (frames16 (1000), 8 + 4000, 4001)),
          "",
          "its header is damaged, the SSND chunk puts the audio beyond its own end",
          false },
        { "AIFF of 0-bit samples, SSND before COMM",
          "in.aiff",
          aiff (ssndChunk (frames16 (1000)) + commChunk (2, 1000, 0)),
          "",
          "has 0-bit samples",
          false },
        { "AIFF-C float, cut mid-stream",
          "in.aiff",
          cut (aiff (commChunk (2, 1000, 32, "fl32") + ssndChunk (float32), true), 72 + 8 * 500 + 3),
          aiff (commChunk (2, 500, 32, "fl32") + ssndChunk (float32.substr (0, 8 * 500)), true),
          "the header declares 1000 frames, the file holds 500",
          true },
        // Headers that contradict themselves about their samples.
        { "16-bit samples marked as float",
          "in.wav",
          riffWave (fmtChunk (2, 16, ieeeFloat) + dataChunk (frames16 (1000))),
          "",
          "its header is damaged, it gives 16-bit floating-point samples",
          false },
        { "24-bit samples marked as float by WAVE_FORMAT_EXTENSIBLE",
          "in.wav",
          riffWave (fmtChunk (1, 24, extensibleFloat) + dataChunk (mono24)),
          "",
          "its header is damaged, it gives 24-bit floating-point samples",
          false },
        { "32-bit float in WAVE_FORMAT_EXTENSIBLE: complete",
          "in.wav",
          riffWave (fmtChunk (2, 32, extensibleFloat) + dataChunk (float32)),
          riffWave (fmtChunk (2, 32, ieeeFloat) + dataChunk (float32)),
          "",
          true },
        { "a format chunk of 14 bytes, without its sample size",
          "in.wav",
          riffWave (shortened (fmtChunk (2, 16), 14) + dataChunk (frames16 (1000))),
          "",
          "its header is damaged, the format chunk is too short",
          false },
        { "a format chunk of 14 bytes after the data chunk",
          "in.wav",
          riffWave (dataChunk (frames16 (1000)) + shortened (fmtChunk (2, 16), 14) + "LIST"
                    + littleEndian (4, 4) + "INFO"),
          "",
          "its header is damaged, the format chunk is too short",
          false },
        { "100-bit samples, with the byte rate of 32-bit ones",
          "in.wav",
          riffWave (withSampleBits (fmtChunk (2, 32), 100) + dataChunk (frames16 (1000))),
          "",
          "its header is damaged, the format chunk declares 100-bit samples",
          false },
        { "AIFF-C float ('FL32') of 24-bit samples",
          "in.aiff",
          aiff (commChunk (1, 1000, 24, "FL32") + ssndChunk (mono24), true),
          "",
          "its header is damaged, it gives 24-bit floating-point samples",
          false },
    };
}
} // namespace

class DamagedInputLength : public ::testing::TestWithParam<DamagedInput>
{
};

TEST_P (DamagedInputLength, IsRefusedOrRenderedAsLongAsTheAudioThatIsThere)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    writeTextFile (folder.path (c.name), c.file);

    // What the frames that are there give when nothing is wrong with the file.
    std::optional<AudioFile> expected;

    // The complete file is rendered with no options, so the renderer's own output for good input
    // is the reference compared bit for bit below.
    if (!c.complete.empty())
    {
        writeTextFile (folder.path ("complete" + juce::File (c.name).getFileExtension().toStdString()),
                       c.complete);
        const auto run =
            runRenderer ({ folder.path ("complete" + juce::File (c.name).getFileExtension().toStdString()),
                           folder.path ("expected.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        expected = readAudioFile (folder.path ("expected.wav"));
    }

    // A render that believed a header would write gigabytes: fail it early instead.
    RunOptions limited;
    // 16 MiB: a render that trusts a header's gigabytes fails on the file size limit instead of
    // filling the disk.
    limited.fileSizeLimitBytes = 1 << 24;

    // Each case runs twice, by default and with --accept-truncated, each time from a fresh
    // precious output file.
    for (const bool accept : { false, true })
    {
        SCOPED_TRACE (accept ? "with --accept-truncated" : "by default");
        writeTextFile (folder.path ("out.wav"), precious);
        // Taken after the precious output is written, so a failed render must leave exactly these
        // names: no temporary file and no other output.
        const auto before = folder.list();

        std::vector<std::string> arguments{ folder.path (c.name), folder.path ("out.wav") };

        if (accept)
            arguments.push_back ("--accept-truncated");

        const auto run = runRenderer (arguments, limited);
        // Counted so that each message can be required to be a single line.
        const auto lines = std::count (run.standardError.begin(), run.standardError.end(), '\n');

        // Success when the file is sound, or when the option is given and the case is one the
        // option renders; everything else must be refused.
        if (c.message.empty() || (accept && c.acceptable))
        {
            ASSERT_EQ (run.exitCode, 0) << run.standardError;
            ASSERT_TRUE (expected.has_value());
            EXPECT_TRUE (sameBits (expected->samples, readAudioFile (folder.path ("out.wav")).samples));

            if (c.message.empty())
                EXPECT_EQ (run.standardError, "");
            else
            {
                // An accepted truncation still warns: one line, starting with the warning prefix
                // and carrying the same message as the refusal.
                EXPECT_EQ (run.standardError.rfind ("torva-render: warning: ", 0), 0u) << run.standardError;
                EXPECT_NE (run.standardError.find (c.message), std::string::npos) << run.standardError;
                EXPECT_EQ (lines, 1) << run.standardError;
            }
        }
        else
        {
            // A refusal exits with 4, leaves the earlier output unchanged and adds no file to the
            // folder.
            EXPECT_EQ (run.exitCode, 4) << run.standardError;
            EXPECT_EQ (run.standardError.rfind ("torva-render: ", 0), 0u) << run.standardError;
            EXPECT_NE (run.standardError.find (c.message), std::string::npos) << run.standardError;
            EXPECT_EQ (lines, 1) << run.standardError;
            EXPECT_EQ (readTextFile (folder.path ("out.wav")), precious);
            EXPECT_EQ (folder.list(), before);
        }
    }
}

// Each entry of damagedInputs() becomes its own test, named Render/DamagedInputLength.
INSTANTIATE_TEST_SUITE_P (Render, DamagedInputLength, ::testing::ValuesIn (damagedInputs()));

TEST (DamagedInputLength, ARefusalSaysWhatTheOptionWouldRender)
{
    ScratchFolder folder;
    // 44 bytes of header and 1000 of the 100000 declared frames, the same file as the first
    // parameterised case.
    writeTextFile (folder.path ("in.wav"), cut (wav (2, 16, audioBytes (100000 * 4)), 44 + 4000));

    const auto run = runRenderer ({ folder.path ("in.wav"), folder.path ("out.wav") });
    // The whole of stderr is compared, so the refusal must name the input, give both counts, point
    // to the option and say that no output was written.
    EXPECT_EQ (run.standardError,
               "torva-render: cannot read the input \"" + folder.path ("in.wav")
                   + "\": it is cut short, the header declares 100000 frames, the file holds 1000; "
                     "--accept-truncated renders those (nothing was written)\n");
}

TEST (DamagedInputLength, AFileThatShrinksWhileItIsReadIsAnErrorNotSilence)
{
    ScratchFolder folder;
    writeLongInput (folder.path ("long.wav"));
    writeTextFile (folder.path ("out.wav"), precious);
    const auto before = folder.list();

    // Cut the file once the render is under way: its temporary output appears after the
    // header was checked.
    RunOptions shrinking;
    // whileRunning starts at once and waits for the render itself, since the time the header check
    // takes is not known.
    shrinking.actAfterMilliseconds = 0;
    shrinking.whileRunning = [&]
    {
        // Polls every 10 ms, for at most 2000 polls (20 s), until a new name appears in the
        // folder, the render's temporary output.
        for (int wait = 0; wait < 2000 && folder.list().size() == before.size(); ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        // Cuts the input to 1000 bytes, inside its 44-byte header's audio, while the renderer is
        // still reading it.
        EXPECT_EQ (::truncate (folder.path ("long.wav").c_str(), 1000), 0);
    };
    // 32x oversampling in blocks of one sample makes the 30-second input slow enough to render
    // that the cut lands mid-read; --accept-truncated shows that the option does not cover a file
    // shrinking during the read.
    const auto run = runRenderer ({ folder.path ("long.wav"),
                                    folder.path ("out.wav"),
                                    "--oversample",
                                    "32",
                                    "--block",
                                    "1",
                                    "--accept-truncated" },
                                  shrinking);

    // The shrink is an error with exit 4, not silence or a shortened render, and the earlier
    // output and the folder's contents stay as they were.
    EXPECT_EQ (run.exitCode, 4) << run.standardError;
    EXPECT_NE (run.standardError.find ("it ended early while it was read"), std::string::npos)
        << run.standardError;
    EXPECT_EQ (readTextFile (folder.path ("out.wav")), precious);
    EXPECT_EQ (folder.list(), before);
}
