// No subnormal sample leaves the plug-in, and the output bits do not depend on the
// flush-to-zero (FTZ) and denormals-are-zero (DAZ) modes that the host may have set.

#include "DSP/DriveShaper.h"
#include "DSP/SubnormalFlush.h"
#include "DriveParameter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
// Where SSE is available the MXCSR register holds the FTZ and DAZ modes for SSE arithmetic, so the
// tests can switch them.
#define TORVA_TEST_HAS_MXCSR 1
#else
// Without MXCSR only the default mode is tested and the scoped modes do nothing.
#define TORVA_TEST_HAS_MXCSR 0
#endif

namespace
{
// memcpy reads the exact bits, so +0 and -0 and NaN payloads can be told apart in comparisons.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

bool isSubnormal (float value)
{
    return std::fpclassify (value) == FP_SUBNORMAL;
}

/** Sets the CPU's FTZ and DAZ modes for a scope, as a host may do around processing. */
class ScopedFlushModes final
{
public:
    explicit ScopedFlushModes (bool flushAndTreatAsZero)
    {
#if TORVA_TEST_HAS_MXCSR
        // Bit 15 of MXCSR is FTZ and bit 6 is DAZ; both are set or cleared together, and the other
        // bits, such as rounding and exception masks, keep the value they had.
        constexpr unsigned int ftzAndDaz = 0x8000u | 0x0040u;
        previous = _mm_getcsr();
        _mm_setcsr (flushAndTreatAsZero ? (previous | ftzAndDaz) : (previous & ~ftzAndDaz));
#else
        (void) flushAndTreatAsZero;
#endif
    }

    // Restores the whole register, so each test leaves the mode it found for the tests after it.
    ~ScopedFlushModes()
    {
#if TORVA_TEST_HAS_MXCSR
        _mm_setcsr (previous);
#endif
    }

private:
    unsigned int previous = 0;
};

/** Both flush modes where the CPU has them; without MXCSR only the default mode. */
std::vector<bool> flushModes()
{
    return TORVA_TEST_HAS_MXCSR ? std::vector<bool>{ false, true } : std::vector<bool>{ false };
}

/** Samples of every size: zeros, subnormals, every binary exponent, the extremes. */
std::vector<float> everyKindOfSample()
{
    // Ten special values; with the three mantissas for each of the 254 exponents this makes 772
    // positives, doubled to 1544 by the mirror below.
    std::vector<float> samples{ 0.0f,
                                std::numeric_limits<float>::denorm_min(),
                                fromBits (0x00000fffu),
                                fromBits (0x007fffffu), // the largest subnormal
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                -1.0f,
                                0.6f };

    for (int exponent = -126; exponent <= 127; ++exponent)
        for (const float mantissa : { 1.0f, 1.3f, 1.999f })
            samples.push_back (std::ldexp (mantissa, exponent));

    // The count is taken before mirroring so the loop does not negate its own additions; mirroring
    // also yields -0, -inf, a negated NaN and +1 from -1.
    const auto positives = samples.size();

    for (size_t i = 0; i < positives; ++i)
        samples.push_back (-samples[i]);

    return samples;
}

/** Drive values a host may set, from subnormal to huge, including the nominal range. */
const std::vector<float> everyKindOfDrive{ 0.0f,
                                           -0.0f,
                                           1.0e-45f,
                                           1.0e-40f,
                                           -1.0e-40f,
                                           1.0e-38f,
                                           std::numeric_limits<float>::min(),
                                           1.0e-37f,
                                           1.0e-35f,
                                           1.0e-30f,
                                           1.0e-10f,
                                           0.001f,
                                           0.2f,
                                           0.5f,
                                           1.0f,
                                           -0.5f,
                                           2.0f,
                                           1.0e6f,
                                           1.0e30f,
                                           std::numeric_limits<float>::max(),
                                           std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN() };

std::vector<float> processMono (const std::vector<float>& input, float drive)
{
    // A new processor for each call, so no state carries from one Drive or block to the next.
    TorvaAudioProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    processor.setBusesLayout (mono);
    processor.getDriveParameter().setValue (drive);

    juce::AudioBuffer<float> buffer (1, static_cast<int> (input.size()));
    std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto* output = buffer.getReadPointer (0);
    // Copied out because the buffer dies with the processor at the end of the call.
    return std::vector<float> (output, output + input.size());
}
} // namespace

// The flush clears subnormals to a zero of the same sign and returns every other pattern bit for
// bit, signalling NaN payloads included.
TEST (Denormals, FlushKeepsTheSignAndLeavesEverythingElse)
{
    const struct
    {
        std::uint32_t in, out;
    } cases[] = {
        { 0x00000000u, 0x00000000u },                               // +0
        { 0x80000000u, 0x80000000u },                               // -0
        { 0x00000001u, 0x00000000u },                               // smallest subnormal -> +0
        { 0x80000001u, 0x80000000u },                               // -> -0
        { 0x007fffffu, 0x00000000u },                               // largest subnormal
        { 0x807fffffu, 0x80000000u }, { 0x00800000u, 0x00800000u }, // smallest normal stays
        { 0x80800000u, 0x80800000u }, { 0x3f800000u, 0x3f800000u }, // 1
        { 0x7f7fffffu, 0x7f7fffffu },                               // largest finite
        { 0x7f800000u, 0x7f800000u },                               // +inf
        { 0xff800000u, 0xff800000u },                               // -inf
        { 0x7fc00000u, 0x7fc00000u },                               // quiet NaN
        { 0x7f800001u, 0x7f800001u },                               // signalling NaN, bits untouched
        { 0xffc12345u, 0xffc12345u },
    };

    // Run in both modes, so the flush gives the same bits whether or not the CPU already treats
    // subnormals as zero.
    for (const bool flushMode : flushModes())
    {
        ScopedFlushModes modes (flushMode);
        std::vector<float> samples;

        for (const auto& c : cases)
            samples.push_back (fromBits (c.in));

        torva::flushSubnormals (samples.data(), static_cast<int> (samples.size()));

        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ (bitsOf (samples[i]), cases[i].out)
                << std::hex << "in 0x" << cases[i].in << (flushMode ? " with FTZ|DAZ" : "");
    }

    // A null pointer with a count of 0 must not be dereferenced.
    torva::flushSubnormals (nullptr, 0); // an empty block touches nothing
}

TEST (Denormals, TinyDriveOnSilenceWouldBeSubnormal)
{
    // Why the flush exists: the hump at x = 0 is about 0.0013476 * Drive, subnormal
    // for Drive below about 8.7e-36, and the curve itself gives 0 there.
    const float raw = torva::sigmoid (0.0f, 1.0e-40f, torva::humpWeight, torva::levelCompensation (1.0e-40f));
    // The raw curve here is subnormal, so the zeros checked below come from the flush and not from
    // the curve.
    EXPECT_TRUE (isSubnormal (raw));

    // Zero, negative zero and a subnormal input all come out as +0 bits.
    const auto out = processMono ({ 0.0f, -0.0f, 1.0e-42f }, 1.0e-40f);

    for (const float sample : out)
        EXPECT_EQ (bitsOf (sample), 0u);

    // A negative tiny Drive gives a negative hump, flushed to -0.
    for (const float sample : processMono ({ 0.0f, 1.0e-42f }, -1.0e-40f))
        EXPECT_EQ (bitsOf (sample), 0x80000000u);
}

TEST (Denormals, NoSubnormalLeavesTheProcessorAtAnyDrive)
{
    // Each of the 1544 samples at each of the 22 Drive values, in each available mode.
    const auto input = everyKindOfSample();

    for (const bool flushMode : flushModes())
        for (const float drive : everyKindOfDrive)
        {
            ScopedFlushModes modes (flushMode);
            const auto output = processMono (input, drive);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_FALSE (isSubnormal (output[i]))
                    << "input " << input[i] << ", drive " << drive << (flushMode ? ", FTZ|DAZ" : "");
        }
}

TEST (Denormals, OutputIsTheFlushedCurveInTheDefaultMode)
{
    const auto input = everyKindOfSample();

    for (const float drive : everyKindOfDrive)
    {
        const auto output = processMono (input, drive);
        const float gain = torva::levelCompensation (drive);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // The expected value is the scalar curve with the processor's own gain, flushed the
            // same way, and must match bit for bit; for NaN only NaN-ness is checked, not its
            // bits.
            float expected = torva::sigmoid (input[i], drive, torva::humpWeight, gain);
            torva::flushSubnormals (&expected, 1);

            if (std::isnan (expected))
                ASSERT_TRUE (std::isnan (output[i])) << "input " << input[i] << ", drive " << drive;
            else
                ASSERT_EQ (bitsOf (output[i]), bitsOf (expected))
                    << "input " << input[i] << ", drive " << drive;
        }
    }
}

TEST (Denormals, HostFlushModesDoNotChangeNormalResults)
{
#if !TORVA_TEST_HAS_MXCSR
    // GTEST_SKIP returns from the test, so nothing below runs without MXCSR.
    GTEST_SKIP() << "no MXCSR on this CPU";
#endif
    // Hosts differ in whether they set FTZ/DAZ. For normal (and zero) inputs and
    // Drive values the output bits must be the same either way.
    std::vector<float> input;

    // Subnormal inputs and Drive values are left out because DAZ reads them as zero, so their
    // results may differ between modes.
    for (const float sample : everyKindOfSample())
        if (!isSubnormal (sample))
            input.push_back (sample);

    for (const float drive : everyKindOfDrive)
    {
        if (isSubnormal (drive))
            continue;

        const auto plain = processMono (input, drive);
        std::vector<float> flushed;
        {
            // The inner scope restores the previous mode before the comparison runs.
            ScopedFlushModes modes (true);
            flushed = processMono (input, drive);
        }

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (std::isnan (plain[i]))
                ASSERT_TRUE (std::isnan (flushed[i])) << "input " << input[i] << ", drive " << drive;
            else
                ASSERT_EQ (bitsOf (plain[i]), bitsOf (flushed[i]))
                    << "input " << input[i] << ", drive " << drive;
        }
    }
}
