// Torva.clap beside the VST 3 and VST 2 plug-ins in JUCE's hosting: the same output bits,
// and states that move between the formats both ways, byte for byte.

#include "ClapTestHost.h"
#include "Formats/CLAP/ClapIds.h"
#include "JuceHost.h"

namespace
{
/** The settings envelope inside a VST 3 or VST 2 state, as JUCE's hosting saves it. */
std::vector<unsigned char> envelopeIn (const juce::MemoryBlock& state, const juce::String& format)
{
    if (format == "VST3")
    {
        // The component state: the envelope, then the private block that JUCE 7's VST 3
        // wrapper appends. The envelope's text length is at byte 4, little-endian.
        const auto document =
            juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        const auto* componentState = document != nullptr ? document->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock component;

        if (componentState == nullptr || !component.fromBase64Encoding (componentState->getAllSubText())
            || component.getSize() < 8)
            return {};

        return bytesOf (
            component,
            0,
            10 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4));
    }

    // A VST 2 bank: the chunk's size at offset 156, big-endian, then the chunk.
    return state.getSize() >= 160 ? bytesOf (state, 160, static_cast<size_t> (bigEndianAt (state, 156)))
                                  : std::vector<unsigned char>();
}
} // namespace

class ClapBeside : public HostedTorva
{
protected:
    void SetUp() override
    {
        HostedTorva::SetUp();

        if (plugin != nullptr)
            plugin->getStateInformation (defaultState);
    }

    /** A state in the format's container that holds this envelope. */
    juce::MemoryBlock containerHolding (const std::vector<unsigned char>& envelope) const
    {
        return stateHolding (defaultState, GetParam(), envelope);
    }

    /** An instance of the format's that has its state before it is prepared, as a project
        opens: no change of oversampling factor to fade through.
    */
    std::unique_ptr<juce::AudioPluginInstance>
    createInstanceHolding (const std::vector<unsigned char>& envelope)
    {
        const auto state = containerHolding (envelope);
        juce::String error;
        auto instance = formats.createPluginInstance (description,
                                                      torva::test::sampleRate,
                                                      torva::test::maximumBlockSize,
                                                      error);

        if (instance != nullptr)
        {
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            instance->prepareToPlay (torva::test::sampleRate, torva::test::maximumBlockSize);
        }

        return instance;
    }

    /** Hands the format's instance a state in its container, and lets it settle. */
    void restore (juce::AudioPluginInstance& instance, const std::vector<unsigned char>& envelope)
    {
        restoreWaitingForTheLatency (instance, containerHolding (envelope));
        process (instance, stereoNoise (64), 64);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    std::vector<unsigned char> envelopeSavedBy (juce::AudioPluginInstance& instance) const
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return envelopeIn (state, GetParam());
    }

    /** The plug-in's state at its defaults, in the format's container. */
    juce::MemoryBlock defaultState;
};

INSTANTIATE_TEST_SUITE_P (Formats, ClapBeside, testing::Values ("VST3", "VST"), formatName);

TEST_P (ClapBeside, GivesTheSameOutputBitsAtEveryDrive)
{
    const auto input = stereoNoise (4096);

    for (const char* settings :
         { "<VESKTORVASETTINGS Drive=\"0.2\"/>", "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"4\"/>" })
    {
        const auto envelope = torva::test::stateEnvelope (settings);
        auto other = createInstanceHolding (envelope);
        ASSERT_NE (other, nullptr);
        torva::test::ClapHost clap (torva::clapid::stereo);
        ASSERT_NE (clap.plugin, nullptr);
        ASSERT_TRUE (clap.loadState (envelope));
        ASSERT_TRUE (clap.activate (torva::test::sampleRate, torva::test::maximumBlockSize));

        for (const float value : { 0.2f, 0.0f, 0.53f, 0.75f, 1.0f })
        {
            driveOf (*other).setValue (value);
            clap.flush ({ { 0, torva::clapid::drive, static_cast<double> (value) } });

            const auto expected = process (*other, input, 512);
            const auto output = clap.run (input, 512, true);

            for (size_t c = 0; c < input.size(); ++c)
                EXPECT_EQ (torva::test::bitDifference (output[c].data(), expected[c]), "")
                    << settings << ", Drive " << value << ", channel " << c;
        }
    }
}

TEST_P (ClapBeside, StatesMoveBetweenTheFormatsBothWays)
{
    // A CLAP project's state opened in the other format: the same Drive and settings, and
    // the same bytes when saved again.
    {
        torva::test::ClapHost clap (torva::clapid::stereo);
        ASSERT_TRUE (clap.loadState (torva::test::stateEnvelope (
            "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\" RenderOversampling=\"16\"/>")));
        clap.flush ({ { 0, torva::clapid::drive, 0.65 } });
        const auto saved = clap.saveState();

        auto other = createInstance();
        ASSERT_NE (other, nullptr);
        restore (*other, saved);
        EXPECT_EQ (driveOf (*other).getValue(), 0.65f);
        EXPECT_EQ (envelopeSavedBy (*other), saved);

        ASSERT_TRUE (clap.activate (torva::test::sampleRate, torva::test::maximumBlockSize));
        EXPECT_EQ (other->getLatencySamples(),
                   static_cast<int> (clap.extension<torva::test::clap::PluginLatency> (
                                             torva::test::clap::extension::latency)
                                         ->get (clap.plugin)));
    }

    // And the other way: a Drive the host set in the other format, with its settings.
    {
        restore (*plugin,
                 torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.3\" Oversampling=\"2\"/>"));
        drive().setValue (0.45f);
        process (*plugin, stereoNoise (64), 64); // delivers the change where the format queues it
        const auto saved = envelopeSavedBy (*plugin);
        ASSERT_FALSE (saved.empty());

        torva::test::ClapHost clap (torva::clapid::stereo);
        ASSERT_TRUE (clap.loadState (saved));
        EXPECT_EQ (clap.value (torva::clapid::drive), static_cast<double> (0.45f));
        EXPECT_EQ (clap.saveState(), saved);

        ASSERT_TRUE (clap.activate (torva::test::sampleRate, torva::test::maximumBlockSize));
        EXPECT_EQ (static_cast<int> (clap.extension<torva::test::clap::PluginLatency> (
                                             torva::test::clap::extension::latency)
                                         ->get (clap.plugin)),
                   plugin->getLatencySamples());
    }
}

TEST_P (ClapBeside, StateIsTheSameBytesAsTheOtherFormats)
{
    // The VST 2 chunk, and the VST 3 component state's envelope: Torva.clap's state is
    // those bytes, whatever Drive and settings.
    EXPECT_EQ (envelopeSavedBy (*plugin), torva::test::defaultStateEnvelope());

    torva::test::ClapHost clap (torva::clapid::stereo);
    EXPECT_EQ (clap.saveState(), envelopeSavedBy (*plugin));

    const auto settings =
        torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"4\"/>");
    restore (*plugin, settings);
    ASSERT_TRUE (clap.loadState (settings));

    drive().setValue (0.75f);
    process (*plugin, stereoNoise (64), 64);
    clap.flush ({ { 0, torva::clapid::drive, 0.75 } });
    EXPECT_EQ (clap.saveState(), envelopeSavedBy (*plugin));
}
