/*
 * Tests the processor as a host meets it: its fixed answers about MIDI, programs, latency and
 * channels, the mono and stereo layouts it takes, and its in-place shaping of every sample.
 * Several tests compare each output sample bit for bit with processor.sigmoid at the Drive in use,
 * 0.4 and torva::levelCompensation (drive). They feed it a testBlock that mixes a ramp with zero,
 * NaN, both infinities and a subnormal. Each test builds its own processor, so no state passes
 * between tests.
 */
#include "DSP/OverdriveCurve.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// One input bus and one output bus, the form setBusesLayout takes here.
Layout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    Layout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

bool sameBits (float a, float b)
{
    // memcmp compares the representation, so -0.0 and 0.0 differ and a NaN matches a NaN with the
    // same bits, which == cannot show.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** A block with a ramp, silence, extremes, NaN and infinities on every channel. */
juce::AudioBuffer<float> testBlock (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    // The ramp runs from -2 toward 2 and never reaches 2, because i / samples stays below 1. Each
    // channel is offset by 0.01 * c, so channels differ; at 333 samples, channel 1 starts at
    // -1.99.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c,
                              i,
                              -2.0f + 4.0f * static_cast<float> (i) / static_cast<float> (samples)
                                  + 0.01f * c);

    // Channel 0's first five samples become special values, so callers need at least five samples.
    // 1.0e-42f is below the smallest normal float.
    buffer.setSample (0, 0, 0.0f);
    buffer.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 2, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 3, -std::numeric_limits<float>::infinity());
    buffer.setSample (0, 4, 1.0e-42f);
    return buffer;
}
} // namespace

TEST (Processor, AnswersTheHostsQuestions)
{
    TorvaAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Torva");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // With no programs, setting a program or renaming one leaves the current program at 0.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // A new processor is stereo in and stereo out.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsExactlyMonoAndStereoPairs)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set input, output;
        bool accepted;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::create7point1(), Set::create7point1(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::discreteChannels (4), Set::discreteChannels (4), false },
        { Set::ambisonic (1), Set::ambisonic (1), false },
    };

    for (const auto& c : cases)
    {
        TorvaAudioProcessor processor;
        // A rejected layout keeps the previous one, so the input count stays at the default 2.
        EXPECT_EQ (processor.setBusesLayout (layoutOf (c.input, c.output)), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
        EXPECT_EQ (processor.getTotalNumInputChannels(), c.accepted ? c.input.size() : 2);
    }
}

TEST (Processor, ShapesEveryChannelInPlaceAtEachDrive)
{
    // Mono and stereo are each tried at Drive 0, the default 0.2, and 1.
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        for (const float drive : { 0.0f, 0.2f, 1.0f })
        {
            TorvaAudioProcessor processor;
            ASSERT_TRUE (processor.setBusesLayout (layoutOf (set, set)));
            processor.getDriveParameter().setValue (drive);
            processor.prepareToPlay (48000.0, 512);

            auto buffer = testBlock (set.size(), 333);
            const auto input = buffer;
            // The pointer is kept to check that processing happened in place, with no new channel
            // memory.
            const auto* before = buffer.getReadPointer (0);
            juce::MidiBuffer midi;
            // A note-on at sample 7 shows that the MIDI buffer is left as it was.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 7);

            processor.processBlock (buffer, midi);

            EXPECT_EQ (buffer.getReadPointer (0), before);
            EXPECT_EQ (midi.getNumEvents(), 1); // MIDI passes untouched

            const float gain = torva::levelCompensation (drive);

            for (int c = 0; c < set.size(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    // A bit-for-bit match with sigmoid means any change to the order of float
                    // operations in processing would fail here.
                    const float expected = processor.sigmoid (input.getSample (c, i), drive, 0.4f, gain);
                    ASSERT_TRUE (sameBits (buffer.getSample (c, i), expected))
                        << set.getDescription() << " drive " << drive << " channel " << c << " sample " << i;
                }
        }
}

TEST (Processor, LevelCompensationFollowsDriveFromBlockToBlock)
{
    // Blocks at an unchanged Drive reuse the compensation; any other value, NaN and the
    // zero of the other sign included, gets its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float drives[] = { 0.2f, 0.2f, 0.7f, 0.7f, 0.2f, nan, nan, 1.0f, -0.0f, 0.0f, 0.5f, 0.2f };

    TorvaAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    for (size_t block = 0; block < std::size (drives); ++block)
    {
        const float drive = drives[block];
        // setValue does not notify a host; the next processBlock must still pick up the new value.
        processor.getDriveParameter().setValue (drive);

        auto buffer = testBlock (2, 64);
        const auto input = buffer;
        processor.processBlock (buffer, midi);

        const float gain = torva::levelCompensation (drive);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float expected = processor.sigmoid (input.getSample (c, i), drive, 0.4f, gain);
                const float actual = buffer.getSample (c, i);
                // Where both are NaN the bits may differ and the sample still passes; every other
                // sample must match exactly.
                ASSERT_TRUE (sameBits (actual, expected) || (std::isnan (actual) && std::isnan (expected)))
                    << "block " << block << ", drive " << drive << ", channel " << c << ", sample " << i;
            }
    }
}

TEST (Processor, SilenceGivesTheHumpConstant)
{
    // No prepareToPlay is called: an unprepared processor still shapes at the default Drive.
    TorvaAudioProcessor processor; // Drive 0.2
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // Zero input gives the same nonzero constant on every sample of both channels, compared with
    // == .
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.000269517885f);
}

TEST (Processor, ClearsChannelsBeyondTheInputs)
{
    // A mono instance handed a buffer with a second channel leaves that channel silent.
    TorvaAudioProcessor processor;
    // The mono layout must be accepted before the three-channel buffer below tests it.
    ASSERT_TRUE (
        processor.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));

    auto buffer = testBlock (3, 100);
    const auto input = buffer;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const float gain = torva::levelCompensation (0.2f);

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_TRUE (
            sameBits (buffer.getSample (0, i), processor.sigmoid (input.getSample (0, i), 0.2f, 0.4f, gain)));
        // Channels beyond the single input are zeroed, not shaped.
        EXPECT_EQ (buffer.getSample (1, i), 0.0f);
        EXPECT_EQ (buffer.getSample (2, i), 0.0f);
    }
}

TEST (Processor, HandlesEmptyAndOddBlocks)
{
    TorvaAudioProcessor processor;
    juce::MidiBuffer midi;

    // Blocks with zero samples or zero channels must pass without touching memory outside them.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);

    juce::AudioBuffer<float> noChannels (0, 64);
    processor.processBlock (noChannels, midi);

    // 65536 samples is a size no prepareToPlay announced; the last sample of channel 1 still gets
    // the silence constant.
    for (const int size : { 1, 3, 65536 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        buffer.clear();
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (1, size - 1), 0.000269517885f);
    }
}

TEST (Processor, PrepareAndReleaseChangeNothing)
{
    TorvaAudioProcessor processor;
    // Releasing before any prepare, preparing twice at extreme rates and sizes, and releasing
    // twice must leave no effect on shaping.
    processor.releaseResources();
    processor.prepareToPlay (8000.0, 1);
    processor.prepareToPlay (384000.0, 8192);
    processor.releaseResources();
    processor.releaseResources();

    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The outputs for +1 and -1 differ in magnitude, so the curve is not symmetric about zero.
    // Exact == checks that prepare and release did not alter it.
    EXPECT_EQ (buffer.getSample (0, 0), 0.602758229f);
    EXPECT_EQ (buffer.getSample (1, 0), -0.562758207f);
}

TEST (Processor, FactoryMakesAFreshProcessor)
{
    // The factory returns a raw pointer, which the unique_ptr takes over. The dynamic_cast
    // confirms its type, and Drive starts at its default 0.2.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TorvaAudioProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getParameters()[0]->getValue(), 0.2f);
}
