#include "ReferenceSignal.h"

#include "DSP/OverdriveCurve.h"

#include <algorithm>
#include <atomic>

namespace torva::test
{
std::vector<float> processedByTorva (std::vector<float> samples, float drive)
{
    // The same two steps as processBlock: the level compensation from the block's
    // Drive, then the curve sample by sample.
    const std::atomic<float> driveAmount{ drive };
    torva::shape (samples.data(),
                  static_cast<int> (samples.size()),
                  driveAmount,
                  torva::levelCompensation (drive));
    return samples;
}

std::string
processedDifference (const Channels& output, const Channels& input, float drive, size_t numSamples)
{
    Channels expected;

    for (const auto& channel : input)
    {
        const auto length = numSamples == 0 ? channel.size() : std::min (numSamples, channel.size());
        expected.push_back (
            processedByTorva ({ channel.begin(), channel.begin() + static_cast<std::ptrdiff_t> (length) },
                              drive));
    }

    return bitDifference (output, expected);
}

std::vector<unsigned char> defaultStateEnvelope()
{
    // Magic 0x21324356 and the text length 40, little-endian; the text; its
    // terminating zero; the spare byte, written as zero.
    const std::string bytes = std::string ("\x56\x43\x32\x21\x28\0\0\0", 8)
                              + "<VESKTORVASETTINGS Drive=\"0.200000003\"/>" + std::string (2, '\0');
    return { bytes.begin(), bytes.end() };
}

std::vector<unsigned char> stateEnvelope (const std::string& text)
{
    std::vector<unsigned char> bytes{ 0x56, 0x43, 0x32, 0x21 };

    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<unsigned char> (text.size() >> (8 * i)));

    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    bytes.push_back (0);
    return bytes;
}
} // namespace torva::test
