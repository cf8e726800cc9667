#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** A small, independent PNG reader for checking the embedded artwork: it reads the
    header fields as stored and decodes 8-bit RGBA files to straight (unpremultiplied)
    pixels exactly as written, without going through JUCE's image loader.
*/
struct PngFile
{
    struct Pixel
    {
        std::uint8_t r, g, b, a;
    };

    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;

    /** Decoded pixels, row by row; empty unless the file is 8-bit RGBA without interlacing. */
    std::vector<Pixel> pixels;

    Pixel at (int x, int y) const { return pixels[static_cast<size_t> (y * width + x)]; }

    /** Reads the file; an error message when it is not a well-formed PNG (bad signature,
        chunk CRC, missing chunks, or image data that does not inflate to the right size).
    */
    static std::optional<PngFile> decode (const void* data, size_t size, std::string& error);
};
