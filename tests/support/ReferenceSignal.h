#pragma once

#include "Signals.h"

#include <cstdint>
#include <string>
#include <vector>

/** What the host-level tests feed the built plug-ins, and what must come back.

    Plain C++ on the plug-in's own shaper, so that host programs that compile JUCE
    with hosting switched on (or no JUCE at all) can check the binaries against the
    exact curve that TorvaAudioProcessor::processBlock applies.
*/
namespace torva::test
{
/** One channel as TorvaAudioProcessor::processBlock leaves it at this Drive value. */
std::vector<float> processedByTorva (std::vector<float> samples, float drive);

/** An empty string when every output channel holds the bits that processedByTorva gives
    for its input channel (the first numSamples of each, or all of them when 0),
    otherwise the first channel and sample that differ.
*/
std::string
processedDifference (const Channels& output, const Channels& input, float drive, size_t numSamples = 0);

/** The saved state at the default Drive: the bytes every host keeps for a fresh instance. */
std::vector<unsigned char> defaultStateEnvelope();

/** The envelope around one line of settings text, as Torva writes it. */
std::vector<unsigned char> stateEnvelope (const std::string& text);

/** The four-character code as hosts see it, first character in the most significant byte. */
constexpr std::int32_t fourCharacterCode (const char (&code)[5]) noexcept
{
    return static_cast<std::int32_t> (
        (static_cast<std::uint32_t> (static_cast<unsigned char> (code[0])) << 24)
        | (static_cast<std::uint32_t> (static_cast<unsigned char> (code[1])) << 16)
        | (static_cast<std::uint32_t> (static_cast<unsigned char> (code[2])) << 8)
        | static_cast<std::uint32_t> (static_cast<unsigned char> (code[3])));
}

/** Block lengths a host may use, odd ones included. */
inline const std::vector<int> blockSizes{ 1, 7, 64, 333, 512 };

/** What the host-level tests prepare the plug-ins for. */
inline constexpr int maximumBlockSize = 512;
inline constexpr double sampleRate = 48000.0;
} // namespace torva::test
