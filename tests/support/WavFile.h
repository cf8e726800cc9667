#pragma once

#include "Signals.h"

#include <filesystem>

/** 32-bit float WAV files, read and written byte by byte: what the LV2 tools, torva-render
    and the benchmarks exchange, without an audio library in between.
*/
namespace torva::test
{
/** Writes the channels (all of the same length) as a 32-bit float WAV file; false if the
    file could not be written.
*/
bool writeFloatWav (const std::filesystem::path& file, const Channels& channels, double sampleRate);

/** The samples of a 32-bit float WAV file, whatever chunks the writer added; none if it
    holds no 32-bit audio.
*/
Channels readFloatWav (const std::filesystem::path& file);
} // namespace torva::test
