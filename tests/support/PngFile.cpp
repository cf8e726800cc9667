/*
 * Decodes PNG bytes without JUCE's image loader. The chunk loop checks every chunk's CRC, takes
 * the header from IHDR, gathers the IDAT bodies and stops at IEND. Only 8-bit RGBA without
 * interlacing is inflated; its rows are unfiltered one by one against the row above and stored as
 * pixels. Any other format returns the header fields with no pixels and no error set.
 */
#include "PngFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
std::uint32_t bigEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8)
           | std::uint32_t (p[3]);
}

// Table-driven CRC-32 as PNG chunks carry it; the table is built once, on the first call.
std::uint32_t crc32 (const std::uint8_t* data, size_t size) noexcept
{
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t{};

        for (std::uint32_t n = 0; n < 256; ++n)
        {
            auto c = n;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[n] = c;
        }

        return t;
    }();

    std::uint32_t c = 0xffffffffu;

    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);

    return c ^ 0xffffffffu;
}

// Predicts from left a, up b and upper left c whichever lies closest to a + b - c, ties going to
// a, then b: a 10, b 20, c 12 give p 18 and distances 8, 2 and 6, so b.
std::uint8_t paeth (int a, int b, int c) noexcept
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);

    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t> (a);

    return static_cast<std::uint8_t> (pb <= pc ? b : c);
}
} // namespace

std::optional<PngFile> PngFile::decode (const void* data, size_t size, std::string& error)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    if (bytes == nullptr || size < 8 || std::memcmp (bytes, signature, 8) != 0)
    {
        error = "no PNG signature";
        return std::nullopt;
    }

    PngFile png;
    bool haveHeader = false, haveEnd = false;
    juce::MemoryBlock compressed;

    // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, hence 12 + length;
    // a tail shorter than 12 bytes ends the loop.
    for (size_t pos = 8; pos + 12 <= size && !haveEnd;)
    {
        const auto length = bigEndian32 (bytes + pos);

        if (pos + 12 + length > size)
        {
            error = "truncated chunk";
            return std::nullopt;
        }

        const auto* type = bytes + pos + 4;
        const auto* body = bytes + pos + 8;

        // The CRC covers the type and the body, length + 4 bytes from type.
        if (crc32 (type, length + 4) != bigEndian32 (body + length))
        {
            error = "bad CRC in chunk " + std::string (reinterpret_cast<const char*> (type), 4);
            return std::nullopt;
        }

        // An IHDR of any other length is passed over like an unknown chunk.
        if (std::memcmp (type, "IHDR", 4) == 0 && length == 13)
        {
            png.width = static_cast<int> (bigEndian32 (body));
            png.height = static_cast<int> (bigEndian32 (body + 4));
            png.bitDepth = body[8];
            png.colourType = body[9];
            png.interlace = body[12];
            haveHeader = true;
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
        {
            // The IDAT bodies joined in order form one zlib stream.
            compressed.append (body, length);
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
        {
            haveEnd = true;
        }

        pos += 12 + length;
    }

    if (!haveHeader || !haveEnd || compressed.isEmpty())
    {
        error = "missing IHDR, IDAT or IEND";
        return std::nullopt;
    }

    if (png.bitDepth != 8 || png.colourType != 6 || png.interlace != 0)
        return png; // the header alone tells the caller what is wrong

    const auto stride = static_cast<size_t> (png.width) * 4;
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream inflater (source);
    juce::MemoryBlock raw;
    inflater.readIntoMemoryBlock (raw);

    // Each row inflates to one filter byte plus four bytes a pixel: width 2 and height 3 give 3 ×
    // 9 = 27 bytes.
    if (raw.getSize() != static_cast<size_t> (png.height) * (stride + 1))
    {
        error = "image data inflates to " + std::to_string (raw.getSize()) + " bytes";
        return std::nullopt;
    }

    // Undo the per-row filters: none, sub, up, average and Paeth.
    std::vector<std::uint8_t> previous (stride, 0), current (stride);
    const auto* in = static_cast<const std::uint8_t*> (raw.getData());
    png.pixels.reserve (static_cast<size_t> (png.width * png.height));

    for (int y = 0; y < png.height; ++y)
    {
        const int filter = *in++;

        for (size_t i = 0; i < stride; ++i)
        {
            // Neighbours are the same channel one pixel back, four bytes, and zero past the left
            // edge or above the first row, where previous starts zeroed.
            const int left = i >= 4 ? current[i - 4] : 0;
            const int up = previous[i];
            const int upLeft = i >= 4 ? previous[i - 4] : 0;
            int predicted = 0;

            switch (filter)
            {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = paeth (left, up, upLeft);
                    break;
                default:
                    error = "unknown row filter";
                    return std::nullopt;
            }

            // The sum wraps modulo 256: 250 + 10 gives 4.
            current[i] = static_cast<std::uint8_t> (in[i] + predicted);
        }

        in += stride;

        for (size_t i = 0; i < stride; i += 4)
            png.pixels.push_back ({ current[i], current[i + 1], current[i + 2], current[i + 3] });

        // The finished row becomes the row above; each byte of current is written before this row
        // reads it again.
        previous.swap (current);
    }

    return png;
}
