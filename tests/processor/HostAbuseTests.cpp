// What real hosts do to a plug-in, each with its defined answer: odd and huge blocks,
// every sample rate, prepare and release in any order, extreme samples, Drive values
// far outside 0 to 1, and state recalled while audio runs.

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

/** Same bits, or both NaN (NaN payloads are not part of the sound). */
bool sameOutput (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || torva::bitsOf (a) == torva::bitsOf (b);
}

/** What the processor must write for one sample at a constant Drive. */
float expectedOutput (float input, float drive)
{
    float y = torva::sigmoid (input, drive, torva::humpWeight, torva::levelCompensation (drive));
    torva::flushSubnormals (&y, 1);
    return y;
}

float rampSample (int channel, int index)
{
    return std::sin (0.37f * static_cast<float> (index) + static_cast<float> (channel)) * 1.3f;
}

/** Channel data with guard samples on both sides, so a write outside the block shows. */
class GuardedChannels final
{
public:
    static constexpr int guard = 16;
    static constexpr float guardValue = 123.25f;

    GuardedChannels (int channels, int samples)
        : numSamples (samples)
        , storage (static_cast<size_t> (channels),
                   std::vector<float> (static_cast<size_t> (samples + 2 * guard), guardValue))
    {
        for (int c = 0; c < channels; ++c)
        {
            pointers.push_back (storage[static_cast<size_t> (c)].data() + guard);

            for (int i = 0; i < samples; ++i)
                pointers.back()[i] = rampSample (c, i);
        }
    }

    juce::AudioBuffer<float> buffer()
    {
        return juce::AudioBuffer<float> (pointers.data(), static_cast<int> (pointers.size()), numSamples);
    }

    bool guardsIntact() const
    {
        for (const auto& channel : storage)
            for (int i = 0; i < guard; ++i)
                if (channel[static_cast<size_t> (i)] != guardValue
                    || channel[channel.size() - 1 - static_cast<size_t> (i)] != guardValue)
                    return false;

        return true;
    }

    int numSamples;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};
} // namespace

// ---------------------------------------------------------------------------------
struct BlockCase
{
    const char* what;
    int layoutChannels; // the instance's layout
    int bufferChannels; // what the host hands over
    int samples;
};

class HostBlocks : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (HostBlocks, ShapeTheInputsClearTheRestTouchNothingElse)
{
    const auto c = GetParam();
    auto processor = torva::test::processorWithChannels (c.layoutChannels);
    processor->prepareToPlay (48000.0, 512);

    GuardedChannels channels (c.bufferChannels, c.samples);
    auto buffer = channels.buffer();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_TRUE (channels.guardsIntact()) << c.what;
    const int shaped = std::min (c.layoutChannels, c.bufferChannels);

    for (int ch = 0; ch < c.bufferChannels; ++ch)
        for (int i = 0; i < c.samples; ++i)
        {
            const float expected = ch < shaped ? expectedOutput (rampSample (ch, i), 0.2f) : 0.0f;
            ASSERT_TRUE (sameOutput (channels.pointers[static_cast<size_t> (ch)][i], expected))
                << c.what << ": channel " << ch << ", sample " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (Host,
                          HostBlocks,
                          ::testing::Values (BlockCase{ "empty stereo block", 2, 2, 0 },
                                             BlockCase{ "one sample, mono", 1, 1, 1 },
                                             BlockCase{ "one sample, stereo", 2, 2, 1 },
                                             BlockCase{ "odd size", 2, 2, 37 },
                                             BlockCase{ "odd size above a power of two", 1, 1, 1025 },
                                             BlockCase{ "65536 samples", 2, 2, 65536 },
                                             BlockCase{ "mono instance, stereo buffer", 1, 2, 64 },
                                             BlockCase{ "stereo instance, mono buffer", 2, 1, 64 },
                                             BlockCase{ "stereo instance, no channels", 2, 0, 64 },
                                             BlockCase{ "stereo instance, eight channels", 2, 8, 33 }));

TEST (Host, BlockShorterThanTheBuffersTouchesOnlyTheBlock)
{
    // Hosts often keep large buffers and pass fewer samples than they hold.
    auto processor = torva::test::processorWithChannels (2);
    GuardedChannels channels (2, 256);
    juce::AudioBuffer<float> buffer (channels.pointers.data(), 2, 100);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 100; i < 256; ++i)
            ASSERT_EQ (channels.pointers[static_cast<size_t> (ch)][i], rampSample (ch, i)) << ch << " " << i;

    EXPECT_TRUE (channels.guardsIntact());
}

// ---------------------------------------------------------------------------------
TEST (Host, SampleRateAndBlockSizeChangeNothing)
{
    // The shaper is memoryless: every rate and maximum block size gives the same bits.
    std::vector<float> reference;
    {
        auto processor = torva::test::processorWithChannels (2);
        GuardedChannels channels (2, 300);
        auto buffer = channels.buffer();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        reference.assign (channels.pointers[1], channels.pointers[1] + 300);
    }

    for (const double rate : { 8000.0,
                               11025.0,
                               22050.0,
                               44100.0,
                               48000.0,
                               88200.0,
                               96000.0,
                               176400.0,
                               192000.0,
                               352800.0,
                               384000.0 })
        for (const int maximumBlock : { 1, 64, 300, 8192, 65536 })
        {
            auto processor = torva::test::processorWithChannels (2);
            processor->setRateAndBufferSizeDetails (rate, maximumBlock);
            processor->prepareToPlay (rate, maximumBlock);

            GuardedChannels channels (2, 300);
            auto buffer = channels.buffer();
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);

            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (torva::bitsOf (channels.pointers[1][i]),
                           torva::bitsOf (reference[static_cast<size_t> (i)]))
                    << rate << " Hz, block " << maximumBlock << ", sample " << i;
        }
}

TEST (Host, PrepareAndReleaseInAnyOrderKeepProcessingIntact)
{
    using Step = std::function<void (TorvaAudioProcessor&)>;
    const Step prepare = [] (TorvaAudioProcessor& p) { p.prepareToPlay (44100.0, 512); };
    const Step prepareOdd = [] (TorvaAudioProcessor& p) { p.prepareToPlay (0.0, 0); };
    const Step prepareNonsense = [] (TorvaAudioProcessor& p) { p.prepareToPlay (-1.0, -1); };
    const Step release = [] (TorvaAudioProcessor& p) { p.releaseResources(); };
    const Step reset = [] (TorvaAudioProcessor& p) { p.reset(); };
    const Step suspend = [] (TorvaAudioProcessor& p)
    {
        p.suspendProcessing (true);
        p.suspendProcessing (false);
    };

    const std::vector<std::pair<const char*, std::vector<Step>>> sequences{
        { "never prepared", {} },
        { "released before being prepared", { release } },
        { "released twice", { prepare, release, release } },
        { "prepared twice", { prepare, prepare } },
        { "prepared after release, many times", { prepare, release, prepare, release, prepare } },
        { "prepared with zero rate and block", { prepareOdd } },
        { "prepared with negative values", { prepareNonsense } },
        { "reset without prepare", { reset, reset } },
        { "suspended and resumed", { prepare, suspend, release, suspend } },
    };

    for (const auto& [what, steps] : sequences)
    {
        auto processor = torva::test::processorWithChannels (2);
        processor->getDriveParameter().setValue (0.7f);

        for (const auto& step : steps)
            step (*processor);

        // Processing between the steps works, and so does processing after them.
        for (int pass = 0; pass < 2; ++pass)
        {
            GuardedChannels channels (2, 64);
            auto buffer = channels.buffer();
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);

            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (sameOutput (channels.pointers[0][i], expectedOutput (rampSample (0, i), 0.7f)))
                    << what;

            for (const auto& step : steps)
                step (*processor);
        }

        EXPECT_EQ (processor->getDriveParameter().getValue(), 0.7f) << what;
    }
}

// ---------------------------------------------------------------------------------
struct SampleCase
{
    const char* what;
    float input;
    float drive;
    float expected;
};

class ExtremeSamples : public ::testing::TestWithParam<SampleCase>
{
};

TEST_P (ExtremeSamples, GiveTheirDefinedOutput)
{
    const auto c = GetParam();
    auto processor = torva::test::processorWithChannels (1);
    processor->getDriveParameter().setValue (c.drive);

    juce::AudioBuffer<float> buffer (1, 3);
    for (int i = 0; i < 3; ++i)
        buffer.setSample (0, i, c.input);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (sameOutput (buffer.getSample (0, i), c.expected))
            << c.what << " at Drive " << c.drive << ": got " << buffer.getSample (0, i) << ", want "
            << c.expected;
}

INSTANTIATE_TEST_SUITE_P (
    Host,
    ExtremeSamples,
    ::testing::Values (
        // NaN in, NaN out, whatever its sign or payload; the sample next to it is not affected.
        SampleCase{ "quiet NaN", notANumber, 0.2f, notANumber },
        SampleCase{ "negative NaN", -notANumber, 1.0f, notANumber },
        SampleCase{ "signalling NaN", std::numeric_limits<float>::signaling_NaN(), 0.0f, notANumber },
        // Infinities and very large samples come out at +-k, the level compensation.
        SampleCase{ "+infinity", infinity, 0.2f, 0.602807760f },
        SampleCase{ "-infinity", -infinity, 0.2f, -0.602807760f },
        SampleCase{ "largest float", std::numeric_limits<float>::max(), 1.0f, 0.599999666f },
        SampleCase{ "-1e30", -1.0e30f, 0.2f, -0.602807760f },
        SampleCase{ "1e10 at Drive 0", 1.0e10f, 0.0f, 20.0060005f },
        // Subnormal samples behave as silence: the hump constant comes out.
        SampleCase{ "smallest subnormal", std::numeric_limits<float>::denorm_min(), 0.2f, 0.000269517885f },
        SampleCase{ "negative subnormal", -1.0e-40f, 1.0f, 0.00134758942f },
        SampleCase{ "subnormal at Drive 0", 1.0e-40f, 0.0f, 0.0f }));

// ---------------------------------------------------------------------------------
struct DriveCase
{
    const char* what;
    float drive;
    const char* text;
    // Outputs for the inputs -20, -1, 0, 0.6 and 1.
    float outputs[5];
};

class HostDriveValues : public ::testing::TestWithParam<DriveCase>
{
};

TEST_P (HostDriveValues, AreStoredAndUsedUnchanged)
{
    const auto c = GetParam();
    const float inputs[5] = { -20.0f, -1.0f, 0.0f, 0.6f, 1.0f };

    auto processor = torva::test::processorWithChannels (2);
    auto& drive = processor->getDriveParameter();
    drive.setValueNotifyingHost (c.drive);

    EXPECT_EQ (torva::bitsOf (drive.getValue()), torva::bitsOf (c.drive)) << c.what;
    EXPECT_EQ (drive.getCurrentValueAsText(), juce::String (c.text)) << c.what;

    juce::AudioBuffer<float> buffer (3, 5);
    for (int i = 0; i < 5; ++i)
    {
        buffer.setSample (0, i, inputs[i]);
        buffer.setSample (1, i, inputs[i]);
        buffer.setSample (2, i, 0.5f);
    }

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (sameOutput (buffer.getSample (0, i), c.outputs[i]))
            << c.what << ", input " << inputs[i] << ": got " << buffer.getSample (0, i) << ", want "
            << c.outputs[i];
        EXPECT_TRUE (sameOutput (buffer.getSample (1, i), c.outputs[i]));
        EXPECT_EQ (torva::bitsOf (buffer.getSample (2, i)), 0u) << "a surplus output stays silent";
    }

    // The value saves as "%.9g" writes it. A project saved with it reopens with the value
    // clamped into 0 to 1, or, for a value that is not finite, with the Drive the instance
    // had, since restore takes finite values only.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    TorvaAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const float expectedAfterReopen =
        std::isfinite (c.drive) ? std::clamp (c.drive, 0.0f, 1.0f) : torva::defaultDrive;
    EXPECT_EQ (torva::bitsOf (reopened.getDriveParameter().getValue()), torva::bitsOf (expectedAfterReopen))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Host,
    HostDriveValues,
    ::testing::Values (
        DriveCase{ "nominal maximum",
                   1.0f,
                   "100 %",
                   { -0.599999666f, -0.399999678f, 0.00134758942f, 0.600000203f, 0.599999666f } },
        // Above 1 the curve hardens towards +-0.6 and the bell at -1 grows by 0.2 per unit
        // of Drive: from Drive 8 on, inputs near -1 come out above +1.
        DriveCase{ "1.5",
                   1.5f,
                   "150 %",
                   { -0.599999547f, -0.299999535f, 0.00202138419f, 0.600000381f, 0.599999547f } },
        DriveCase{ "2",
                   2.0f,
                   "200 %",
                   { -0.599999368f, -0.199999362f, 0.00269517885f, 0.600000501f, 0.599999368f } },
        DriveCase{
            "10", 10.0f, "1000 %", { -0.599996746f, 1.40000319f, 0.013475894f, 0.600002289f, 0.599996746f } },
        DriveCase{ "one million",
                   1.0e6f,
                   "100000000 %",
                   { -0.386559516f, 199999.609f, 1347.58948f, 0.938713789f, 0.386971742f } },
        DriveCase{ "1e30",
                   1.0e30f,
                   "2147483647 %",
                   { -1.08665274e-24f, 2.00000003e+29f, 1.3475894e+27f, 5.52154321e+23f, 4.12230729e+20f } },
        // Drive * 5 overflows: silence gives NaN (infinity times zero).
        DriveCase{ "largest float",
                   std::numeric_limits<float>::max(),
                   "2147483647 %",
                   { -3.19338579e-33f, 6.80564693e+37f, notANumber, 1.87888369e+32f, 1.40274836e+29f } },
        // Below 0 the curve keeps its direction (the gain changes sign with the slope) but
        // the bell turns over and pushes negative excursions further out.
        DriveCase{ "-0.5",
                   -0.5f,
                   "-50 %",
                   { -0.600000262f, -0.700000286f, -0.000673794711f, 0.599999547f, 0.600000262f } },
        DriveCase{ "-1",
                   -1.0f,
                   "-100 %",
                   { -0.599999666f, -0.799999654f, -0.00134758942f, 0.59999913f, 0.599999666f } },
        // Between -0.002 and 0 the slope factor 5 * Drive + 0.01 nears 0: the curve turns
        // linear and the level compensation keeps about unit gain, so nothing saturates.
        DriveCase{ "-0.0019",
                   -0.0019f,
                   "0 %",
                   { -19.9833775f, -1.00037944f, -2.56041994e-06f, 0.600000441f, 0.999999404f } },
        DriveCase{ "-0.002",
                   -0.002f,
                   "0 %",
                   { -14.3343744f, -0.71711874f, -2.69517886e-06f, 0.43003124f, 0.716718733f } },
        // The one value where the slope factor is exactly 0: only the (negative) bell is left.
        DriveCase{ "slope exactly zero",
                   -0.00199999986f,
                   "0 %",
                   { -0.0f, -0.00039999999f, -2.69517864e-06f, -1.10430853e-09f, -8.2446143e-13f } },
        // Infinite Drive: +-infinity where the bell reaches, NaN at silence and far out.
        DriveCase{
            "+infinity", infinity, "2147483647 %", { notANumber, infinity, notANumber, infinity, infinity } },
        DriveCase{ "-infinity",
                   -infinity,
                   "-2147483648 %",
                   { notANumber, -infinity, notANumber, -infinity, -infinity } },
        DriveCase{
            "NaN", notANumber, "0 %", { notANumber, notANumber, notANumber, notANumber, notANumber } }));

// ---------------------------------------------------------------------------------
TEST (Host, StateRecalledWhileAudioRunsGivesOneOfTheValues)
{
    // The audio thread sees each sample shaped with the old or the new Drive, and the
    // block's gain from one of them: never a torn or intermediate value.
    auto processor = torva::test::processorWithChannels (2);
    const float values[2] = { 0.3f, 0.7f };
    std::vector<juce::MemoryBlock> states (2);

    for (int v = 0; v < 2; ++v)
    {
        TorvaAudioProcessor source;
        source.getDriveParameter().setValue (values[v]);
        source.getStateInformation (states[static_cast<size_t> (v)]);
    }

    const juce::MemoryBlock garbage ("\x56\x43\x32\x21\xff\xff\x00\x00 not a state", 21);
    processor->getDriveParameter().setValue (values[0]);

    std::atomic<bool> running{ true };
    std::atomic<int> restores{ 0 };

    std::thread restorer (
        [&]
        {
            while (running.load())
            {
                const auto& state = states[static_cast<size_t> (restores.load() % 2)];
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                processor->setStateInformation (garbage.getData(), static_cast<int> (garbage.getSize()));
                restores.fetch_add (1);
            }
        });

    // At least 400 blocks, and on until the restoring thread has recalled both states
    // a few times (on a busy machine it may start late).
    int mismatches = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    for (int block = 0; mismatches == 0 && (block < 400 || restores.load() < 20)
                        && std::chrono::steady_clock::now() < deadline;
         ++block)
    {
        GuardedChannels channels (2, 128);
        auto buffer = channels.buffer();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
            {
                const float x = rampSample (ch, i);
                bool matches = false;

                for (const float sampleDrive : values)
                    for (const float blockDrive : values)
                    {
                        float y = torva::sigmoid (x,
                                                  sampleDrive,
                                                  torva::humpWeight,
                                                  torva::levelCompensation (blockDrive));
                        torva::flushSubnormals (&y, 1);
                        matches = matches
                                  || torva::bitsOf (y)
                                         == torva::bitsOf (channels.pointers[static_cast<size_t> (ch)][i]);
                    }

                mismatches += matches ? 0 : 1;
            }
    }

    running.store (false);
    restorer.join();

    EXPECT_EQ (mismatches, 0);
    EXPECT_GE (restores.load(), 20);
    const float last = processor->getDriveParameter().getValue();
    EXPECT_TRUE (last == values[0] || last == values[1]);
}
