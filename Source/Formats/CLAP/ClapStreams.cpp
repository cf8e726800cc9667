/*
 * Lets a state stream move a whole byte block even when the host's callbacks handle only part of
 * it per call: writeWhole repeats write from the current offset, and readWhole appends 4096-byte
 * chunks until read reports the end.
 */
#include "Formats/CLAP/ClapStreams.h"

namespace torva::clap
{
bool writeWhole (const OutputStream& stream, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    std::uint64_t written = 0;

    // A host may take the bytes a few at a time.
    while (written < bytes.getSize())
    {
        const auto result = stream.write (&stream, data + written, bytes.getSize() - written);

        // A write of 0 bytes counts as failure too, since the loop would otherwise spin without
        // progress.
        if (result <= 0)
            return false;

        written += static_cast<std::uint64_t> (result);
    }

    return true;
}

std::optional<juce::MemoryBlock> readWhole (const InputStream& stream, std::uint64_t largest)
{
    juce::MemoryBlock bytes;
    char chunk[4096];

    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));

        if (result == 0)
            return bytes;

        // With largest 10000, chunks of 4096 give 8192 bytes, and the next chunk would make 12288,
        // so nothing is returned.
        if (result < 0 || static_cast<std::uint64_t> (result) > sizeof (chunk)
            || bytes.getSize() + static_cast<std::uint64_t> (result) > largest)
            return std::nullopt;

        bytes.append (chunk, static_cast<size_t> (result));
    }
}
} // namespace torva::clap
