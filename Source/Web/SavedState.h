#pragma once

// The plug-in's saved state (docs/saved-state.md) without JUCE, for the Web Audio Module:
// the same bytes as the processor writes, and the same answer to any bytes it is given.
// The processor's tests hold this to the processor's own writer and reader
// (tests/processor/WebStateTests.cpp); the browser's build has neither JUCE nor a
// floating-point std::to_chars, so the numbers go through the C library's "%.9g" and strtof,
// which print and read the same digits in the "C" locale the engine runs in.

#include "Oversampling/OversamplingSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace torva::web
{
/** The envelope's magic number, little-endian at its start. */
inline constexpr std::uint32_t stateMagicNumber = 0x21324356;

/** The tag of the element inside, which hosts keep in every project. */
inline constexpr const char* stateTag = "VESKTORVASETTINGS";

/** What a state restores: the settings always, Drive where it holds a finite number
    (clamped into Drive's range, as the processor clamps it).
*/
struct RestoredState
{
    OversamplingSettings settings;
    std::optional<float> drive;
};

/** The envelope of Drive and the settings, as the processor saves them. */
std::string writeState (float drive, const OversamplingSettings& settings);

/** What the processor restores from these bytes, or nothing where it leaves itself as it
    is (anything but a well-formed envelope of our element).
*/
std::optional<RestoredState> readState (const unsigned char* data, std::size_t size);
} // namespace torva::web
