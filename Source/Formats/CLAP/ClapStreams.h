#pragma once

#include "Formats/CLAP/ClapAbi.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** A host's state streams: the settings envelope's bytes written and read whole, however few
    bytes the host takes or gives at a time.
*/
namespace torva::clap
{
/** Writes every byte; false where the host refuses some. */
bool writeWhole (const OutputStream& stream, const juce::MemoryBlock& bytes);

/** Every byte up to the stream's end; nothing where the host reports an error or the stream
    holds more than largest bytes, which are not read into memory.
*/
std::optional<juce::MemoryBlock> readWhole (const InputStream& stream, std::uint64_t largest);
} // namespace torva::clap
