// The state a JUCE-based host saves for each format: Drive restored into a fresh instance,
// and the settings envelope inside the format's container.

#include "JuceHost.h"

TEST_P (HostedTorva, StateRestoresDriveInAFreshInstance)
{
    drive().setValue (0.75f);
    process (*plugin, stereoNoise (64), 64); // lets formats that queue parameter changes deliver it

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (driveOf (*fresh).getValue(), torva::defaultDrive);

    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    process (*fresh, stereoNoise (64), 64); // JUCE's LV2 hosting restores on the audio thread
    EXPECT_EQ (driveOf (*fresh).getValue(), 0.75f);

    const auto input = stereoNoise (512);
    expectProcessedByTorva (process (*fresh, input, 512), input, 0.75f, "restored");
}

TEST_P (HostedTorva, StateCarriesTheSettingsEnvelope)
{
    const auto envelope = torva::test::defaultStateEnvelope();
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    if (isVst3())
    {
        // JUCE's VST 3 hosting keeps the component and controller states in an XML
        // document; the component state is the plug-in's envelope, followed by the
        // private block that JUCE 7's VST 3 wrapper appends (its bypass state).
        const auto document =
            juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (document->hasTagName ("VST3PluginState"));

        juce::MemoryBlock component;
        ASSERT_NE (document->getChildByName ("IComponent"), nullptr);
        ASSERT_TRUE (component.fromBase64Encoding (document->getChildByName ("IComponent")->getAllSubText()));

        EXPECT_EQ (bytesOf (component, 0, envelope.size()), envelope);
        const std::string trailer = "JUCEPrivateData";
        EXPECT_EQ (bytesOf (component, component.getSize() - trailer.size()),
                   std::vector<unsigned char> (trailer.begin(), trailer.end()));
    }
    else if (isVst2())
    {
        // The bank and program files that JUCE's VST 2 hosting writes hold the
        // plug-in's chunk unchanged: 160 and 60 bytes of header, then the chunk.
        const struct
        {
            const char* name;
            const char* magic;
            size_t sizeOffset;
        } files[] = { { "bank", "FBCh", 156 }, { "program", "FPCh", 56 } };

        for (const auto& file : files)
        {
            juce::MemoryBlock block;

            if (file.magic == std::string ("FBCh"))
                plugin->getStateInformation (block);
            else
                plugin->getCurrentProgramStateInformation (block);

            ASSERT_GE (block.getSize(), file.sizeOffset + 4) << file.name;
            EXPECT_EQ (bigEndianAt (block, 0), torva::test::fourCharacterCode ("CcnK")) << file.name;
            EXPECT_EQ (bigEndianAt (block, 8), juce::ByteOrder::bigEndianInt (file.magic)) << file.name;
            EXPECT_EQ (bigEndianAt (block, 16), torva::test::fourCharacterCode ("Torv")) << file.name;
            EXPECT_EQ (bigEndianAt (block, 20), TORVA_VERSION_CODE) << file.name;
            EXPECT_EQ (bigEndianAt (block, file.sizeOffset), 50) << file.name;
            EXPECT_EQ (bytesOf (block, file.sizeOffset + 4), envelope) << file.name;
        }
    }
    else
    {
        // LV2 state is a set of properties; the envelope is one of them, as JUCE's base-64
        // text (as Torva 1.1.0 stored it), which the host writes out as Turtle.
        const auto turtle = state.toString();
        const auto key = juce::String (lv2Uri) + ":StateString";
        ASSERT_TRUE (turtle.contains (key)) << turtle;

        const auto value = turtle.fromFirstOccurrenceOf (key, false, false)
                               .fromFirstOccurrenceOf ("\"", false, false)
                               .upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (value)) << turtle;
        EXPECT_EQ (bytesOf (decoded), envelope);
    }
}
