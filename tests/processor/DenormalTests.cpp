// No subnormal sample leaves the plug-in, and the output bits do not depend on the
// flush-to-zero (FTZ) and denormals-are-zero (DAZ) modes that the host may have set:
// the processor sets both while it works, so subnormal inputs and Drive values count
// as zeros, and flushes subnormal results to +0 with integer operations.

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "SettingsCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define TORVA_TEST_HAS_MXCSR 1
#else
#define TORVA_TEST_HAS_MXCSR 0
#endif

namespace
{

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
        constexpr unsigned int ftzAndDaz = 0x8000u | 0x0040u;
        previous = _mm_getcsr();
        _mm_setcsr (flushAndTreatAsZero ? (previous | ftzAndDaz) : (previous & ~ftzAndDaz));
#else
        (void) flushAndTreatAsZero;
#endif
    }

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
    std::vector<float> samples{ 0.0f,
                                std::numeric_limits<float>::denorm_min(),
                                torva::floatFromBits (0x00000fffu),
                                torva::floatFromBits (0x007fffffu), // the largest subnormal
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                -1.0f,
                                0.6f,
                                11.0f }; // at infinite Drive, the bell underflows into double subnormals

    for (int exponent = -126; exponent <= 127; ++exponent)
        for (const float mantissa : { 1.0f, 1.3f, 1.999f })
            samples.push_back (std::ldexp (mantissa, exponent));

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
    return std::vector<float> (output, output + input.size());
}
} // namespace

TEST (Denormals, FlushGivesPlusZeroAndLeavesEverythingElse)
{
    const struct
    {
        std::uint32_t in, out;
    } cases[] = {
        // clang-format off
        { 0x00000000u, 0x00000000u }, // +0
        { 0x80000000u, 0x80000000u }, // -0 stays -0
        { 0x00000001u, 0x00000000u }, // smallest subnormal
        { 0x80000001u, 0x00000000u }, // negative subnormals become +0 too
        { 0x007fffffu, 0x00000000u }, // largest subnormal
        { 0x807fffffu, 0x00000000u },
        { 0x00800000u, 0x00800000u }, // smallest normal stays
        { 0x80800000u, 0x80800000u },
        { 0x3f800000u, 0x3f800000u }, // 1
        { 0x7f7fffffu, 0x7f7fffffu }, // largest finite
        { 0x7f800000u, 0x7f800000u }, // +inf
        { 0xff800000u, 0xff800000u }, // -inf
        { 0x7fc00000u, 0x7fc00000u }, // quiet NaN
        { 0x7f800001u, 0x7f800001u }, // signalling NaN, bits untouched
        { 0xffc12345u, 0xffc12345u },
        // clang-format on
    };

    for (const bool flushMode : flushModes())
    {
        ScopedFlushModes modes (flushMode);
        std::vector<float> samples;

        for (const auto& c : cases)
            samples.push_back (torva::floatFromBits (c.in));

        torva::flushSubnormals (samples.data(), static_cast<int> (samples.size()));

        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ (torva::bitsOf (samples[i]), cases[i].out)
                << std::hex << "in 0x" << cases[i].in << (flushMode ? " with FTZ|DAZ" : "");
    }

    torva::flushSubnormals (nullptr, 0); // an empty block touches nothing
}

TEST (Denormals, TinyDriveOnSilenceWouldBeSubnormal)
{
    // Why the output flush exists: the hump at x = 0 is about 0.0013476 * Drive,
    // subnormal for Drive below about 8.7e-36, and the curve itself gives 0 there.
    const float raw = torva::sigmoid (0.0f, 5.0e-36f, torva::humpWeight, torva::levelCompensation (5.0e-36f));
    ASSERT_TRUE (isSubnormal (raw));

    const struct
    {
        float drive;
        std::uint32_t silenceGives;
    } cases[] = {
        { 5.0e-36f, 0x00000000u },  // a normal Drive whose hump is subnormal
        { -5.0e-36f, 0x00000000u }, // its negative hump
        { 1.0e-40f, 0x00000000u },  // a subnormal Drive counts as zero
        { -1.0e-40f, 0x00000000u },
    };

    for (const auto& c : cases)
        for (const float sample : processMono ({ 0.0f, -0.0f, 1.0e-42f, -1.0e-42f }, c.drive))
            EXPECT_EQ (torva::bitsOf (sample), c.silenceGives) << "drive " << c.drive;
}

TEST (Denormals, NoSubnormalLeavesTheProcessorAtAnyDrive)
{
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

TEST (Denormals, OutputIsTheCurveWithSubnormalsAsZeros)
{
    // Subnormal inputs and Drive values count as zeros and subnormal results leave as
    // +0; everything else is the curve, bit for bit. One exception at infinite Drive:
    // where the bell exp (-5 (x + 1)^2) is a subnormal double (x about 11 to 11.2 or
    // -13.2 to -13), flush-to-zero makes it 0 and 0 * infinity gives NaN, not +-infinity.
    const auto input = everyKindOfSample();

    for (const float drive : everyKindOfDrive)
    {
        float driveAsUsed = drive;
        torva::flushSubnormals (&driveAsUsed, 1);
        const float gain = torva::levelCompensation (driveAsUsed);
        const auto output = processMono (input, drive);

        for (size_t i = 0; i < input.size(); ++i)
        {
            float expected = input[i];
            torva::flushSubnormals (&expected, 1);
            expected = torva::sigmoid (expected, driveAsUsed, torva::humpWeight, gain);
            torva::flushSubnormals (&expected, 1);

            const bool bellUnderflowsAtInfiniteDrive = std::isinf (drive)
                                                       && std::abs (input[i] + 1.0f) > 11.8f
                                                       && std::abs (input[i] + 1.0f) < 12.3f;

            if (std::isnan (expected))
                ASSERT_TRUE (std::isnan (output[i])) << "input " << input[i] << ", drive " << drive;
            else if (bellUnderflowsAtInfiniteDrive)
                ASSERT_TRUE (std::isnan (output[i])) << "input " << input[i] << ", drive " << drive;
            else
                ASSERT_EQ (torva::bitsOf (output[i]), torva::bitsOf (expected))
                    << "input " << input[i] << ", drive " << drive;
        }
    }
}

TEST (Denormals, SubnormalInputsGiveTheCurveUpToAbsurdDrive)
{
    // Counting a subnormal input as zero changes nothing wherever the slope product
    // ((Drive * 5) + 0.01) * -10 is finite, that is for |Drive| up to about 6.8e36;
    // beyond, a subnormal gives what silence gives (NaN) instead of the bell's value.
    const float subnormals[] = { std::numeric_limits<float>::denorm_min(),
                                 -1.0e-40f,
                                 torva::floatFromBits (0x007fffffu) };

    for (const float drive : everyKindOfDrive)
    {
        if (isSubnormal (drive) || std::isnan (drive) || std::abs (drive) > 6.0e36f)
            continue;

        const float gain = torva::levelCompensation (drive);

        for (const float x : subnormals)
        {
            float ieee = torva::sigmoid (x, drive, torva::humpWeight, gain);
            torva::flushSubnormals (&ieee, 1);
            ASSERT_EQ (torva::bitsOf (processMono ({ x }, drive)[0]), torva::bitsOf (ieee))
                << "input " << x << ", drive " << drive;
        }
    }
}

TEST (Denormals, HostFlushModesDoNotChangeResults)
{
#if !TORVA_TEST_HAS_MXCSR
    GTEST_SKIP() << "no MXCSR on this CPU";
#endif
    // Hosts differ in whether they set FTZ/DAZ: the output bits are the same either way,
    // for every input and Drive, and the host's modes are as it left them afterwards.
    const auto input = everyKindOfSample();

    for (const float drive : everyKindOfDrive)
    {
        const auto plain = processMono (input, drive);
        std::vector<float> flushed;
        {
            ScopedFlushModes modes (true);
#if TORVA_TEST_HAS_MXCSR
            // The modes, not the sticky exception flags that any arithmetic may raise.
            constexpr unsigned int exceptionFlags = 0x3fu;
            const auto before = _mm_getcsr() & ~exceptionFlags;
            flushed = processMono (input, drive);
            ASSERT_EQ (_mm_getcsr() & ~exceptionFlags, before);
#endif
        }

#if TORVA_TEST_HAS_MXCSR
        ASSERT_EQ (_mm_getcsr() & (0x8000u | 0x0040u), 0u) << "the processor left FTZ/DAZ set";
#endif

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (std::isnan (plain[i]))
                ASSERT_TRUE (std::isnan (flushed[i])) << "input " << input[i] << ", drive " << drive;
            else
                ASSERT_EQ (torva::bitsOf (plain[i]), torva::bitsOf (flushed[i]))
                    << "input " << input[i] << ", drive " << drive;
        }
    }
}

TEST (Denormals, BypassedOutputIsTheDelayedInputWithSubnormalsAsZeros)
{
    // While the host bypasses Torva, the input comes out as it went in, late by the
    // latency, except that no subnormal leaves it then either.
    const auto input = everyKindOfSample();
    const auto length = static_cast<int> (input.size());

    for (const bool flushMode : flushModes())
        for (const auto& settings : torva::test::everyPlaybackChoice())
        {
            ScopedFlushModes modes (flushMode);
            TorvaAudioProcessor processor;
            processor.setChoices (settings);
            processor.prepareToPlay (48000.0, 512);
            const int latency = processor.getLatencySamples();

            juce::AudioBuffer<float> buffer (2, length + latency);
            buffer.clear();

            for (int channel = 0; channel < 2; ++channel)
                std::copy (input.begin(), input.end(), buffer.getWritePointer (channel));

            juce::MidiBuffer midi;
            processor.processBlockBypassed (buffer, midi);

            for (int i = 0; i < length; ++i)
            {
                float expected = input[static_cast<size_t> (i)];
                torva::flushSubnormals (&expected, 1);
                ASSERT_EQ (torva::bitsOf (buffer.getSample (1, i + latency)), torva::bitsOf (expected))
                    << "input " << input[static_cast<size_t> (i)] << ", " << torva::test::describe (settings)
                    << (flushMode ? ", FTZ|DAZ" : "");
            }
        }
}
