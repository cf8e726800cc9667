/*
 * Writes and reads 32-bit IEEE float WAV files by hand, in host byte order. The writer emits a
 * 44-byte header (RIFF, a 16-byte fmt chunk, then the data chunk header) followed by interleaved
 * frames. The reader walks the chunks after the 12-byte RIFF header, takes the channel count and
 * bit depth from fmt, and deinterleaves the first data chunk that follows a 32-bit fmt.
 */
#include "WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace torva::test
{
bool writeFloatWav (const std::filesystem::path& file, const Channels& channels, double sampleRate)
{
    const auto numChannels = static_cast<std::uint16_t> (channels.size());
    // The frame count comes from the first channel only, so channels must not be empty and every
    // other channel must be at least as long.
    const auto numFrames = static_cast<std::uint32_t> (channels.front().size());
    const std::uint32_t dataBytes = numFrames * numChannels * 4u,
                        rate = static_cast<std::uint32_t> (sampleRate);

    std::ofstream out (file, std::ios::binary);
    const auto put = [&out] (auto value)
    { out.write (reinterpret_cast<const char*> (&value), sizeof (value)); };

    out.write ("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes for WAVE, 8 + 16 for fmt and 8 for
    // the data header, which is 36, plus the samples.
    put (std::uint32_t{ 36u + dataBytes });
    out.write ("WAVEfmt ", 8);
    put (std::uint32_t{ 16 });
    put (std::uint16_t{ 3 }); // IEEE float
    put (numChannels);
    put (rate);
    // Byte rate and block align: stereo at 48000 Hz gives 384000 bytes per second and 8 bytes per
    // frame.
    put (std::uint32_t{ rate * numChannels * 4u });
    put (static_cast<std::uint16_t> (numChannels * 4u));
    put (std::uint16_t{ 32 });
    out.write ("data", 4);
    put (dataBytes);

    for (std::uint32_t frame = 0; frame < numFrames; ++frame)
        for (const auto& channel : channels)
            put (channel[frame]);

    // A failed stream stays failed and ignores later writes, so good() covers the open and every
    // write.
    return out.good();
}

Channels readFloatWav (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto read32 = [&bytes] (size_t at)
    {
        std::uint32_t value = 0;
        std::memcpy (&value, bytes.data() + at, 4);
        return value;
    };

    std::uint16_t numChannels = 0, bits = 0;

    // Each chunk is an 8-byte header plus its size, padded to an even length, so a 15-byte chunk
    // advances the position by 24.
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + read32 (at + 4) + (read32 (at + 4) & 1))
    {
        const std::string id (bytes.data() + at, 4);

        if (id == "fmt ")
        {
            // The channel count lies 2 bytes into the fmt body and the bits per sample 14 bytes
            // into it, which is offsets 10 and 22 from the chunk id. The format tag is not read.
            std::memcpy (&numChannels, bytes.data() + at + 10, 2);
            std::memcpy (&bits, bytes.data() + at + 22, 2);
        }
        else if (id == "data" && numChannels > 0 && bits == 32)
        {
            const auto numFrames =
                std::min<size_t> (read32 (at + 4), bytes.size() - at - 8) / (4u * numChannels);
            Channels channels (numChannels, std::vector<float> (numFrames));

            for (size_t frame = 0; frame < numFrames; ++frame)
                for (size_t c = 0; c < numChannels; ++c)
                    std::memcpy (&channels[c][frame],
                                 bytes.data() + at + 8 + (frame * numChannels + c) * 4,
                                 4);

            return channels;
        }
    }

    return {};
}
} // namespace torva::test
