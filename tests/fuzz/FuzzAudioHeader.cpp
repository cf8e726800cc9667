// How much of a WAV, RF64 or AIFF file is audio: any bytes get an answer without a crash
// or undefined behaviour (sizes beyond the file, odd, zero, or overflowing), and the
// frames it finds lie inside the file and never outnumber those the header declares.
//
// Input: the whole file.

#include "Render/AudioDataExtent.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream file (data, size, false);
    const auto extent = AudioDataExtent::inspect (file);

    TORVA_FUZZ_CHECK (extent.fileLength == size, "the file's length is its size");

    if (extent.verdict != AudioDataExtent::Verdict::audioFound)
        return 0;

    // Every frame size a mono or stereo file of 8 to 32 bits has.
    for (const int bytesPerFrame : { 1, 2, 3, 4, 6, 8 })
    {
        const auto frameBytes = static_cast<std::uint64_t> (bytesPerFrame);
        const auto declared = extent.declaredFrames (bytesPerFrame);
        const auto present = extent.presentFrames (bytesPerFrame);

        TORVA_FUZZ_CHECK (present <= declared, "no more frames than declared");
        TORVA_FUZZ_CHECK (
            present == 0 || (extent.dataStart <= size && present <= (size - extent.dataStart) / frameBytes),
            "the frames found lie inside the file");

        if (const auto undeclared = extent.undeclaredBytes (bytesPerFrame); undeclared > 0)
        {
            TORVA_FUZZ_CHECK (declared == 0, "undeclared data only where no frames are declared");
            TORVA_FUZZ_CHECK (undeclared >= frameBytes && extent.dataStart + undeclared == size,
                              "undeclared data runs from the audio's start to the end of the file");
        }
    }

    return 0;
}
