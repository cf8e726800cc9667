// What the loaded plug-ins tell a JUCE-based host about themselves: name, maker, version,
// IDs and category, the channel layouts they take, and their Drive parameter.

#include "JuceHost.h"

#include <optional>

namespace
{
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input,
                                            const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

/** JUCE hashes the VST 3 class ID into PluginDescription::uniqueId this way. */
int vst3ClassIdHash (std::initializer_list<juce::uint32> words)
{
    juce::uint32 value = 0;

    for (const auto word : words)
        value = (value * 31) + word;

    return static_cast<int> (value);
}
} // namespace

TEST_P (HostedTorva, DescribesItselfAsTorva)
{
    EXPECT_EQ (description.descriptiveName, "Torva");
    EXPECT_EQ (description.manufacturerName, "Veskaudio");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (plugin->getName(), "Torva");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    if (isVst3())
    {
        EXPECT_EQ (description.name, "Torva");
        EXPECT_EQ (description.version, TORVA_VERSION);
        EXPECT_EQ (description.category, "Fx|Distortion");
        // The component's class ID, which VST 3 hosts store in projects, is
        // ABCDEF01-9182FAEB-'Vesk'-'Torv'; JUCE shows it hashed.
        EXPECT_EQ (description.uniqueId,
                   vst3ClassIdHash ({ 0xABCDEF01u,
                                      0x9182FAEBu,
                                      static_cast<juce::uint32> (torva::test::fourCharacterCode ("Vesk")),
                                      static_cast<juce::uint32> (torva::test::fourCharacterCode ("Torv")) }));
    }
    else if (isVst2())
    {
        // JUCE's VST 2 hosting lists a plug-in under its file's name (the install
        // step names the library Torva.so) and writes the version with a build number.
        EXPECT_EQ (description.name, juce::File (description.fileOrIdentifier).getFileNameWithoutExtension());
        EXPECT_EQ (description.version, TORVA_VERSION ".0");
        EXPECT_EQ (description.category, "Effect");
        EXPECT_EQ (description.uniqueId, torva::test::fourCharacterCode ("Torv"));
    }
    else
    {
        // LV2 identifies a plug-in by its URI; JUCE's LV2 hosting reads no version
        // (the lilv tests check the one in the bundle's description).
        EXPECT_EQ (description.name, "Torva");
        EXPECT_EQ (description.fileOrIdentifier, lv2Uri);
        EXPECT_EQ (description.category, "Distortion Plugin");
    }
}

TEST_P (HostedTorva, AcceptsMonoAndStereoPairsOnly)
{
    using Set = juce::AudioChannelSet;

    // nullopt: the format cannot tell. JUCE's VST 2 hosting only compares channel
    // counts with the plug-in's maximum of two (the raw VST 2 test sees the plug-in
    // refuse those pairs); LV2 ports are fixed, and Torva's are stereo.
    const struct
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool vst3;
        std::optional<bool> vst2;
        bool lv2;
    } layouts[] = {
        { "1 in, 1 out", layoutOf (Set::mono(), Set::mono()), true, true, false },
        { "2 in, 2 out", layoutOf (Set::stereo(), Set::stereo()), true, true, true },
        { "1 in, 2 out", layoutOf (Set::mono(), Set::stereo()), false, std::nullopt, false },
        { "2 in, 1 out", layoutOf (Set::stereo(), Set::mono()), false, std::nullopt, false },
        { "quad", layoutOf (Set::quadraphonic(), Set::quadraphonic()), false, false, false },
        { "5.1", layoutOf (Set::create5point1(), Set::create5point1()), false, false, false },
    };

    EXPECT_EQ (plugin->getBusesLayout(), layoutOf (Set::stereo(), Set::stereo()));
    plugin->releaseResources();

    for (const auto& layout : layouts)
    {
        const auto expected = isVst3()   ? std::optional<bool> (layout.vst3)
                              : isVst2() ? layout.vst2
                                         : layout.lv2;

        if (expected.has_value())
            EXPECT_EQ (plugin->checkBusesLayoutSupported (layout.layout), *expected) << layout.name;
    }
}

TEST_P (HostedTorva, DriveParameterNameAndText)
{
    EXPECT_EQ (drive().getName (100), "Drive");

    // Hosts address it by index; JUCE's VST 3 hosting adds its own bypass parameter
    // after it.
    EXPECT_EQ (drive().getParameterIndex(), 0);
    EXPECT_EQ (drive().getValue(), torva::defaultDrive);
    EXPECT_TRUE (drive().isAutomatable());

    if (isLv2())
    {
        // LV2 carries no text for a parameter value: the host writes its own.
        EXPECT_EQ (drive().getCurrentValueAsText(), "0.2");
        return;
    }

    EXPECT_EQ (drive().getCurrentValueAsText(), "20 %");

    // The text for other values, as the host shows it while automating.
    const struct
    {
        float value;
        const char* text;
    } values[] = { { 0.0f, "0 %" },
                   { 1.0f, "100 %" },
                   { 0.53f, "52 %" },
                   { 0.59f, "58 %" },
                   { 0.999f, "99 %" } };

    for (const auto& value : values)
    {
        drive().setValue (value.value);
        EXPECT_EQ (drive().getValue(), value.value);
        EXPECT_EQ (drive().getCurrentValueAsText(), value.text) << value.value;

        // VST 3 also gives the text of values that are not set.
        if (isVst3())
            EXPECT_EQ (drive().getText (value.value, 100), value.text) << value.value;
    }

    if (isVst3())
        EXPECT_EQ (drive().getValueForText ("35 %"), 0.35f);
}
