#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** One fixed signal, the same on every platform, whose shaped output bits are pinned by a
    hash. Every build of Torva (each CPU, each instruction set the shaper can pick, each
    operating system, each plug-in format) must give exactly these bits: a project renders
    to the same output wherever it is opened.

    Plain C++, no JUCE: the DSP tests and the host programs that load the built plug-ins
    both use it.
*/
namespace torva::test
{
/** Every class of float: zeros of both signs, subnormals, tiny, ordinary (noise, a ramp
    and the near ties of the vector path's guard), huge, infinities and NaNs, and a
    stride through all 2^32 bit patterns.
*/
std::vector<float> fixedSignal();

/** Shapes one block in place at the given Drive, as a host would with its parameter set
    to that value just before the block.
*/
using ProcessBlock = std::function<void (std::vector<float>& block, float drive)>;

/** Runs the fixed signal through process at Drive 0, 0.2, 0.5 and 1, then through a Drive
    ramp from 0 to 1 in short blocks, and returns the FNV-1a hash of every output bit, in
    order (each float's bits as four bytes, least significant first).
*/
std::uint64_t fixedSignalHash (const ProcessBlock& process);

/** The FNV-1a hash of float bits: each float's four bytes, least significant first. */
class Fnv1a64 final
{
public:
    void add (float value) noexcept;
    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 0xcbf29ce484222325u;
};

/** Shapes one block of two channels at the given Drive and returns them, as a stereo
    plug-in in a host does.
*/
using ProcessStereoBlock = std::function<std::vector<std::vector<float>> (
    const std::vector<std::vector<float>>& block, float drive)>;

struct StereoHash
{
    std::uint64_t hash = 0;            // of the left channel, as fixedSignalHash gives it
    int blocksWithUnequalChannels = 0; // where the right channel came out with other bits
};

/** fixedSignalHash with the signal on both channels of a stereo plug-in. */
StereoHash fixedSignalHashInStereo (const ProcessStereoBlock& process);

/** What the Linux x86-64 build gives, for the reference shaper and the vector path alike. */
inline constexpr std::uint64_t expectedFixedSignalHash = 0x43b5dd624f9c71fcu;

/** The hash as 16 hexadecimal digits, for messages. */
std::string hexText (std::uint64_t hash);
} // namespace torva::test
