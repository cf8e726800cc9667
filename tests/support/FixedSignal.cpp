#include "FixedSignal.h"

#include "DSP/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace torva::test
{
namespace
{
constexpr float fixedDrives[] = { 0.0f, 0.2f, 0.5f, 1.0f };
constexpr int fixedBlockSize = 512;

constexpr int rampBlocks = 101;
constexpr int rampBlockSize = 64;

void shapeInBlocks (const ProcessBlock& process,
                    const std::vector<float>& input,
                    size_t start,
                    size_t length,
                    float drive,
                    Fnv1a64& hash)
{
    std::vector<float> block (input.begin() + static_cast<std::ptrdiff_t> (start),
                              input.begin() + static_cast<std::ptrdiff_t> (start + length));
    process (block, drive);

    for (const float output : block)
        hash.add (output);
}
} // namespace

std::vector<float> fixedSignal()
{
    std::vector<float> signal;
    const auto add = [&signal] (std::uint32_t bits) { signal.push_back (torva::floatFromBits (bits)); };

    const std::uint32_t landmarks[] = {
        0x00000000u, 0x80000000u,                           // zeros
        0x00000001u, 0x80000001u, 0x00000a3fu, 0x00400000u, // subnormals, smallest to largest
        0x807fffffu, 0x007fffffu,                           //
        0x00800000u, 0x80800000u, 0x0d800000u,              // smallest normals, 2^-100
        0x217fffffu, 0x21800000u, 0xa1800000u, 0xa17fffffu, // either side of 2^-60, below which the
        0x22000000u,                                        // vector path takes a sample for silence
        0x1e3ce508u, 0x2edbe6ffu, 0x3149539fu, 0xb149539fu, // 1e-20, 1e-10, +-2.93e-9
        0x3f800000u, 0xbf800000u, 0x3f19999au, 0xbf19999au, // +-1, +-0.6
        0x3dcccccdu, 0xbdcccccdu, 0xbf000000u, 0x3f000000u, // +-0.1, +-0.5
        0xc0900000u, 0xc0933333u, 0xc0b33333u,              // -4.5, -4.6, -5.6: the hump's far tail
        0xbfa92ce6u, 0x3fb312c6u, 0xbfcfff9cu,              // near ties of the vector path at Drive 0.2
        0xbeb82ca4u, 0xbf152df1u, 0xbf7a3947u,              // and at Drive 1
        0x447a0000u, 0xce6e6b28u, 0x7149f2cau, 0xf149f2cau, // 1000, -1e9, +-1e30
        0x7f7fffffu, 0xff7fffffu,                           // largest finite
        0x7f800000u, 0xff800000u,                           // infinities
        0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffc12345u, // NaNs: quiet, signalling, with payloads
    };

    for (const auto bits : landmarks)
        add (bits);

    // Noise between -1.5 and 1.5 (xorshift32: the same sequence everywhere). Whole numbers
    // below 2^23 scaled by a power of two: exact, so no compiler's contraction of a
    // multiply and an add into one rounding can change an input.
    std::uint32_t state = 2463534242u;
    const auto noise = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto steps = static_cast<std::int32_t> (state % (3u << 22)) - (3 << 21);
        return static_cast<float> (steps) * 0x1p-22f;
    };

    for (int i = 0; i < 2048; ++i)
        signal.push_back (noise());

    // Quiet noise, 2^-8 down to 2^-39 of full scale: at low Drive its output rests on the
    // last bits of exp near 1, where C libraries round differently.
    for (int i = 0; i < 4096; ++i)
        signal.push_back (std::ldexp (noise(), -8 - i % 32));

    // A ramp across the curve and the hump, from -6 to 6 in steps of 0.004.
    for (int i = -1500; i <= 1500; ++i)
        signal.push_back (static_cast<float> (i) * 0.004f);

    // Every class in proportion: an odd stride through all bit patterns.
    for (std::uint32_t i = 0; i < 4096; ++i)
        add (i * 0x00100401u + 0x5a5au);

    return signal;
}

std::uint64_t fixedSignalHash (const ProcessBlock& process)
{
    const auto input = fixedSignal();
    Fnv1a64 hash;

    for (const float drive : fixedDrives)
        for (size_t start = 0; start < input.size(); start += fixedBlockSize)
            shapeInBlocks (process,
                           input,
                           start,
                           std::min (input.size() - start, static_cast<size_t> (fixedBlockSize)),
                           drive,
                           hash);

    // Drive from 0 to 1 in even steps, one step per block, round the signal as needed.
    for (int block = 0; block < rampBlocks; ++block)
    {
        const auto start = static_cast<size_t> (block * rampBlockSize) % (input.size() - rampBlockSize);
        shapeInBlocks (process,
                       input,
                       start,
                       rampBlockSize,
                       static_cast<float> (block) / static_cast<float> (rampBlocks - 1),
                       hash);
    }

    return hash.value();
}

void Fnv1a64::add (float value) noexcept
{
    const auto bits = bitsOf (value);

    for (int byte = 0; byte < 4; ++byte)
    {
        hash ^= (bits >> (8 * byte)) & 0xffu;
        hash *= 0x100000001b3u;
    }
}

StereoHash fixedSignalHashInStereo (const ProcessStereoBlock& process)
{
    StereoHash result;
    result.hash = fixedSignalHash (
        [&] (std::vector<float>& block, float drive)
        {
            const auto output = process ({ block, block }, drive);
            const auto bytes = block.size() * sizeof (float);
            result.blocksWithUnequalChannels +=
                std::memcmp (output[0].data(), output[1].data(), bytes) != 0 ? 1 : 0;
            block = output[0];
        });
    return result;
}

std::string hexText (std::uint64_t hash)
{
    char text[19];
    std::snprintf (text,
                   sizeof text,
                   "0x%08lx%08lx",
                   static_cast<unsigned long> (hash >> 32),
                   static_cast<unsigned long> (hash & 0xffffffffu));
    return text;
}
} // namespace torva::test
