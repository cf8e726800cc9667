// The built LV2 bundle with the tools and the library that LV2 hosts share: lilv-utils'
// lv2_validate and lv2info, and a small offline host on lilv that runs the plug-in the
// way lv2apply runs a plug-in over a file.
//
// lv2apply itself cannot run any plug-in built with JUCE 7: it gives up on ports other
// than audio and control ("Port 4 has unsupported type": JUCE's atom ports carry the
// parameter and time messages) and instantiates with no host features, while JUCE's
// LV2 wrapper requires urid:map, options and boundedBlockLength. The host below is
// lv2apply's loop with those features provided.

#include "ReferenceSignal.h"
#include "realtime/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr const char* pluginUri = "https://veskaudio.com/plugins/torva";
constexpr const char* driveIri = "https://veskaudio.com/plugins/torva:drive";

std::string lv2Path()
{
    const char* path = std::getenv ("LV2_PATH");
    return path != nullptr ? path : "";
}

struct CommandResult
{
    int exitStatus = -1;
    std::string output; // stdout and stderr together
};

CommandResult run (const std::string& command)
{
    CommandResult result;
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((command + " 2>&1").c_str(), "r"), pclose);

    if (pipe == nullptr)
        return result;

    std::array<char, 4096> buffer{};

    while (const auto count = std::fread (buffer.data(), 1, buffer.size(), pipe.get()))
        result.output.append (buffer.data(), count);

    const auto status = pclose (pipe.release());
    result.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

std::string quoted (const std::string& text)
{
    return "'" + text + "'";
}

/** The URID map that every LV2 host provides. */
class UridMap final
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [position, inserted] = ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1));
        return position->second;
    }

    LV2_URID_Map feature{ this, [] (LV2_URID_Map_Handle self, const char* uri) {
                             return static_cast<UridMap*> (self)->map (uri);
                         } };

private:
    std::map<std::string, LV2_URID> ids;
};

/** Frees lilv nodes when they go. */
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};

using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** An offline LV2 host: the world from LV2_PATH, one instance, blocks in, blocks out. */
class OfflineLv2Host final
{
public:
    OfflineLv2Host()
    {
        // Only LV2_PATH: no plug-in installed elsewhere may stand in for the built one.
        lilv_world_load_all (world.get());
        const Node uri{ lilv_new_uri (world.get(), pluginUri) };
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());
    }

    ~OfflineLv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    OfflineLv2Host (const OfflineLv2Host&) = delete;
    OfflineLv2Host& operator= (const OfflineLv2Host&) = delete;

    Node uri (const char* text) const { return Node{ lilv_new_uri (world.get(), text) }; }

    /** The first value of a property of the plug-in, or of any subject's property, as text. */
    std::string valueOf (const LilvNode* subject, const char* property) const
    {
        const Node value{ lilv_world_get (world.get(), subject, uri (property).get(), nullptr) };
        return value != nullptr ? lilv_node_as_string (value.get()) : "";
    }

    bool instantiate()
    {
        if (plugin == nullptr)
            return false;

        options = { { LV2_OPTIONS_INSTANCE,
                      0,
                      urids.map (LV2_BUF_SIZE__maxBlockLength),
                      sizeof (std::int32_t),
                      urids.map (LV2_ATOM__Int),
                      &maximumBlockSize },
                    { LV2_OPTIONS_INSTANCE,
                      0,
                      urids.map (LV2_BUF_SIZE__minBlockLength),
                      sizeof (std::int32_t),
                      urids.map (LV2_ATOM__Int),
                      &minimumBlockSize },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        // The features stay valid for the life of the instance, as LV2 asks.
        featureRecords = { LV2_Feature{ LV2_URID__map, &urids.feature },
                           LV2_Feature{ LV2_OPTIONS__options, options.data() },
                           LV2_Feature{ LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        features = { &featureRecords[0], &featureRecords[1], &featureRecords[2], nullptr };

        instance = lilv_plugin_instantiate (plugin, hosttest::sampleRate, features.data());

        if (instance == nullptr)
            return false;

        connectPorts();
        lilv_instance_activate (instance);
        return true;
    }

    /** Queues a patch:Set of Drive for the next block, as a host's automation does. */
    void setDrive (float value) { pendingDrive = value; }

    /** Runs the channels through the plug-in in blocks of blockSize. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, int blockSize)
    {
        auto output = input;
        const auto numSamples = static_cast<int> (input.front().size());

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = std::min (blockSize, numSamples - start);

            for (size_t c = 0; c < audioInputs.size(); ++c)
            {
                std::copy_n (input[c].data() + start, length, audioInputs[c].data());
                std::fill (audioOutputs[c].begin(), audioOutputs[c].end(), 12345.0f); // all overwritten
            }

            writeControlSequence();
            {
                const torva::test::ScopedRealtimeSection section;
                lilv_instance_run (instance, static_cast<std::uint32_t> (length));
                realtime += section.violations();
            }

            for (size_t c = 0; c < audioOutputs.size(); ++c)
                std::copy_n (audioOutputs[c].data(), length, output[c].data() + start);
        }

        return output;
    }

    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world{ lilv_world_new(), lilv_world_free };
    const LilvPlugin* plugin = nullptr;

    /** What the audio thread did inside the plug-in's run, over every block so far. */
    torva::test::RealtimeViolations realtime;

private:
    void connectPorts()
    {
        const Node audioPort = uri (LV2_CORE__AudioPort), inputPort = uri (LV2_CORE__InputPort),
                   atomPort = uri (LV2_ATOM__AtomPort), controlPort = uri (LV2_CORE__ControlPort);

        for (std::uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = lilv_port_is_a (plugin, port, inputPort.get());
            void* data = nullptr;

            if (lilv_port_is_a (plugin, port, audioPort.get()))
            {
                auto& buffers = isInput ? audioInputs : audioOutputs;
                data = buffers.emplace_back (static_cast<size_t> (maximumBlockSize)).data();
            }
            else if (lilv_port_is_a (plugin, port, atomPort.get()))
            {
                data = isInput ? controlInput.data() : controlOutput.data();
            }
            else if (lilv_port_is_a (plugin, port, controlPort.get()))
            {
                // Each control port at its default (enabled on, free-wheeling off).
                auto& value = controlValues.emplace_back (0.0f);
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);

                if (defaultValue != nullptr)
                    value = lilv_node_as_float (defaultValue);

                lilv_node_free (defaultValue);
                data = &value;
            }

            lilv_instance_connect_port (instance, index, data);
        }
    }

    void writeControlSequence()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge,
                                   reinterpret_cast<std::uint8_t*> (controlInput.data()),
                                   sizeof (controlInput));

        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (pendingDrive.has_value())
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (driveIri));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, *pendingDrive);
            lv2_atom_forge_pop (&forge, &object);
            pendingDrive.reset();
        }

        lv2_atom_forge_pop (&forge, &sequence);

        // The output sequence tells the plug-in how much room it has.
        auto* output = reinterpret_cast<LV2_Atom*> (controlOutput.data());
        output->type = urids.map (LV2_ATOM__Chunk);
        output->size = sizeof (controlOutput) - sizeof (LV2_Atom);
    }

    UridMap urids;
    std::int32_t maximumBlockSize = hosttest::maximumBlockSize;
    std::int32_t minimumBlockSize = 1;
    std::vector<LV2_Options_Option> options;
    std::array<LV2_Feature, 3> featureRecords{};
    std::array<const LV2_Feature*, 4> features{};
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> audioInputs, audioOutputs;
    std::deque<float> controlValues; // stays where it is as it grows: ports point into it
    alignas (8) std::array<std::uint64_t, 1024> controlInput{}, controlOutput{};
    std::optional<float> pendingDrive;
};

std::vector<std::vector<float>> stereoNoise (int numSamples)
{
    return { hosttest::noise (numSamples, 21), hosttest::noise (numSamples, 22) };
}

class Lv2Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (lv2Path().empty()) << "LV2_PATH must name the build tree's LV2 folder";
    }

    std::filesystem::path bundle() const { return std::filesystem::path (lv2Path()) / "Torva.lv2"; }
};
} // namespace

TEST_F (Lv2Bundle, ValidatorAcceptsTheDescription)
{
    std::string files;

    for (const auto& entry : std::filesystem::directory_iterator (bundle()))
        if (entry.path().extension() == ".ttl")
            files += " " + quoted (entry.path().string());

    ASSERT_NE (files.find ("manifest.ttl"), std::string::npos);
    ASSERT_NE (files.find ("dsp.ttl"), std::string::npos);

    const auto result = run ("lv2_validate" + files);
    EXPECT_EQ (result.exitStatus, 0) << result.output;
    EXPECT_NE (result.output.find ("Found 0 errors"), std::string::npos) << result.output;
}

TEST_F (Lv2Bundle, InfoFindsThePluginByItsUri)
{
    const auto result = run ("lv2info " + quoted (pluginUri));
    ASSERT_EQ (result.exitStatus, 0) << result.output;

    const std::string expected[] = {
        "Name:              Torva",
        "Author:            Veskaudio",
        "Bundle:            file://" + bundle().string() + "/",
        "Symbol:      audio_in_1",
        "Symbol:      audio_in_2",
        "Symbol:      audio_out_1",
        "Symbol:      audio_out_2",
        "Extension Data:    http://lv2plug.in/ns/ext/state#interface",
    };

    for (const auto& line : expected)
        EXPECT_NE (result.output.find (line), std::string::npos) << line << "\n" << result.output;
}

TEST_F (Lv2Bundle, DescriptionGivesVersionAndDrive)
{
    OfflineLv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    const Node name{ lilv_plugin_get_name (host.plugin) };
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Torva");
    // Its class needs the LV2 core bundle in the world: the JUCE host test, whose world has it, checks that.

    const auto* pluginNode = lilv_plugin_get_uri (host.plugin);
    EXPECT_EQ (host.valueOf (pluginNode, LV2_CORE__minorVersion), "1");
    EXPECT_EQ (host.valueOf (pluginNode, LV2_CORE__microVersion), "0");

    const Node release{ lilv_world_get (host.world.get(),
                                        pluginNode,
                                        host.uri ("http://usefulinc.com/ns/doap#release").get(),
                                        nullptr) };
    ASSERT_NE (release, nullptr);
    EXPECT_EQ (host.valueOf (release.get(), "http://usefulinc.com/ns/doap#revision"), "1.1.0");

    // Drive is a parameter of the plug-in, under the IRI that hosts store automation by.
    const auto drive = host.uri (driveIri);
    EXPECT_EQ (host.valueOf (pluginNode, LV2_PATCH__writable), driveIri);
    EXPECT_EQ (host.valueOf (drive.get(), "http://www.w3.org/2000/01/rdf-schema#label"), "Drive");
    EXPECT_EQ (host.valueOf (drive.get(), LV2_CORE__default), "0.2");
    EXPECT_EQ (host.valueOf (drive.get(), LV2_CORE__minimum), "0.0");
    EXPECT_EQ (host.valueOf (drive.get(), LV2_CORE__maximum), "1.0");

    // Stereo in and out, fixed.
    const Node audio = host.uri (LV2_CORE__AudioPort), input = host.uri (LV2_CORE__InputPort),
               output = host.uri (LV2_CORE__OutputPort);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (host.plugin, audio.get(), input.get(), nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (host.plugin, audio.get(), output.get(), nullptr), 2u);
}

TEST_F (Lv2Bundle, ProcessesLikeTheProcessor)
{
    OfflineLv2Host host;
    ASSERT_TRUE (host.instantiate());

    const auto input = stereoNoise (4096);

    for (const int blockSize : hosttest::blockSizes)
    {
        const auto output = host.process (input, blockSize);

        EXPECT_EQ (hosttest::processedDifference (output, input, hosttest::defaultDrive), "")
            << "blocks of " << blockSize;
    }
}

TEST_F (Lv2Bundle, RunNeverAllocatesOrWaits)
{
    // The loaded binary on the host's audio thread, with Drive automated through patch:Set
    // and runs of every length up to the maximum, shorter and longer than the one before:
    // no allocation and no wait. The only locks are JUCE's own, uncontended: the wrapper's
    // callback lock once per run and the parameter's listener lock once per Drive change.
    OfflineLv2Host host;
    ASSERT_TRUE (host.instantiate());

    const auto input = stereoNoise (4096);
    (void) host.process (input, 512); // the first runs may set things up
    host.realtime = {};

    int runs = 0, changes = 0;

    for (const int blockSize : { 1, 512, 7, 333, 64, 512 })
    {
        host.setDrive (0.05f * static_cast<float> (++changes));
        (void) host.process (input, blockSize);
        runs += (4096 + blockSize - 1) / blockSize;
    }

    EXPECT_EQ (host.realtime.allocations, 0) << host.realtime.first;
    EXPECT_EQ (host.realtime.deallocations, 0) << host.realtime.first;
    EXPECT_EQ (host.realtime.waits, 0) << host.realtime.first;
    EXPECT_LE (host.realtime.locks, runs + changes) << host.realtime.first;
}

TEST_F (Lv2Bundle, PatchSetOfTheDriveIriShapesThatBlock)
{
    OfflineLv2Host host;
    ASSERT_TRUE (host.instantiate());

    const auto input = stereoNoise (512);

    for (const float drive : { 0.75f, 0.0f, 1.0f })
    {
        host.setDrive (drive);
        const auto output = host.process (input, 512);

        EXPECT_EQ (hosttest::processedDifference (output, input, drive), "") << "Drive " << drive;
    }
}
