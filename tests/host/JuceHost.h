#pragma once

// A host built on JUCE's own plug-in hosting, as JUCE-based DAWs load plug-ins: the built
// VST 3, VST 2 and LV2 plug-ins found by file or URI and instantiated, for the tests of
// each concern in JuceHost*Tests.cpp.

#include "DSP/OverdriveCurve.h"
#include "ReferenceSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using torva::test::Channels;

inline constexpr const char* lv2Uri = "https://veskaudio.com/plugins/torva";

/** Hosts store automation under these IDs: VST 3 parameter ID 0 and VST 2 index 0,
    and the LV2 control port's symbol (which JUCE's LV2 hosting marks with "sym:").
*/
inline constexpr const char* vstDriveId = "0";
inline constexpr const char* lv2DriveId = "sym:drive";

juce::String environment (const char* name);

/** The files of this name that the process has loaded, by their full paths (Linux). */
juce::StringArray loadedLibraries (const juce::String& fileName);

Channels stereoNoise (int numSamples);

/** Runs the channels through the plug-in in blocks of blockSize, as a host's audio thread
    would; bypassed, through the host's bypass (processBlockBypassed).
*/
Channels
process (juce::AudioPluginInstance& plugin, const Channels& input, int blockSize, bool bypassed = false);

void expectProcessedByTorva (const Channels& output,
                             const Channels& input,
                             float drive,
                             const std::string& context);

std::vector<unsigned char> bytesOf (const juce::MemoryBlock& block, size_t offset = 0, size_t size = 0);

/** A 32-bit field of a VST 2 bank or program file, which stores them big-endian. */
std::int32_t bigEndianAt (const juce::MemoryBlock& block, size_t offset);

/** The plug-in's state (original, which holds the default envelope) with the envelope
    replaced, in the format's container as a host would hand it over.
*/
juce::MemoryBlock stateHolding (const juce::MemoryBlock& original,
                                const juce::String& format,
                                const std::vector<unsigned char>& envelope);

/** Restores the state and waits until the host hears of a new latency, if there is one:
    LV2 restores and writes its latency port on the audio thread, the others tell the
    host on their message thread.
*/
void restoreWaitingForTheLatency (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

/** One instance of the plug-in in the format that the test's parameter names ("VST3",
    "VST" or "LV2"), prepared to play, with its Drive parameter at hand.
*/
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
            // A host scans its LV2 folders, then finds the plug-in by its URI. JUCE's LV2
            // hosting has already read the usual folders: the tests' home has no ~/.lv2, and
            // main() hides the copies installed for every user (the Debian package's).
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

        if (isLv2())
            ASSERT_EQ (loadedLibraries ("libTorva.so").joinIntoString (", "),
                       juce::String (std::filesystem::canonical (
                                         std::filesystem::path (environment ("LV2_PATH").toStdString())
                                         / "Torva.lv2" / "libTorva.so")
                                         .string()))
                << "an installed copy of the LV2 plug-in stands in for the built one";
        ASSERT_NE (findDrive (*plugin), nullptr)
            << "no parameter with the ID " << driveId() << " among " << parameterIds (*plugin);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description,
                                                      torva::test::sampleRate,
                                                      torva::test::maximumBlockSize,
                                                      error);
        EXPECT_NE (instance, nullptr) << error;

        if (instance != nullptr)
            instance->prepareToPlay (torva::test::sampleRate, torva::test::maximumBlockSize);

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

/** The test's name for a format's instantiation: its parameter. */
std::string formatName (const testing::TestParamInfo<juce::String>& info);
