#include "Render/AudioDataExtent.h"

#include <algorithm>
#include <cstring>

namespace
{
/** No file is this large, and a size like it overflows a reader's signed 64-bit sums. */
constexpr std::uint64_t sizeBeyondAnyFile = std::uint64_t (1) << 62;

/** Exactly count bytes from position on; false when the file ends first. */
bool readAt (juce::InputStream& file, std::uint64_t position, std::uint8_t* destination, int count)
{
    return file.setPosition (static_cast<juce::int64> (position)) && file.read (destination, count) == count;
}

bool isNamed (const std::uint8_t* bytes, const char* name) noexcept
{
    return std::memcmp (bytes, name, 4) == 0;
}

/** Four printable ASCII characters, as every chunk's name is. */
bool isChunkName (const std::uint8_t* bytes) noexcept
{
    return std::all_of (bytes, bytes + 4, [] (std::uint8_t c) { return c >= 0x20 && c <= 0x7e; });
}

std::uint32_t sizeField (const std::uint8_t* bytes, bool bigEndian) noexcept
{
    return bigEndian ? juce::ByteOrder::bigEndianInt (bytes) : juce::ByteOrder::littleEndianInt (bytes);
}

/** Whether the chunk header at position is in the file, and then its name and size. */
bool readChunkHeader (juce::InputStream& file,
                      std::uint64_t position,
                      std::uint64_t fileLength,
                      std::uint8_t (&header)[8])
{
    return position <= fileLength && fileLength - position >= 8 && readAt (file, position, header, 8);
}

/** Whether the bytes at position begin a chunk that fits in the file: a name and a size. */
bool beginsChunk (juce::InputStream& file, std::uint64_t position, std::uint64_t fileLength, bool bigEndian)
{
    std::uint8_t header[8];

    // A chunk's final pad byte is often missing at the end of a file.
    return readChunkHeader (file, position, fileLength, header) && isChunkName (header)
           && sizeField (header + 4, bigEndian) <= fileLength - position - 8 + 1;
}

AudioDataExtent endsInsideHeader (AudioDataExtent extent)
{
    extent.verdict = AudioDataExtent::Verdict::endsInsideHeader;
    return extent;
}

AudioDataExtent damagedHeader (AudioDataExtent extent, std::string problem)
{
    extent.verdict = AudioDataExtent::Verdict::damagedHeader;
    extent.problem = std::move (problem);
    return extent;
}

/** What is wrong with a WAV format chunk that JUCE's reader would misread; empty when nothing
    is, or when the file ends inside the chunk (the walk tells that). The reader takes 16 bytes
    whatever the chunk's size, the rest from the chunk after it, and puts a size it works out
    from the byte rate in place of a sample size over 64: either way it reads the audio in a
    layout the chunk does not state.
*/
std::string formatChunkProblem (juce::InputStream& file, std::uint64_t body, std::uint32_t size)
{
    // Format tag, channels, sample rate, byte rate, block align, sample size.
    constexpr int fieldBytes = 16;
    std::uint8_t fields[fieldBytes];

    if (size < fieldBytes)
        return "the format chunk is too short";

    if (!readAt (file, body, fields, fieldBytes))
        return {};

    const auto bits = juce::ByteOrder::littleEndianShort (fields + 14);

    if (bits > 64)
        return "the format chunk declares " + std::to_string (bits) + "-bit samples";

    return {};
}
} // namespace

AudioDataExtent AudioDataExtent::inspect (juce::InputStream& file)
{
    AudioDataExtent extent;
    extent.fileLength = static_cast<std::uint64_t> (std::max<juce::int64> (0, file.getTotalLength()));
    const auto fileLength = extent.fileLength;

    std::uint8_t start[12] = {};
    const bool complete = readAt (file, 0, start, 12);
    const bool riff = isNamed (start, "RIFF"), rf64 = isNamed (start, "RF64"), form = isNamed (start, "FORM");

    if (!complete)
        return riff || rf64 || form ? endsInsideHeader (extent) : extent;

    const bool wave = (riff || rf64) && isNamed (start + 8, "WAVE");
    const bool aiff = form && (isNamed (start + 8, "AIFF") || isNamed (start + 8, "AIFC"));

    if (!wave && !aiff)
        return extent;

    // Chunks follow one another up to the end that the outer chunk declares. A chunk
    // header or a chunk's body that the file does not hold means the file stops inside
    // its header. Sizes have 32 bits, or fewer than 62 from a ds64 chunk, so the sums
    // cannot overflow.
    std::uint64_t position = 12;
    std::uint64_t end = 8 + std::uint64_t (sizeField (start + 4, aiff));
    std::uint64_t dataSize64 = 0;
    std::uint8_t header[8];

    if (rf64)
    {
        // RF64 keeps the real sizes in a ds64 chunk that must come first.
        std::uint8_t sizes[16];

        if (!readChunkHeader (file, position, fileLength, header) || !readAt (file, position + 8, sizes, 16))
            return endsInsideHeader (extent);

        if (!isNamed (header, "ds64"))
            return damagedHeader (extent, "the RF64 file does not begin with a ds64 chunk");

        const auto size = sizeField (header + 4, false);

        if (size < 28)
            return damagedHeader (extent, "the ds64 chunk is too short");

        const auto riffSize64 = juce::ByteOrder::littleEndianInt64 (sizes);
        dataSize64 = juce::ByteOrder::littleEndianInt64 (sizes + 8);

        if (riffSize64 >= sizeBeyondAnyFile || dataSize64 >= sizeBeyondAnyFile)
            return damagedHeader (extent, "the ds64 chunk declares a size larger than any file");

        end = 8 + riffSize64;
        position += 8 + size + (size & 1);
    }

    bool haveComm = false, haveSound = false, haveData = false, cut = false;
    std::uint64_t frames = 0;

    while (position < end)
    {
        if (!readChunkHeader (file, position, fileLength, header))
        {
            cut = true;
            break;
        }

        const auto size = sizeField (header + 4, aiff);
        const auto body = position + 8;

        if (wave && isNamed (header, "fmt "))
            if (auto problem = formatChunkProblem (file, body, size); !problem.empty())
                return damagedHeader (extent, std::move (problem));

        if (wave && isNamed (header, "data") && !haveData)
        {
            extent.verdict = Verdict::audioFound;
            extent.dataStart = body;
            extent.declaredCount = rf64 ? dataSize64 : size;
            extent.audioChunkBytes = extent.declaredCount;
            extent.bytesAfterDataStart = beginsChunk (file, body, fileLength, false) ? 0 : fileLength - body;
            haveData = true;

            // On past the audio, as JUCE's reader goes, for a format chunk after it.
            const auto length = rf64 && dataSize64 > 0 ? dataSize64 : size;
            position = body + length + (length & 1);
            continue;
        }

        const bool comm = aiff && isNamed (header, "COMM"), sound = aiff && isNamed (header, "SSND");

        if (comm || sound)
        {
            // COMM: channels (16 bits), frames (32), bits (16), sample rate (80).
            // SSND: an offset to the first frame and a block size, both 32 bits.
            const int fieldBytes = comm ? 18 : 8;
            std::uint8_t fields[18];

            if (size < static_cast<std::uint32_t> (fieldBytes))
                return damagedHeader (extent,
                                      comm ? "the COMM chunk is too short" : "the SSND chunk is too short");

            if (!readAt (file, body, fields, fieldBytes))
            {
                cut = true;
                break;
            }

            if (comm)
            {
                frames = juce::ByteOrder::bigEndianInt (fields + 2);
                haveComm = true;
            }
            else
            {
                const auto offset = juce::ByteOrder::bigEndianInt (fields);

                if (offset > size - 8)
                    return damagedHeader (extent, "the SSND chunk puts the audio beyond its own end");

                extent.dataStart = body + 8 + offset;
                extent.audioChunkBytes = size - 8 - offset;
                haveSound = true;
            }
        }

        if (haveComm && haveSound)
            break;

        // AIFF aligns chunks to even positions in the file, WAV to even sizes.
        const auto next = body + size;
        position = aiff ? next + (next & 1) : next + (size & 1);
    }

    if (haveData)
        return extent;

    if (wave || !haveComm)
        return cut || position > fileLength
                   ? endsInsideHeader (extent)
                   : damagedHeader (extent, wave ? "there is no data chunk" : "there is no COMM chunk");

    // A COMM chunk without sound data declares frames the file does not hold, unless none.
    if (!haveSound)
        extent.dataStart = fileLength;

    extent.verdict = Verdict::audioFound;
    extent.countsFrames = true;
    extent.declaredCount = frames;
    extent.bytesAfterDataStart = beginsChunk (file, extent.dataStart, fileLength, true)
                                     ? 0
                                     : fileLength - std::min (extent.dataStart, fileLength);
    return extent;
}

std::uint64_t AudioDataExtent::declaredFrames (int bytesPerFrame) const noexcept
{
    return countsFrames ? declaredCount : declaredCount / static_cast<std::uint64_t> (bytesPerFrame);
}

std::uint64_t AudioDataExtent::presentFrames (int bytesPerFrame) const noexcept
{
    const auto inFile = dataStart < fileLength ? fileLength - dataStart : 0;
    const auto frames = std::min (audioChunkBytes, inFile) / static_cast<std::uint64_t> (bytesPerFrame);
    return std::min (frames, declaredFrames (bytesPerFrame));
}

std::uint64_t AudioDataExtent::undeclaredBytes (int bytesPerFrame) const noexcept
{
    const bool undeclared = declaredFrames (bytesPerFrame) == 0
                            && bytesAfterDataStart >= static_cast<std::uint64_t> (bytesPerFrame);
    return undeclared ? bytesAfterDataStart : 0;
}
