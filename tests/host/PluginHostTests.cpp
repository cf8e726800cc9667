// The built VST 3, VST 2 and LV2 plug-ins, loaded through JUCE's own plug-in hosting
// the way a JUCE-based DAW loads them: found by file or URI, instantiated, asked for
// their identity, layouts, parameter and state, and run block by block.

#include "ClapTestHost.h"
#include "EditorWindowHost.h"
#include "FixedSignal.h"
#include "Formats/CLAP/ClapIds.h"
#include "Oversampling/OversampledShaper.h"
#include "Oversampling/OversamplingSettings.h"
#include "ReferenceSignal.h"
#include "WindowManagerAtoms.h"
#include "realtime/RealtimeGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <optional>

namespace
{
constexpr const char* lv2Uri = "https://veskaudio.com/plugins/torva";

/** Hosts store automation under these IDs: VST 3 parameter ID 0 and VST 2 index 0,
    and the LV2 control port's symbol (which JUCE's LV2 hosting marks with "sym:").
*/
constexpr const char* vstDriveId = "0";
constexpr const char* lv2DriveId = "sym:drive";

juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

using Channels = std::vector<std::vector<float>>;

Channels stereoNoise (int numSamples)
{
    return { hosttest::noise (numSamples, 11), hosttest::noise (numSamples, 12) };
}

/** Runs the channels through the plug-in in blocks of blockSize, as a host's audio thread
    would; bypassed, through the host's bypass (processBlockBypassed).
*/
Channels
process (juce::AudioPluginInstance& plugin, const Channels& input, int blockSize, bool bypassed = false)
{
    const auto numSamples = static_cast<int> (input.front().size());
    const auto numChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    auto output = input;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        buffer.setSize (numChannels, length, false, false, true);
        buffer.clear();

        for (size_t c = 0; c < input.size(); ++c)
            buffer.copyFrom (static_cast<int> (c), 0, input[c].data() + start, length);

        if (bypassed)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);

        for (size_t c = 0; c < output.size(); ++c)
            std::copy_n (buffer.getReadPointer (static_cast<int> (c)), length, output[c].data() + start);
    }

    return output;
}

void expectProcessedByTorva (const Channels& output,
                             const Channels& input,
                             float drive,
                             const std::string& context)
{
    EXPECT_EQ (hosttest::processedDifference (output, input, drive), "") << context;
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input,
                                            const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

std::vector<unsigned char> bytesOf (const juce::MemoryBlock& block, size_t offset = 0, size_t size = 0)
{
    const auto* data = static_cast<const unsigned char*> (block.getData());
    const auto end = size == 0 ? block.getSize() : std::min (block.getSize(), offset + size);
    return offset < end ? std::vector<unsigned char> (data + offset, data + end)
                        : std::vector<unsigned char>();
}

/** A 32-bit field of a VST 2 bank or program file, which stores them big-endian. */
std::int32_t bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return static_cast<std::int32_t> (
        juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset));
}

/** JUCE hashes the VST 3 class ID into PluginDescription::uniqueId this way. */
int vst3ClassIdHash (std::initializer_list<juce::uint32> words)
{
    juce::uint32 value = 0;

    for (const auto word : words)
        value = (value * 31) + word;

    return static_cast<int> (value);
}

class HostedTorva : public testing::TestWithParam<juce::String>
{
protected:
    void SetUp() override
    {
        formats.addDefaultFormats();

        for (auto* candidate : formats.getFormats())
            if (candidate->getName() == GetParam())
                format = candidate;

        ASSERT_NE (format, nullptr) << GetParam() << " hosting is not compiled in";

        juce::String identifier;

        if (isVst3())
            identifier = environment ("TORVA_VST3_BUNDLE");
        else if (isVst2())
            identifier = environment ("TORVA_VST2_LIBRARY");
        else
        {
            // JUCE's LV2 hosting has already read the usual folders, and the first bundle
            // found for a URI wins: a copy installed there would stand in for the built one.
            const auto usualFolders = format->getDefaultLocationsToSearch();

            for (int i = 0; i < usualFolders.getNumPaths(); ++i)
                ASSERT_FALSE (usualFolders[i].getChildFile ("Torva.lv2").exists())
                    << "an installed copy in " << usualFolders[i].getFullPathName()
                    << " hides the built plug-in";

            // A host scans its LV2 folders, then finds the plug-in by its URI.
            format->searchPathsForPlugins (juce::FileSearchPath (environment ("LV2_PATH")), false, false);
            identifier = lv2Uri;
        }

        ASSERT_TRUE (identifier.isNotEmpty()) << "the environment must name the built " << GetParam();

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, identifier);
        ASSERT_EQ (found.size(), 1) << "in " << identifier;
        description = *found.getFirst();

        plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (findDrive (*plugin), nullptr)
            << "no parameter with the ID " << driveId() << " among " << parameterIds (*plugin);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description,
                                                      hosttest::sampleRate,
                                                      hosttest::maximumBlockSize,
                                                      error);
        EXPECT_NE (instance, nullptr) << error;

        if (instance != nullptr)
            instance->prepareToPlay (hosttest::sampleRate, hosttest::maximumBlockSize);

        return instance;
    }

    juce::String driveId() const { return isLv2() ? lv2DriveId : vstDriveId; }

    juce::AudioProcessorParameter* findDrive (juce::AudioPluginInstance& instance) const
    {
        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (parameter))
                if (hosted->getParameterID() == driveId())
                    return parameter;

        return nullptr;
    }

    static juce::String parameterIds (juce::AudioPluginInstance& instance)
    {
        juce::StringArray ids;

        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (parameter))
                ids.add (hosted->getParameterID() + " (" + parameter->getName (100) + ")");

        return ids.joinIntoString (", ");
    }

    juce::AudioProcessorParameter& driveOf (juce::AudioPluginInstance& instance) const
    {
        return *findDrive (instance);
    }

    juce::AudioProcessorParameter& drive() { return driveOf (*plugin); }

    bool isVst3() const { return GetParam() == "VST3"; }
    bool isVst2() const { return GetParam() == "VST"; }
    bool isLv2() const { return GetParam() == "LV2"; }

    juce::AudioPluginFormatManager formats;
    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

std::string formatName (const testing::TestParamInfo<juce::String>& info)
{
    return info.param.toStdString();
}
} // namespace

#if JUCE_PLUGINHOST_LV2
INSTANTIATE_TEST_SUITE_P (Formats, HostedTorva, testing::Values ("VST3", "VST", "LV2"), formatName);
#else
INSTANTIATE_TEST_SUITE_P (Formats, HostedTorva, testing::Values ("VST3", "VST"), formatName);
#endif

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
        EXPECT_EQ (description.version, "1.1.0");
        EXPECT_EQ (description.category, "Fx|Distortion");
        // The component's class ID, which VST 3 hosts store in projects, is
        // ABCDEF01-9182FAEB-'Vesk'-'Torv'; JUCE shows it hashed.
        EXPECT_EQ (description.uniqueId,
                   vst3ClassIdHash ({ 0xABCDEF01u,
                                      0x9182FAEBu,
                                      static_cast<juce::uint32> (hosttest::fourCharacterCode ("Vesk")),
                                      static_cast<juce::uint32> (hosttest::fourCharacterCode ("Torv")) }));
    }
    else if (isVst2())
    {
        // JUCE's VST 2 hosting lists a plug-in under its file's name (the install
        // step names the library Torva.so) and writes the version with a build number.
        EXPECT_EQ (description.name, juce::File (description.fileOrIdentifier).getFileNameWithoutExtension());
        EXPECT_EQ (description.version, "1.1.0.0");
        EXPECT_EQ (description.category, "Effect");
        EXPECT_EQ (description.uniqueId, hosttest::fourCharacterCode ("Torv"));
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

TEST_P (HostedTorva, ProcessesLikeTheProcessor)
{
    const auto input = stereoNoise (4096);

    for (const int blockSize : hosttest::blockSizes)
        expectProcessedByTorva (process (*plugin, input, blockSize),
                                input,
                                hosttest::defaultDrive,
                                "blocks of " + std::to_string (blockSize));
}

TEST_P (HostedTorva, FixedSignalGivesTheCommittedBits)
{
    // The same bits as the Linux x86-64 build's shaper, with Drive automated between
    // blocks as a host plays back a lane. Both channels carry the signal.
    int channelsDiffering = 0;
    const auto hash = torva::test::fixedSignalHash (
        [&] (std::vector<float>& block, float value)
        {
            drive().setValue (value);
            const auto output = process (*plugin, { block, block }, static_cast<int> (block.size()));
            channelsDiffering += hosttest::bitDifference (output[1].data(), output[0]).empty() ? 0 : 1;
            block = output[0];
        });

    EXPECT_EQ (hash, torva::test::expectedFixedSignalHash)
        << "the plug-in gives " << torva::test::hexText (hash) << ", the Linux x86-64 build "
        << torva::test::hexText (torva::test::expectedFixedSignalHash);
    EXPECT_EQ (channelsDiffering, 0);
}

TEST_P (HostedTorva, DriveParameterNameAndText)
{
    EXPECT_EQ (drive().getName (100), "Drive");

    // Hosts address it by index; JUCE's VST 3 hosting adds its own bypass parameter
    // after it.
    EXPECT_EQ (drive().getParameterIndex(), 0);
    EXPECT_EQ (drive().getValue(), hosttest::defaultDrive);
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

TEST_P (HostedTorva, AutomatedDriveShapesTheNextBlock)
{
    const auto input = stereoNoise (1024);

    for (const float value : { 0.0f, 0.75f, 1.0f, hosttest::defaultDrive })
    {
        drive().setValue (value);
        expectProcessedByTorva (process (*plugin, input, 256),
                                input,
                                value,
                                "Drive " + std::to_string (value));
    }
}

TEST_P (HostedTorva, StateRestoresDriveInAFreshInstance)
{
    drive().setValue (0.75f);
    process (*plugin, stereoNoise (64), 64); // lets formats that queue parameter changes deliver it

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (driveOf (*fresh).getValue(), hosttest::defaultDrive);

    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    process (*fresh, stereoNoise (64), 64); // JUCE's LV2 hosting restores on the audio thread
    EXPECT_EQ (driveOf (*fresh).getValue(), 0.75f);

    const auto input = stereoNoise (512);
    expectProcessedByTorva (process (*fresh, input, 512), input, 0.75f, "restored");
}

TEST_P (HostedTorva, StateCarriesTheSettingsEnvelope)
{
    const auto envelope = hosttest::defaultStateEnvelope();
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
            EXPECT_EQ (bigEndianAt (block, 0), hosttest::fourCharacterCode ("CcnK")) << file.name;
            EXPECT_EQ (bigEndianAt (block, 8), juce::ByteOrder::bigEndianInt (file.magic)) << file.name;
            EXPECT_EQ (bigEndianAt (block, 16), hosttest::fourCharacterCode ("Torv")) << file.name;
            EXPECT_EQ (bigEndianAt (block, 20), 65792) << file.name;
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

/** Where an impulse comes out of the plug-in: the sample furthest from what silence gives. */
int impulseDelay (juce::AudioPluginInstance& plugin, int position, bool bypassed = false)
{
    Channels impulse (2, std::vector<float> (4096, 0.0f));
    impulse[0][static_cast<size_t> (position)] = 0.5f;
    impulse[1][static_cast<size_t> (position)] = 0.5f;
    const auto output = process (plugin, impulse, 64, bypassed);
    const float silence = output[0].back();
    int peak = 0;

    for (int i = 0; i < 4096; ++i)
        if (std::abs (output[0][static_cast<size_t> (i)] - silence)
            > std::abs (output[0][static_cast<size_t> (peak)] - silence))
            peak = i;

    return peak - position;
}

/** The plug-in's state (original, which holds the default envelope) with the envelope
    replaced, in the format's container as a host would hand it over.
*/
juce::MemoryBlock stateHolding (const juce::MemoryBlock& original,
                                const juce::String& format,
                                const std::vector<unsigned char>& envelope)
{
    const auto defaultEnvelope = hosttest::defaultStateEnvelope();
    juce::MemoryBlock state;

    if (format == "VST3")
    {
        auto document = juce::AudioProcessor::getXmlFromBinary (original.getData(),
                                                                static_cast<int> (original.getSize()));
        auto* componentState = document->getChildByName ("IComponent");
        juce::MemoryBlock component;
        component.fromBase64Encoding (componentState->getAllSubText());
        component.removeSection (0, defaultEnvelope.size());
        component.insert (envelope.data(), envelope.size(), 0);
        componentState->deleteAllTextElements();
        componentState->addTextElement (component.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*document, state);
    }
    else if (format == "VST")
    {
        // A bank: the chunk's size at offset 156 and the file's size after its first
        // eight bytes at offset 4, both big-endian, then the chunk.
        state = original;
        state.setSize (160);
        state.append (envelope.data(), envelope.size());
        const auto writeBigEndian = [&state] (size_t offset, size_t value)
        {
            for (size_t i = 0; i < 4; ++i)
                state[offset + i] = static_cast<char> ((value >> (8 * (3 - i))) & 0xff);
        };
        writeBigEndian (156, envelope.size());
        writeBigEndian (4, state.getSize() - 8);
    }
    else
    {
        const auto encode = [] (const std::vector<unsigned char>& b)
        { return juce::MemoryBlock (b.data(), b.size()).toBase64Encoding(); };
        const auto turtle = original.toString().replace (encode (defaultEnvelope), encode (envelope));
        state.append (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    }

    return state;
}

/** Restores the state and waits until the host hears of a new latency, if there is one:
    LV2 restores and writes its latency port on the audio thread, the others tell the
    host on their message thread.
*/
void restoreWaitingForTheLatency (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    const int before = plugin.getLatencySamples();
    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    for (int i = 0; i < 100 && plugin.getLatencySamples() == before; ++i)
    {
        process (plugin, Channels (2, std::vector<float> (64, 0.0f)), 64);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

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

/** The envelope of a state that plays at these oversampling settings, at Drive 0.5. */
std::vector<unsigned char> envelopePlayingAt (const OversamplingSettings& settings)
{
    std::string text = "<VESKTORVASETTINGS Drive=\"0.5\"";

    if (settings.playback != OversamplingSettings::off)
        text += " Oversampling=\"" + std::to_string (settings.playback) + "\"";

    if (settings.rendering != OversamplingSettings::sameAsPlayback)
        text += " RenderOversampling=\"" + std::to_string (settings.rendering) + "\"";

    if (settings.filters == torva::OversamplingFilters::lowLatency)
        text += " OversamplingFilters=\"low-latency\"";

    return hosttest::stateEnvelope (text + "/>");
}

/** How far from the reported latency an impulse may come out: linear-phase filters put it
    exactly there, low-latency ones report their delay at 1 kHz and put the peak within a
    sample of it.
*/
int latencyTolerance (const OversamplingSettings& settings, bool offline = false)
{
    return settings.filters == torva::OversamplingFilters::lowLatency
                   && settings.factorFor (offline) != OversamplingSettings::off
               ? 1
               : 0;
}

TEST_P (HostedTorva, ReportsTheLatencyOfTheOversamplingInItsState)
{
    // Projects that turn oversampling on, then one saved before it existed. The host hands
    // the state over in its format's container; the plug-in reports the new latency (VST 3
    // through a component restart, VST 2 through audioMasterIOChanged, LV2 through its
    // latency port), and an impulse comes out that late.
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    const auto restore = [&] (const std::vector<unsigned char>& envelope)
    { restoreWaitingForTheLatency (*plugin, stateHolding (original, GetParam(), envelope)); };

    ASSERT_EQ (plugin->getLatencySamples(), 0);

    for (const auto& settings : { OversamplingSettings{ 8, 0 },
                                  OversamplingSettings{ 8, 0, torva::OversamplingFilters::lowLatency },
                                  OversamplingSettings{ 1, 0 } })
    {
        SCOPED_TRACE (testing::Message()
                      << settings.playback << "x, filters " << static_cast<int> (settings.filters));
        restore (envelopePlayingAt (settings));
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency, torva::OversampledShaper::latencyFor (settings.playback, settings.filters))
            << "the host never heard of the latency";
        EXPECT_LE (std::abs (impulseDelay (*plugin, 1000) - latency), latencyTolerance (settings));
    }

    restore (hosttest::defaultStateEnvelope());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (impulseDelay (*plugin, 1000), 0);
}

TEST_P (HostedTorva, RendersOfflineAt32xWithTheLatencyItReports)
{
    // 32x is for renders only: the host's offline flag (VST 3's offline process mode,
    // VST 2's offline process level, LV2's free-wheeling port) switches to it, and the
    // latency follows when the host prepares the plug-in for the render.
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    for (const auto filters : torva::everyOversamplingFilters)
    {
        const OversamplingSettings settings{ 2, 32, filters };
        SCOPED_TRACE (testing::Message() << "filters " << static_cast<int> (filters));
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        EXPECT_EQ (plugin->getLatencySamples(), torva::OversampledShaper::latencyFor (2, filters));

        plugin->setNonRealtime (true);
        plugin->releaseResources();
        plugin->prepareToPlay (hosttest::sampleRate, 64);
        const int latency = torva::OversampledShaper::latencyFor (32, filters);
        const int delay = impulseDelay (*plugin, 1000);

        for (int i = 0; i < 100 && plugin->getLatencySamples() != latency; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (plugin->getLatencySamples(), latency);
        EXPECT_LE (std::abs (delay - latency), latencyTolerance (settings, true));

        plugin->setNonRealtime (false);
        plugin->releaseResources();
        plugin->prepareToPlay (hosttest::sampleRate, 64);
    }
}

TEST_P (HostedTorva, BypassKeepsImpulsesAtTheReportedLatency)
{
    // Through the host's own bypass (the VST 3 bypass parameter that JUCE's wrapper adds,
    // VST 2's effSetBypass, the LV2 lv2:enabled port), at every oversampling setting: an
    // impulse comes out at the latency the host was told, processed, bypassed and
    // processed again, and the latency stays as it is.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the host finds no bypass to switch";
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    // JUCE's VST 3 and VST 2 hosting switch the plug-in's bypass in processBlockBypassed;
    // its LV2 hosting leaves that to the parameter.
    const auto delaySwitchedTo = [&] (bool bypassed)
    {
        bypass->setValue (bypassed ? 1.0f : 0.0f);
        return impulseDelay (*plugin, 1000, bypassed);
    };

    for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message()
                      << settings.playback << "x, filters " << static_cast<int> (settings.filters));
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency, torva::OversampledShaper::latencyFor (settings.playback, settings.filters));

        EXPECT_LE (std::abs (delaySwitchedTo (false) - latency), latencyTolerance (settings)) << "processed";
        EXPECT_EQ (delaySwitchedTo (true), latency) << "bypassed";
        EXPECT_EQ (bypass->getValue(), 1.0f);
        EXPECT_LE (std::abs (delaySwitchedTo (false) - latency), latencyTolerance (settings))
            << "processed again";
        EXPECT_EQ (plugin->getLatencySamples(), latency);
    }
}

TEST_P (HostedTorva, TailCoversTheFiltersRinging)
{
    // Hosts that stop processing a silent track wait for the tail: once it is over, an
    // impulse has left no trace. Only JUCE's VST 3 hosting asks for it: its VST 2 hosting
    // takes the no-sound-in-stop flag (set while the tail was 0, when the plug-in opened)
    // as no tail, and its LV2 hosting has none to ask for.
    if (!isVst3())
        GTEST_SKIP() << "this host reads no tail from " << GetParam();

    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message()
                      << settings.playback << "x, filters " << static_cast<int> (settings.filters));
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        const int tail = juce::roundToInt (plugin->getTailLengthSeconds() * hosttest::sampleRate);
        EXPECT_GE (tail, plugin->getLatencySamples());
        EXPECT_EQ (tail, torva::OversampledShaper::tailSamplesFor (settings.playback, settings.filters));

        Channels impulse (2, std::vector<float> (4096, 0.0f));
        impulse[0][1000] = impulse[1][1000] = 1.0f;
        const auto output = process (*plugin, impulse, 64);

        // Linear phase rings out exactly; low latency to below -100 dB (the filters' -120 dB,
        // lifted by the curve's gain for small signals).
        const float left = settings.filters == torva::OversamplingFilters::lowLatency ? 1.0e-5f : 0.0f;

        for (size_t i = 1000 + static_cast<size_t> (tail) + 1; i < 4096; ++i)
            ASSERT_LE (std::abs (output[0][i] - output[0].back()), left)
                << i - 1000 << " samples after the impulse";
    }
}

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
                                                      hosttest::sampleRate,
                                                      hosttest::maximumBlockSize,
                                                      error);

        if (instance != nullptr)
        {
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            instance->prepareToPlay (hosttest::sampleRate, hosttest::maximumBlockSize);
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
        const auto envelope = hosttest::stateEnvelope (settings);
        auto other = createInstanceHolding (envelope);
        ASSERT_NE (other, nullptr);
        hosttest::ClapHost clap (torva::clapid::stereo);
        ASSERT_NE (clap.plugin, nullptr);
        ASSERT_TRUE (clap.loadState (envelope));
        ASSERT_TRUE (clap.activate (hosttest::sampleRate, hosttest::maximumBlockSize));

        for (const float value : { 0.2f, 0.0f, 0.53f, 0.75f, 1.0f })
        {
            driveOf (*other).setValue (value);
            clap.flush ({ { 0, torva::clapid::drive, static_cast<double> (value) } });

            const auto expected = process (*other, input, 512);
            const auto output = clap.run (input, 512, true);

            for (size_t c = 0; c < input.size(); ++c)
                EXPECT_EQ (hosttest::bitDifference (output[c].data(), expected[c]), "")
                    << settings << ", Drive " << value << ", channel " << c;
        }
    }
}

TEST_P (ClapBeside, StatesMoveBetweenTheFormatsBothWays)
{
    // A CLAP project's state opened in the other format: the same Drive and settings, and
    // the same bytes when saved again.
    {
        hosttest::ClapHost clap (torva::clapid::stereo);
        ASSERT_TRUE (clap.loadState (hosttest::stateEnvelope (
            "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\" RenderOversampling=\"16\"/>")));
        clap.flush ({ { 0, torva::clapid::drive, 0.65 } });
        const auto saved = clap.saveState();

        auto other = createInstance();
        ASSERT_NE (other, nullptr);
        restore (*other, saved);
        EXPECT_EQ (driveOf (*other).getValue(), 0.65f);
        EXPECT_EQ (envelopeSavedBy (*other), saved);

        ASSERT_TRUE (clap.activate (hosttest::sampleRate, hosttest::maximumBlockSize));
        EXPECT_EQ (other->getLatencySamples(),
                   static_cast<int> (
                       clap.extension<hosttest::clap::PluginLatency> (hosttest::clap::extension::latency)
                           ->get (clap.plugin)));
    }

    // And the other way: a Drive the host set in the other format, with its settings.
    {
        restore (*plugin, hosttest::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.3\" Oversampling=\"2\"/>"));
        drive().setValue (0.45f);
        process (*plugin, stereoNoise (64), 64); // delivers the change where the format queues it
        const auto saved = envelopeSavedBy (*plugin);
        ASSERT_FALSE (saved.empty());

        hosttest::ClapHost clap (torva::clapid::stereo);
        ASSERT_TRUE (clap.loadState (saved));
        EXPECT_EQ (clap.value (torva::clapid::drive), static_cast<double> (0.45f));
        EXPECT_EQ (clap.saveState(), saved);

        ASSERT_TRUE (clap.activate (hosttest::sampleRate, hosttest::maximumBlockSize));
        EXPECT_EQ (static_cast<int> (
                       clap.extension<hosttest::clap::PluginLatency> (hosttest::clap::extension::latency)
                           ->get (clap.plugin)),
                   plugin->getLatencySamples());
    }
}

TEST_P (ClapBeside, StateIsTheSameBytesAsTheOtherFormats)
{
    // The VST 2 chunk, and the VST 3 component state's envelope: Torva.clap's state is
    // those bytes, whatever Drive and settings.
    EXPECT_EQ (envelopeSavedBy (*plugin), hosttest::defaultStateEnvelope());

    hosttest::ClapHost clap (torva::clapid::stereo);
    EXPECT_EQ (clap.saveState(), envelopeSavedBy (*plugin));

    const auto settings = hosttest::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"4\"/>");
    restore (*plugin, settings);
    ASSERT_TRUE (clap.loadState (settings));

    drive().setValue (0.75f);
    process (*plugin, stereoNoise (64), 64);
    clap.flush ({ { 0, torva::clapid::drive, 0.75 } });
    EXPECT_EQ (clap.saveState(), envelopeSavedBy (*plugin));
}

TEST_P (HostedTorva, EditorOpensAtItsFixedSize)
{
#if JUCE_LINUX
    // Plug-in editors need an X server; host.juce.EditorsUnderXvfb runs this case under a
    // virtual display.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";
#endif
    // Under Wine it runs twice: on a virtual display, and in the null display driver,
    // where DXGI cannot be created at all (cmake/CorrectJuce.cmake).

    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // As a host does: the editor goes into a window of its own, which the plug-in's
    // view attaches to and sizes.
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);

    for (int i = 0; i < 40 && (editor->getWidth() != 300 || editor->getHeight() != 300); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 300);

    // Closed by the host while the plug-in keeps running.
    editor.reset();
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    const auto input = stereoNoise (512);
    expectProcessedByTorva (process (*plugin, input, 512), input, 0.2f, "after the editor closed");
}

#if JUCE_LINUX
// The editor's window, its menu and the host's window are driven through the X server
// directly; on Windows the editor test above shows that the editor opens.

/** A home folder of the test's own for as long as it lives (HOME points there), so that
    the editor size it stores reaches no other test, then the one before.
*/
class ScopedScratchHome final
{
public:
    ScopedScratchHome()
        : previous (environment ("HOME"))
        , home (juce::File (previous).getChildFile ("scratch-" + juce::Uuid().toString()))
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedScratchHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    /** Where Torva keeps the editor size that the user picked: per user, never in a project. */
    juce::File editorSettings() const { return home.getChildFile (".config/Veskaudio/Torva.settings"); }

private:
    juce::String previous;
    juce::File home;
};

/** Shows the editor in a window of its own, as a host does, and waits until the plug-in's
    view has sized it (or a second has passed).
*/
void showAndWaitForSize (juce::AudioProcessorEditor& editor, int width, int height)
{
    editor.setVisible (true);

    if (!editor.isOnDesktop())
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);

    for (int i = 0; i < 40 && (editor.getWidth() != width || editor.getHeight() != height); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
}

/** Lets the host's and the plug-in's windows finish resizing before the host closes the
    editor: JUCE 7.0.5's hosting reacts to each resize of the plug-in's X window with a
    callback that it does not cancel when the editor goes, which would then run on a
    deleted window.
*/
void settleAfterResizing()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

TEST_P (HostedTorva, EditorOpensAtTheSizePickedBeforeTimesTheHostsScale)
{
    // A window needs a window system; host.juce.EditorsUnderXvfb runs this case too.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    // 150 %, picked from the editor's menu in an earlier session (EditorSizeTests.cpp
    // picks it through the menu itself and checks that this is what the file then holds).
    ScopedScratchHome home;
    juce::PropertiesFile::Options options;
    juce::PropertiesFile (home.editorSettings(), options).setValue ("editorSize", 150);
    ASSERT_TRUE (home.editorSettings().existsAsFile());

    juce::MemoryBlock stateBefore;
    plugin->getStateInformation (stateBefore);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        showAndWaitForSize (*editor, 450, 450);
        EXPECT_EQ (editor->getWidth(), 450);
        EXPECT_EQ (editor->getHeight(), 450);

        // The host's own display scale on top: a host at 200 % shows it three times as large.
        editor->setScaleFactor (2.0f);
        showAndWaitForSize (*editor, 900, 900);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 900);
        settleAfterResizing();
    }

    // The size lives in the user's file only: the project's state is as it was.
    juce::MemoryBlock stateAfter;
    plugin->getStateInformation (stateAfter);
    EXPECT_EQ (stateAfter, stateBefore);
}

/** Set when an X request of EditorUnderX failed. */
bool xRequestFailed = false;

/** An open editor's window as the X server sees it: the plug-in's own window inside it,
    the windows on the screen, and mouse buttons pressed and released where the X server
    reports them to the window under them, as a user's clicks are.

    The plug-in's windows and its menu's may go at any moment, so every request here is
    made with X errors caught: a request on a window that has gone fails and is left at
    that, where Xlib's default error handler, which may be the one in force by then, would
    end the process.
*/
class EditorUnderX final
{
public:
    explicit EditorUnderX (juce::AudioProcessorEditor& editorToDrive)
        : editor (editorToDrive)
        , display (XOpenDisplay (nullptr))
    {
        editor.setVisible (true);
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);

        for (int i = 0; i < 40 && (editor.getWidth() == 10 || editor.getPeer()->getNativeHandle() == nullptr);
             ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

        hostWindow = static_cast<Window> (
            reinterpret_cast<juce::pointer_sized_uint> (editor.getPeer()->getNativeHandle()));
    }

    ~EditorUnderX()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isConnected() const { return display != nullptr && hostWindow != 0; }

    /** Windows shown directly on the screen: the host's, and any that the plug-in opens. */
    std::vector<Window> viewableTopLevelWindows() const
    {
        std::vector<Window> viewable;

        withErrorsCaught (
            [&]
            {
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;

                if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
                    return;

                for (unsigned int i = 0; i < count; ++i)
                {
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes (display, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable)
                        viewable.push_back (children[i]);
                }

                XFree (children);
            });

        return viewable;
    }

    /** Right-clicks the panel's glow (left of the knob), in the deepest window there, the
        plug-in's, until a menu window shows (or 5 seconds have passed). A plug-in window
        that has only just appeared may not take events yet, or may not be the last one it
        puts there, so it is found again now and then and clicked again. Returns the menu's
        window, or 0.
    */
    Window openMenu()
    {
        const auto before = viewableTopLevelWindows();

        for (int i = 0; i < 200; ++i)
        {
            if (i % 40 == 0)
            {
                int x = 20, y = 150;
                const auto target = windowAt (x, y);

                if (target != hostWindow)
                    click (target, x, y, Button3);
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

            for (const auto window : viewableTopLevelWindows())
                if (std::find (before.begin(), before.end(), window) == before.end())
                    return window;
        }

        return 0;
    }

    /** Moves the pointer to a point of the window, as the user's mouse does, and lets the
        plug-in see it there for a while.
    */
    void movePointer (Window window, int x, int y)
    {
        withErrorsCaught ([&] { XWarpPointer (display, None, window, 0, 0, 0, 0, x, y); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    void click (Window target, int x, int y, unsigned int button)
    {
        withErrorsCaught ([&] { sendClick (target, x, y, button); });
    }

    juce::Rectangle<int> sizeOf (Window window) const
    {
        XWindowAttributes attributes{};
        withErrorsCaught ([&] { XGetWindowAttributes (display, window, &attributes); });
        return { attributes.width, attributes.height };
    }

    Display* const display;

private:
    /** Makes the requests, waits for the X server's answers, and reports whether all went
        through; errors are caught meanwhile, not fatal.
    */
    template <typename Requests>
    bool withErrorsCaught (Requests&& requests) const
    {
        xRequestFailed = false;
        const auto previous = XSetErrorHandler (
            [] (Display*, XErrorEvent*) -> int
            {
                xRequestFailed = true;
                return 0;
            });
        requests();
        XSync (display, False);
        XSetErrorHandler (previous);
        return !xRequestFailed;
    }

    void sendClick (Window target, int x, int y, unsigned int button)
    {
        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.time = CurrentTime;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.state = type == ButtonPress ? 0 : (button == Button1 ? Button1Mask : Button3Mask);
            event.xbutton.button = button;
            event.xbutton.same_screen = True;
            XSendEvent (display,
                        target,
                        True,
                        type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                        &event);
        }
    }

    /** The deepest window under a point of the host's window; x and y come back in its own
        coordinates.
    */
    Window windowAt (int& x, int& y) const
    {
        auto window = hostWindow;

        withErrorsCaught (
            [&]
            {
                for (;;)
                {
                    Window child = 0;
                    int childX = 0, childY = 0;

                    if (XTranslateCoordinates (display, window, window, x, y, &childX, &childY, &child) == 0
                        || child == 0)
                        return;

                    Window grandchild = 0;
                    XTranslateCoordinates (display, window, child, x, y, &childX, &childY, &grandchild);
                    window = child;
                    x = childX;
                    y = childY;
                }
            });

        return window;
    }

    juce::AudioProcessorEditor& editor;
    Window hostWindow = 0;
};

TEST_P (HostedTorva, EditorOpensItsMenuOnAContextClick)
{
    // The right button pressed and released over the plug-in's own window, as the X server
    // reports it to the plug-in; its menu opens as a window of its own. Runs under
    // host.juce.EditorsUnderXvfb with the case above.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EditorUnderX x11 (*editor);
    ASSERT_TRUE (x11.isConnected());

    const auto windowsBefore = x11.viewableTopLevelWindows().size();
    EXPECT_NE (x11.openMenu(), 0u) << "no menu opened";
    EXPECT_EQ (x11.viewableTopLevelWindows().size(), windowsBefore + 1);
    editor.reset();
}

TEST_P (HostedTorva, EditorTakesTheSizePickedFromItsMenu)
{
    // The user's way, inside the loaded plug-in: a right-click opens the menu, a click on
    // its last item, "200 %", doubles the editor, and the host's window follows.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    ScopedScratchHome home;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EditorUnderX x11 (*editor);
    ASSERT_TRUE (x11.isConnected());
    ASSERT_EQ (editor->getWidth(), 300);

    // JUCE's menu takes a click once its own timer has seen the pointer over it, a quarter
    // of a second after it opened; on a busy machine that may take longer, so the click is
    // tried again (on a menu opened again if that one has gone).
    Window menu = 0;

    for (int attempt = 0; attempt < 5 && editor->getWidth() != 600; ++attempt)
    {
        const auto shown = x11.viewableTopLevelWindows();

        if (menu == 0 || std::find (shown.begin(), shown.end(), menu) == shown.end())
            menu = x11.openMenu();

        ASSERT_NE (menu, 0u) << "no menu opened";

        // The middle of the last item, just above the menu's lower edge.
        const auto menuSize = x11.sizeOf (menu);
        const int x = menuSize.getWidth() / 2, y = menuSize.getHeight() - 12;
        x11.movePointer (menu, x, y);
        x11.click (menu, x, y, Button1);
        showAndWaitForSize (*editor, 600, 600);
    }

    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 600);
    settleAfterResizing();
    editor.reset();

    // Kept for the user's next editors, in any process.
    juce::PropertiesFile::Options options;
    EXPECT_EQ (juce::PropertiesFile (home.editorSettings(), options).getValue ("editorSize"), "200");
}
#endif

/** One automation point for one parameter: what a VST 3 host hands the plug-in's process
    call when the user moves a control or a lane plays back. Lives on the host's stack.
*/
class OnePointChange final : public Steinberg::Vst::IParameterChanges, public Steinberg::Vst::IParamValueQueue
{
public:
    OnePointChange (Steinberg::Vst::ParamID idToChange, double normalisedValue)
        : id (idToChange)
        , value (normalisedValue)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index == 0 ? this : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return Steinberg::kInvalidArgument;

        sampleOffset = 0;
        pointValue = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32,
                                            Steinberg::Vst::ParamValue,
                                            Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    Steinberg::Vst::ParamID id;
    double value;
};

TEST (HostedVst3, ProcessNeverAllocatesOrWaits)
{
    if (!torva::test::realtimeGuardWatches())
        GTEST_SKIP() << "no real-time guard on this system";

    // The loaded binary's own IAudioProcessor::process, called directly on the audio thread
    // (JUCE's hosting side allocates as it maps buffers, so it stays outside the check),
    // with Drive automated through the block's parameter changes and blocks of changing
    // length: no allocation and no wait. The only locks are JUCE's own, uncontended: the
    // wrapper's callback lock once per block and the parameter's listener lock once per change.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, environment ("TORVA_VST3_BUNDLE"));
    ASSERT_EQ (found.size(), 1);

    juce::String error;
    auto plugin = formats.createPluginInstance (*found.getFirst(), hosttest::sampleRate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (hosttest::sampleRate, 512); // setupProcessing, setActive, setProcessing

    struct ComponentOfVst3 final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    } vst3;
    plugin->getExtensions (vst3);
    auto* component = vst3.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid,
                                          reinterpret_cast<void**> (&processor)),
               Steinberg::kResultOk);

    auto input = stereoNoise (512);
    std::vector<std::vector<float>> output (2, std::vector<float> (512));
    float* inputChannels[] = { input[0].data(), input[1].data() };
    float* outputChannels[] = { output[0].data(), output[1].data() };

    Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = outputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputChannels;
    outputBus.channelBuffers32 = outputChannels;

    const auto runBlock = [&] (int numSamples, Steinberg::Vst::IParameterChanges* changes)
    {
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = changes;

        const torva::test::ScopedRealtimeSection section;
        EXPECT_EQ (processor->process (data), Steinberg::kResultOk);
        return section.violations();
    };

    (void) runBlock (512, nullptr); // the first block may set things up

    const struct
    {
        double drive;
        int blockSize;
    } steps[] = { { 0.05, 512 }, { 0.35, 1 }, { 1.0, 333 }, { 0.5, 512 } };

    for (const auto& step : steps)
    {
        const auto context =
            "Drive " + std::to_string (step.drive) + ", blocks of " + std::to_string (step.blockSize);
        OnePointChange change (0, step.drive);
        auto seen = runBlock (step.blockSize, &change);

        for (int block = 0; block < 3; ++block)
            seen += runBlock (step.blockSize, nullptr);

        EXPECT_EQ (seen.allocations, 0) << seen.first << ", " << context;
        EXPECT_EQ (seen.deallocations, 0) << seen.first << ", " << context;
        EXPECT_EQ (seen.waits, 0) << seen.first << ", " << context;
        EXPECT_LE (seen.locks, 4 + 1) << seen.first << ", " << context;

        // The change reached the shaper.
        EXPECT_EQ (hosttest::processedDifference (output,
                                                  input,
                                                  static_cast<float> (step.drive),
                                                  static_cast<size_t> (step.blockSize)),
                   "")
            << context;
    }

    processor->release();
    plugin->releaseResources();
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
#if JUCE_LINUX
    createWindowManagerAtoms();
#endif

    // The message thread of this host is the test thread, as in a DAW's UI thread.
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == showEditorOption)
        return showEditorWindow (argv[2]);

    return RUN_ALL_TESTS();
}
