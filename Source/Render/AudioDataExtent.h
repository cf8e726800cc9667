#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

/** Where the sample frames of a WAV, RF64, AIFF or AIFF-C file lie, how many its header
    declares, and how many complete ones the file really holds.

    JUCE's readers of these formats believe the header and fill whatever lies past the
    end of the file with silence, so a file cut short reads as a long one. This walks the
    chunks itself, with every size treated as hostile (beyond the file, odd, zero, or
    large enough to overflow), before any reader is opened. It finds a WAV format chunk
    damaged where JUCE's reader would read the audio in a layout the chunk does not state.
*/
class AudioDataExtent final
{
public:
    enum class Verdict
    {
        unrecognised,     // not a RIFF or RF64 WAVE, nor a FORM AIFF or AIFC file
        endsInsideHeader, // the file stops before its header says where the audio is
        damagedHeader,    // the header contradicts itself or the format; see problem
        audioFound        // the frame counts below apply
    };

    /** Reads the chunk headers of the file; leaves the stream anywhere. */
    static AudioDataExtent inspect (juce::InputStream& file);

    Verdict verdict = Verdict::unrecognised;
    std::string problem;          // for damagedHeader: what is wrong, as a phrase
    std::uint64_t fileLength = 0; // in bytes
    std::uint64_t dataStart = 0;  // the first byte of the first frame

    /** What the header says. bytesPerFrame is the reader's, and above zero. */
    std::uint64_t declaredFrames (int bytesPerFrame) const noexcept;

    /** The complete frames from dataStart on that are both declared and in the file. */
    std::uint64_t presentFrames (int bytesPerFrame) const noexcept;

    /** Bytes from dataStart to the end of the file that are not a chunk, when the header
        declares no frames at all: audio that a header never completed leaves behind.
        Zero when there are fewer than bytesPerFrame of them.
    */
    std::uint64_t undeclaredBytes (int bytesPerFrame) const noexcept;

private:
    bool countsFrames = false;             // AIFF's COMM declares frames; WAV's data chunk, bytes
    std::uint64_t declaredCount = 0;       // frames or bytes, as countsFrames says
    std::uint64_t audioChunkBytes = 0;     // what the audio chunk itself can hold from dataStart
    std::uint64_t bytesAfterDataStart = 0; // that are not a chunk; see undeclaredBytes
};
