// The built LV2 bundle with the tools and the library that LV2 hosts share: lilv-utils'
// lv2_validate, lv2info, lv2apply and lv2bench, lv2file, and a small offline host on
// lilv that runs both plug-ins block by block, writes the Drive port the way a host's
// automation does, and saves and restores their state the way lilv hosts do.

#include "Formats/LV2/Lv2Ports.h"
#include "OfflineLv2Host.h"
#include "Oversampling/OversampledShaper.h"
#include "Oversampling/OversamplingSettings.h"
#include "ReferenceSignal.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using torva::OversampledShaper;
using torva::OversamplingFilters;

// The two plug-ins of the one bundle: the stereo one and the mono one, whose URI adds a fragment.
// Most tests loop over both through plugins below; the state tests that build a preset by hand use
// the stereo one alone.
constexpr const char* stereoUri = "https://veskaudio.com/plugins/torva";
constexpr const char* monoUri = "https://veskaudio.com/plugins/torva#mono";

/** The settings envelope at Drive 0.65 as JUCE's base-64 text: what Torva 1.1.0's LV2
    stored, and what this one must store, byte for byte (tests/host/fixtures).
*/
constexpr const char* stateTextAtDrive065 =
    "50.VMjLgfB....OVUzTKQ0SRYUPSUDUTkjSGMEHDIWZ1UVOh.iK1PSN4jSN4biMh7hO...";

/** The envelope of <VESKTORVASETTINGS Drive="0.200000003" Oversampling="4"/>, likewise. */
constexpr const char* stateTextOversampledBy4 =
    "67.VMjLgjC....OVUzTKQ0SRYUPSUDUTkjSGMEHDIWZ1UVOh.iKx.CLv.CLv.yLh.xS1UlbyEVavwVZtcVOhPiHu3C...";

// Returns an empty string for a variable that is not set, so callers test emptiness instead of a
// null pointer; SetUp and bundle() rely on this for LV2_PATH.
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// The result of a shell command; exitStatus stays at -1 when the pipe cannot be opened or the
// command does not exit normally, so a test that asserts 0 fails in both cases.
struct CommandResult
{
    int exitStatus = -1;
    std::string output; // stdout and stderr together
};

// Runs the command through the shell with stderr joined to stdout, reads everything it prints,
// then waits for it and turns the wait status into an exit code.
CommandResult run (const std::string& command)
{
    CommandResult result;
    // pclose is the deleter, so the early return below and any exception still close the pipe.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((command + " 2>&1").c_str(), "r"), pclose);

    // popen failed: the result keeps its -1 status and empty output.
    if (pipe == nullptr)
        return result;

    std::array<char, 4096> buffer{};

    // fread returns 0 at end of output or on error, which ends the loop; each pass appends up to
    // 4096 bytes.
    while (const auto count = std::fread (buffer.data(), 1, buffer.size(), pipe.get()))
        result.output.append (buffer.data(), count);

    // release() hands the FILE to this explicit pclose, so the unique_ptr does not close it a
    // second time, and the wait status can be read.
    const auto status = pclose (pipe.release());
    // A command ended by a signal counts as -1, not as its signal number, so it never passes as
    // exit 0.
    result.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

// Wraps the text in single quotes so the shell passes paths and URIs as one argument each, with no
// expansion of their characters.
std::string quoted (const std::string& text)
{
    return "'" + text + "'";
}

/** A command line for a tool that loads the plug-in binary (see TORVA_TOOL_ENVIRONMENT). */
std::string loadingTool (const std::string& commandLine)
{
    // TORVA_TOOL_ENVIRONMENT must expand to a string literal, since it is joined to "env " and " "
    // at compile time; env then runs the tool with those settings added to its environment.
    return "env " TORVA_TOOL_ENVIRONMENT " " + commandLine;
}

// Channel c gets noise seeded with 21 + c, so channels differ from one another but every call with
// the same sizes gives the same samples; stereo gets seeds 21 and 22.
Channels noiseChannels (int numChannels, int numSamples)
{
    Channels channels;

    for (int c = 0; c < numChannels; ++c)
        channels.push_back (hosttest::noise (numSamples, static_cast<std::uint32_t> (21 + c)));

    return channels;
}

/** The processor's output when Drive is drives[b] for block b (cycling) of blockSize samples. */
Channels expectedOutput (const Channels& input, int blockSize, const std::vector<float>& drives)
{
    // A copy of the input gives the right channel count and lengths; every sample is overwritten
    // below.
    auto expected = input;
    const auto numSamples = input.front().size();

    // Block b uses drives[b % drives.size()]. With 4096 samples in blocks of 1000, the starts are
    // 0, 1000, 2000, 3000 and 4000; the last block holds 96 samples and, with five drives, uses
    // drives[4]; a sixth block would wrap to drives[0].
    for (size_t start = 0, block = 0; start < numSamples; start += static_cast<size_t> (blockSize), ++block)
    {
        // Clamps the last block to the end of the input.
        const auto end = std::min (numSamples, start + static_cast<size_t> (blockSize));

        for (size_t c = 0; c < input.size(); ++c)
        {
            // Each block of each channel goes through hosttest::processedByTorva on its own, with
            // that block's Drive, as a copy of just those samples.
            const auto shaped = hosttest::processedByTorva (
                std::vector<float> (input[c].begin() + static_cast<std::ptrdiff_t> (start),
                                    input[c].begin() + static_cast<std::ptrdiff_t> (end)),
                drives[block % drives.size()]);
            std::copy (shaped.begin(),
                       shaped.end(),
                       expected[c].begin() + static_cast<std::ptrdiff_t> (start));
        }
    }

    return expected;
}

// Returns the first channel's difference, prefixed with its index, or an empty string when every
// channel matches; tests compare the result with "". Only a pointer into actual is passed, so the
// length compared comes from expected, and actual must have at least as many channels as expected.
std::string channelDifference (const Channels& actual, const Channels& expected)
{
    for (size_t c = 0; c < expected.size(); ++c)
        if (const auto difference = hosttest::bitDifference (actual[c].data(), expected[c]);
            !difference.empty())
            return "channel " + std::to_string (c) + ": " + difference;

    return {};
}

/** A 32-bit float WAV file, as lv2apply and lv2file read and write it. */
void writeFloatWav (const std::filesystem::path& file, const Channels& channels)
{
    // The header stores the channel count in 16 bits and the frame count in 32; the first
    // channel's length counts for all.
    const auto numChannels = static_cast<std::uint16_t> (channels.size());
    const auto numFrames = static_cast<std::uint32_t> (channels.front().size());
    // Four bytes per sample: 9000 stereo frames give 72000 data bytes. The rate is always written
    // as 48000, whatever rate the samples were made for.
    const std::uint32_t dataBytes = numFrames * numChannels * 4u, rate = 48000;

    std::ofstream out (file, std::ios::binary);
    // Writes each value's bytes in the machine's own order; WAV fields and samples are
    // little-endian.
    const auto put = [&out] (auto value)
    { out.write (reinterpret_cast<const char*> (&value), sizeof (value)); };

    out.write ("RIFF", 4);
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk's header and
    // body (8 + 16) and the data header (8), which make 36, plus the samples.
    put (std::uint32_t{ 36u + dataBytes });
    out.write ("WAVEfmt ", 8);
    // The fmt body is 16 bytes: format tag, channels, rate, byte rate, block align and bits.
    put (std::uint32_t{ 16 });
    put (std::uint16_t{ 3 }); // IEEE float
    put (numChannels);
    put (rate);
    // Byte rate and block align: stereo gives 48000 × 2 × 4 = 384000 bytes a second and 8 bytes a
    // frame.
    put (std::uint32_t{ rate * numChannels * 4u });
    put (static_cast<std::uint16_t> (numChannels * 4u));
    put (std::uint16_t{ 32 });
    out.write ("data", 4);
    put (dataBytes);

    // Samples are interleaved frame by frame; every channel must be at least as long as the first.
    for (std::uint32_t frame = 0; frame < numFrames; ++frame)
        for (const auto& channel : channels)
            put (channel[frame]);
}

/** The samples of a 32-bit float WAV file, whatever chunks the writer added. */
Channels readFloatWav (const std::filesystem::path& file)
{
    // Reads the whole file; a missing file gives no bytes, the chunk loop never runs and the
    // result is empty, which the callers' size assertions then catch.
    std::ifstream in (file, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto read32 = [&bytes] (size_t at)
    {
        std::uint32_t value = 0;
        std::memcpy (&value, bytes.data() + at, 4);
        return value;
    };

    std::uint16_t numChannels = 0, bits = 0;

    // Chunks start at 12, after "RIFF", its size and "WAVE". Each step skips the 8-byte chunk
    // header and the body, plus a pad byte when the body is odd: a 25-byte chunk advances 8 + 25 +
    // 1 = 34.
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + read32 (at + 4) + (read32 (at + 4) & 1))
    {
        const std::string id (bytes.data() + at, 4);

        if (id == "fmt ")
        {
            // Offsets from the chunk start: the channel count at 8 + 2, after the format tag, and
            // the bits per sample at 8 + 14. The format tag itself is not read, so any 32-bit data
            // is taken as float.
            std::memcpy (&numChannels, bytes.data() + at + 10, 2);
            std::memcpy (&bits, bytes.data() + at + 22, 2);
        }
        else if (id == "data" && numChannels > 0 && bits == 32)
        {
            // The smaller of the declared size and what the file holds, so a data size larger than
            // the file cannot read past it; dividing by 4 × channels drops any partial frame.
            const auto numFrames =
                std::min<size_t> (read32 (at + 4), bytes.size() - at - 8) / (4u * numChannels);
            Channels channels (numChannels, std::vector<float> (numFrames));

            for (size_t frame = 0; frame < numFrames; ++frame)
                for (size_t c = 0; c < numChannels; ++c)
                    std::memcpy (&channels[c][frame],
                                 bytes.data() + at + 8 + (frame * numChannels + c) * 4,
                                 4);

            return channels;
        }
    }

    // No data chunk, or no 32-bit fmt chunk before it: no channels.
    return {};
}

// Fixture for every test here: SetUp fails early without LV2_PATH, bundle() finds the built bundle
// under it, and scratch() gives each test a fresh folder for files the tools read and write.
class Lv2Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs.
        ASSERT_FALSE (environment ("LV2_PATH").empty()) << "LV2_PATH must name the build tree's LV2 folder";
    }

    // LV2_PATH is taken whole as one folder holding Torva.lv2.
    static std::filesystem::path bundle()
    {
        return std::filesystem::path (environment ("LV2_PATH")) / "Torva.lv2";
    }

    /** A scratch folder of this test's own. */
    static std::filesystem::path scratch()
    {
        // The folder is named after the test and the process id, so tests and concurrent test
        // processes do not share files; anything left there from before is removed first. Callers
        // remove it when they finish.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        auto folder = std::filesystem::temp_directory_path()
                      / ("torva-lv2-" + std::string (test->name()) + "-" + std::to_string (getpid()));
        std::filesystem::remove_all (folder);
        std::filesystem::create_directories (folder);
        return folder;
    }
};

// Each plug-in with its channel count, which the tests use to size inputs and to check the
// instance's ports.
const struct
{
    const char* uri;
    int channels;
} plugins[] = { { stereoUri, 2 }, { monoUri, 1 } };
} // namespace

// Runs lv2_validate on every Turtle file of the bundle together and expects a clean exit and no
// errors reported.
TEST_F (Lv2Bundle, ValidatorAcceptsTheDescription)
{
    std::string files;

    for (const auto& entry : std::filesystem::directory_iterator (bundle()))
        if (entry.path().extension() == ".ttl")
            files += " " + quoted (entry.path().string());

    // Makes sure the scan found the bundle's files, so a wrong LV2_PATH fails here instead of
    // validating nothing.
    ASSERT_NE (files.find ("manifest.ttl"), std::string::npos);
    ASSERT_NE (files.find ("torva.ttl"), std::string::npos);

    const auto result = run ("lv2_validate" + files);
    EXPECT_EQ (result.exitStatus, 0) << result.output;
    EXPECT_NE (result.output.find ("Found 0 errors"), std::string::npos) << result.output;
}

// Checks lv2info's listing port by port, by index: type, direction, symbol and the details each
// port should show, then the plug-in's name, features, extension data and user interface.
TEST_F (Lv2Bundle, InfoFindsBothPluginsWithTheirPortsAndNoRequiredFeature)
{
    // Audio ports keep the symbols and indices of Torva 1.1.0's LV2, whose sessions
    // connect them, and so do the latency and free-wheeling ports of the stereo plug-in.
    struct Port
    {
        const char* symbol;
        const char* type;
        const char* direction;
        const char* details;
    };

    // The details are matched as lv2info lays them out, tabs and padding included. Audio ports
    // have empty details, and an empty string is found in any text, so they are checked by type,
    // direction and symbol only.
    const Port drive{ "drive",
                      "ControlPort",
                      "Input",
                      "Name:        Drive\n\t\tMinimum:     0.000000\n\t\tMaximum:     "
                      "1.000000\n\t\tDefault:     0.200000\n" },
        latency{ "latency", "ControlPort", "Output", "Designation: http://lv2plug.in/ns/lv2core#latency\n" },
        freeWheeling{ "freeWheeling",
                      "ControlPort",
                      "Input",
                      "Designation: http://lv2plug.in/ns/lv2core#freeWheeling\n" },
        oversampling{ "oversampling",
                      "ControlPort",
                      "Input",
                      "Name:        Oversampling\n\t\tMinimum:     1.000000\n\t\tMaximum:     "
                      "16.000000\n\t\tDefault:     1.000000\n" },
        renderOversampling{ "render_oversampling",
                            "ControlPort",
                            "Input",
                            "Name:        When rendering\n\t\tMinimum:     1.000000\n\t\tMaximum:     "
                            "32.000000\n\t\tDefault:     1.000000\n" },
        enabled{ "enabled", "ControlPort", "Input", "Designation: http://lv2plug.in/ns/lv2core#enabled\n" },
        filters{ "filters",
                 "ControlPort",
                 "Input",
                 "Name:        Filters\n\t\tMinimum:     0.000000\n\t\tMaximum:     "
                 "1.000000\n\t\tDefault:     0.000000\n" };

    // Ports are listed in index order: the position in the vector is the index lv2info must show.
    const struct
    {
        const char* uri;
        const char* name;
        std::vector<Port> ports;
    } expectations[] = {
        { stereoUri,
          "Torva",
          { { "audio_in_1", "AudioPort", "Input", "" },
            { "audio_in_2", "AudioPort", "Input", "" },
            { "audio_out_1", "AudioPort", "Output", "" },
            { "audio_out_2", "AudioPort", "Output", "" },
            drive,
            oversampling,
            latency,
            freeWheeling,
            renderOversampling,
            enabled,
            filters } },
        { monoUri,
          "Torva Mono",
          { { "audio_in_1", "AudioPort", "Input", "" },
            { "audio_out_1", "AudioPort", "Output", "" },
            drive,
            oversampling,
            latency,
            freeWheeling,
            renderOversampling,
            enabled,
            filters } },
    };

    for (const auto& expected : expectations)
    {
        const auto result = run ("lv2info " + quoted (expected.uri));
        ASSERT_EQ (result.exitStatus, 0) << result.output;
        const auto& text = result.output;

        // Runs one index past the last port, to check that no port has that index: stereo lists 11
        // ports, so "Port 11:" must be absent.
        for (size_t index = 0; index <= expected.ports.size(); ++index)
        {
            // The colon after the number keeps "Port 1:" from matching "Port 10:".
            const auto start = text.find ("\tPort " + std::to_string (index) + ":\n");

            if (index == expected.ports.size())
            {
                EXPECT_EQ (start, std::string::npos) << expected.uri << ": more ports than expected\n"
                                                     << text;
                break;
            }

            ASSERT_NE (start, std::string::npos) << expected.uri << ": no port " << index << "\n" << text;
            // The section runs to the next port's header; for the last port find gives npos, and
            // substr then takes the rest of the text.
            const auto section = text.substr (start, text.find ("\tPort ", start + 1) - start);
            const auto& port = expected.ports[index];

            // lv2info lists a port's types in no fixed order: each is looked for on its own.
            for (const std::string& line :
                 { "http://lv2plug.in/ns/lv2core#" + std::string (port.type) + "\n",
                   "http://lv2plug.in/ns/lv2core#" + std::string (port.direction) + "Port\n",
                   "Symbol:      " + std::string (port.symbol) + "\n",
                   std::string (port.details) })
                EXPECT_NE (section.find (line), std::string::npos)
                    << expected.uri << ", port " << index << ": " << line << "\n"
                    << section;
        }

        // These lines may sit anywhere in the listing, so they are looked for in the whole text.
        for (const std::string& line :
             { "Name:              " + std::string (expected.name) + "\n",
               std::string ("Author:            Veskaudio"),
               std::string ("Optional Features: "),
               std::string ("http://lv2plug.in/ns/lv2core#hardRTCapable\n"),
               std::string ("http://lv2plug.in/ns/ext/urid#map\n"),
               std::string ("Extension Data:    http://lv2plug.in/ns/ext/state#interface"),
               std::string ("https://veskaudio.com/plugins/torva:UI\n\t\t\tClass:  "
                            "http://lv2plug.in/ns/extensions/ui#X11UI") })
            EXPECT_NE (text.find (line), std::string::npos) << expected.uri << ": " << line;

        // No required feature means a host can instantiate the plug-ins while offering nothing, as
        // the run with no features below does.
        EXPECT_EQ (text.find ("Required Features"), std::string::npos) << text;
    }
}

TEST_F (Lv2Bundle, SettingsPortsAreIntegerChoicesThatHostsDoNotAutomate)
{
    // Hosts show the oversampling settings as menus of the choices the plug-in offers and
    // leave them out of automation; the latency port is the one they read the plug-in's
    // latency from.
    std::vector<float> playbackChoices{ 1 }, renderingChoices{ 1 };

    // Both lists start with 1, then take the factors in the order OversamplingSettings gives them,
    // only the playback ones for the playback port. The scale points are sorted before comparison,
    // so the factors must be ascending and must not include 1 for the lists to match.
    for (const int factor : OversamplingSettings::factors)
    {
        if (OversamplingSettings::isPlaybackFactor (factor))
            playbackChoices.push_back (static_cast<float> (factor));

        renderingChoices.push_back (static_cast<float> (factor));
    }

    const struct
    {
        const char* symbol;
        std::vector<float> values;
    } settings[] = { { "oversampling", playbackChoices },
                     { "render_oversampling", renderingChoices },
                     { "filters",
                       { torva::lv2::filtersPortValue (torva::OversamplingFilters::linearPhase),
                         torva::lv2::filtersPortValue (torva::OversamplingFilters::lowLatency) } } };

    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_NE (host.plugin, nullptr);
        // The symbol node is freed when the lookup returns; the port itself belongs to the
        // plug-in.
        const auto portBySymbol = [&] (const char* symbol)
        {
            const Node node{ lilv_new_string (host.world.get(), symbol) };
            return lilv_plugin_get_port_by_symbol (host.plugin, node.get());
        };
        // Asks lilv whether the port declares the property given by its URI.
        const auto has = [&] (const LilvPort* port, const char* property)
        { return lilv_port_has_property (host.plugin, port, host.uri (property).get()); };

        for (const auto& setting : settings)
        {
            const auto* port = portBySymbol (setting.symbol);
            ASSERT_NE (port, nullptr) << setting.symbol;
            EXPECT_TRUE (has (port, LV2_CORE__integer)) << setting.symbol;
            EXPECT_TRUE (has (port, LV2_CORE__enumeration)) << setting.symbol;
            EXPECT_TRUE (has (port, "http://lv2plug.in/ns/ext/port-props#notAutomatic")) << setting.symbol;

            std::vector<float> values;
            // The scale points are freed once their values are read; they are sorted so the
            // comparison does not depend on the order lilv returns them in.
            LilvScalePoints* points = lilv_port_get_scale_points (host.plugin, port);

            LILV_FOREACH (scale_points, i, points)
            values.push_back (
                lilv_node_as_float (lilv_scale_point_get_value (lilv_scale_points_get (points, i))));

            lilv_scale_points_free (points);
            std::sort (values.begin(), values.end());
            EXPECT_EQ (values, setting.values) << setting.symbol;
        }

        const auto* latency = portBySymbol ("latency");
        ASSERT_NE (latency, nullptr);
        EXPECT_TRUE (has (latency, LV2_CORE__reportsLatency));
        // The index lilv finds through the latency designation must be the index of the port with
        // that symbol, so hosts read latency from this one port.
        EXPECT_EQ (lilv_plugin_get_latency_port_index (host.plugin),
                   lilv_port_get_index (host.plugin, latency));
    }
}

TEST_F (Lv2Bundle, DescriptionGivesVersionAndAllowsInPlaceProcessing)
{
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_NE (host.plugin, nullptr) << described.uri;

        // Asking for the name also loads the plug-in's description into the world.
        const Node name{ lilv_plugin_get_name (host.plugin) };
        EXPECT_STREQ (lilv_node_as_string (name.get()), described.channels == 2 ? "Torva" : "Torva Mono");

        const auto* pluginNode = lilv_plugin_get_uri (host.plugin);
        // Each version triple is read as text from the description.
        EXPECT_EQ (host.valueOf (pluginNode, LV2_CORE__minorVersion), "1");
        EXPECT_EQ (host.valueOf (pluginNode, LV2_CORE__microVersion), "0");

        // The plug-in's release node, if any; it is wrapped so it is freed, and its revision is
        // read from it below.
        const Node release{ lilv_world_get (host.world.get(),
                                            pluginNode,
                                            host.uri ("http://usefulinc.com/ns/doap#release").get(),
                                            nullptr) };
        ASSERT_NE (release, nullptr);
        EXPECT_EQ (host.valueOf (release.get(), "http://usefulinc.com/ns/doap#revision"), "1.1.0");

        // Without inPlaceBroken, hosts may give the same buffer for input and output, as the
        // in-place runs of the processing test do.
        const Node inPlaceBroken = host.uri (LV2_CORE__inPlaceBroken);
        EXPECT_FALSE (lilv_plugin_has_feature (host.plugin, inPlaceBroken.get())) << described.uri;

        // Hosts file it under distortion effects.
        const Node type = host.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                   distortion = host.uri (LV2_CORE__DistortionPlugin);
        // Asks whether the triple "plug-in rdf:type DistortionPlugin" is in the loaded data.
        EXPECT_TRUE (lilv_world_ask (host.world.get(), pluginNode, type.get(), distortion.get()))
            << described.uri;
    }
}

// The loaded plug-in, with Drive written to its port block by block, must match expectedOutput bit
// for bit at every block size, with separate and shared buffers.
TEST_F (Lv2Bundle, PluginsProcessLikeTheProcessorWithDriveFromThePort)
{
    // Drive changes from block to block through the port, as a host's automation writes
    // it; buffers separate or shared between input and output.
    const std::vector<float> drives{ 0.2f, 0.75f, 0.0f, 1.0f, 0.53f };

    for (const auto& described : plugins)
    {
        for (const bool inPlace : { false, true })
        {
            OfflineLv2Host host (described.uri);
            // The first argument true passes host features; false, below, passes none. The second
            // chooses shared buffers for input and output.
            ASSERT_TRUE (host.instantiate (true, inPlace)) << described.uri;
            ASSERT_EQ (host.numChannels(), static_cast<size_t> (described.channels));

            const auto input = noiseChannels (described.channels, 4096);

            // One instance serves every block size in turn, while each expectation is computed
            // afresh from the input.
            for (const int blockSize : hosttest::blockSizes)
            {
                EXPECT_EQ (channelDifference (host.process (input, blockSize, drives),
                                              expectedOutput (input, blockSize, drives)),
                           "")
                    << described.uri << (inPlace ? ", in place" : "") << ", blocks of " << blockSize;
            }

            // Checked once, after every block size has run.
            EXPECT_TRUE (host.inputsIntact) << described.uri;
        }
    }
}

// 10007 is prime, so blocks of 4097 give 4097, 4097 and 1813 samples, and blocks of 1 run 10007
// times.
TEST_F (Lv2Bundle, RunsWithoutHostFeaturesAndInRunsOfAnyLength)
{
    // lv2apply instantiates with no features at all; hosts that promise no block length
    // may run far longer blocks than any other.
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate (false)) << described.uri;

        const auto input = noiseChannels (described.channels, 10007);
        // Drive is written once for all three block sizes.
        host.drive = 0.35f;

        for (const int blockSize : { 10007, 4097, 1 })
            EXPECT_EQ (channelDifference (host.process (input, blockSize),
                                          expectedOutput (input, blockSize, { 0.35f })),
                       "")
                << described.uri << ", blocks of " << blockSize;
    }
}

// Under the host's real-time guard, any allocation, lock or wait inside run is counted; after the
// settings table below, the count must be zero.
TEST_F (Lv2Bundle, RunNeverAllocatesLocksOrWaits)
{
    // The loaded binary on the host's audio thread, with Drive automated through its port,
    // oversampling, the host's free-wheeling and its bypass switched between runs, and runs
    // of every length, shorter and longer than the one before, in place or not: nothing
    // but arithmetic.
    for (const auto& described : plugins)
    {
        for (const bool inPlace : { false, true })
        {
            OfflineLv2Host host (described.uri);
            ASSERT_TRUE (host.instantiate (true, inPlace));

            const auto input = noiseChannels (described.channels, 4096);
            (void) host.process (input, 512); // the first runs may set things up
            // Clears what the warm-up run recorded, so only the runs below count.
            host.realtime = {};

            // Each step changes the block size and the settings ports before running: 5000 is
            // longer than any run before it, 1 and 7 shorter; the fourth step renders at 32 while
            // free-wheeling.
            const struct
            {
                int blockSize;
                float oversampling, renderOversampling, freeWheeling, enabled, filters;
            } steps[] = { { 1, 1, 1, 0, 1, 0 },      { 512, 2, 1, 0, 0, 1 }, { 7, 16, 4, 0, 0, 0 },
                          { 5000, 16, 32, 1, 1, 1 }, { 333, 1, 8, 1, 0, 1 }, { 64, 8, 1, 0, 1, 0 },
                          { 512, 1, 1, 0, 0, 0 },    { 512, 1, 1, 0, 1, 1 } };

            for (const auto& step : steps)
            {
                host.controls["oversampling"] = step.oversampling;
                host.controls["render_oversampling"] = step.renderOversampling;
                host.controls["freeWheeling"] = step.freeWheeling;
                host.controls["enabled"] = step.enabled;
                host.controls["filters"] = step.filters;
                (void) host.process (input, step.blockSize, { 0.1f, 0.9f, 0.1f, 0.4f });
            }

            // On failure, the message shows the first thing the guard caught.
            EXPECT_EQ (host.realtime.total(), 0)
                << described.uri << (inPlace ? ", in place: " : ": ") << host.realtime.first;
        }
    }
}

namespace
{
/** Where an impulse comes out: the sample furthest from what silence gives, less where it went in. */
int impulseDelay (OfflineLv2Host& host)
{
    // Silence first, in blocks of 256, so any change of settings has settled before the impulse.
    const auto channels = host.numChannels();
    (void) host.process (Channels (channels, std::vector<float> (48000, 0.0f)), 256); // past any crossfade

    Channels impulse (channels, std::vector<float> (4096, 0.0f));

    // A 0.5 impulse at sample 1000 in every channel; only channel 0's output is measured.
    for (auto& channel : impulse)
        channel[1000] = 0.5f;

    const auto output = host.process (impulse, 256);
    // The last sample stands for what silence gives: the curve can leave an offset, so the peak is
    // measured against that level and not against zero.
    const float silence = output[0].back();
    size_t peak = 0;

    // A strict comparison keeps the earliest of equal peaks.
    for (size_t i = 0; i < output[0].size(); ++i)
        if (std::abs (output[0][i] - silence) > std::abs (output[0][peak] - silence))
            peak = i;

    // A peak at 1040 gives 40; a peak before 1000 would give a negative delay, and one beyond the
    // 4096 samples cannot be seen.
    return static_cast<int> (peak) - 1000;
}
} // namespace

// Measures the impulse's delay at each setting and checks it against the latency port and
// OversampledShaper::latencyFor.
TEST_F (Lv2Bundle, OversamplingPortsSetTheFactorAndTheLatencyPortReportsIt)
{
    // An impulse comes out exactly as late as the latency port says, for the factor that
    // the oversampling port asks for, or while the host free-wheels (renders offline) the
    // one that the rendering port asks for.
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());
        // Read through this reference after each run, it shows the latency the plug-in wrote last.
        auto& latency = host.controls["latency"];

        // At the default of 1x nothing is delayed and the port reports 0.
        EXPECT_EQ (impulseDelay (host), 0);
        EXPECT_EQ (latency, 0.0f);

        host.controls["oversampling"] = 8;
        const int atEight = impulseDelay (host);
        EXPECT_GT (atEight, 0);
        EXPECT_EQ (latency, static_cast<float> (atEight)) << described.uri;

        host.controls["oversampling"] = 2;
        const int atTwo = impulseDelay (host);
        EXPECT_GT (atTwo, 0);
        EXPECT_NE (atTwo, atEight);
        EXPECT_EQ (latency, static_cast<float> (atTwo)) << described.uri;

        // Rendering at 8: only while free-wheeling.
        host.controls["render_oversampling"] = 8;
        // The rendering factor is ignored until the host free-wheels, so playback at 2x still
        // holds.
        EXPECT_EQ (impulseDelay (host), atTwo);
        host.controls["freeWheeling"] = 1;
        EXPECT_EQ (impulseDelay (host), atEight);
        EXPECT_EQ (latency, static_cast<float> (atEight)) << described.uri;
        host.controls["freeWheeling"] = 0;

        // Rendering at 32, for renders only, with either family of filters; the low-latency
        // ones report their delay at 1 kHz and put an impulse within a sample of it.
        host.controls["render_oversampling"] = 32;
        host.controls["freeWheeling"] = 1;
        EXPECT_EQ (impulseDelay (host), OversampledShaper::latencyFor (32, OversamplingFilters::linearPhase));
        EXPECT_EQ (latency, static_cast<float> (impulseDelay (host)));
        // filtersPortValue gives the port value for a filter family, so the test follows whatever
        // value the port maps to each.
        host.controls["filters"] = torva::lv2::filtersPortValue (OversamplingFilters::lowLatency);
        EXPECT_LE (std::abs (impulseDelay (host) - static_cast<int> (latency)), 1);
        EXPECT_EQ (latency,
                   static_cast<float> (OversampledShaper::latencyFor (32, OversamplingFilters::lowLatency)));
        host.controls["freeWheeling"] = 0;
        // Back to playback at 2x, still with low-latency filters, whose latency must be that of
        // 2x.
        EXPECT_LE (std::abs (impulseDelay (host) - static_cast<int> (latency)), 1);
        EXPECT_EQ (latency,
                   static_cast<float> (OversampledShaper::latencyFor (2, OversamplingFilters::lowLatency)));
        host.controls["filters"] = torva::lv2::filtersPortValue (OversamplingFilters::linearPhase);
        EXPECT_EQ (impulseDelay (host), atTwo);

        // Values not on offer count as the default.
        host.controls["oversampling"] = 3;
        EXPECT_EQ (impulseDelay (host), 0);
        EXPECT_EQ (latency, 0.0f);
        host.controls["oversampling"] = 32;
        EXPECT_EQ (impulseDelay (host), 0);
        host.controls["oversampling"] = 1;

        // Off again: the processor's output, bit for bit.
        const auto input = noiseChannels (described.channels, 512);
        // At 1x again the output must match the processor with the current Drive, bit for bit.
        EXPECT_EQ (channelDifference (host.process (input, 512), expectedOutput (input, 512, { host.drive })),
                   "");
    }
}

// For every playback choice, compares the delay while processing, while bypassed and after
// re-enabling, and checks that the bypass passes the input through untouched.
TEST_F (Lv2Bundle, EnabledPortBypassesInTimeAtEveryFactor)
{
    // The host's bypass switch: at 0 the input comes out untouched, delayed by the latency
    // the port reports, so an impulse comes out at the same time whether the plug-in
    // processes or not; at 1 it processes again.
    for (const auto& described : plugins)
        for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
        {
            // Labels every failure below with the plug-in, factor and filters of this case.
            SCOPED_TRACE (testing::Message() << described.uri << ", " << settings.playback << "x, filters "
                                             << static_cast<int> (settings.filters));
            OfflineLv2Host host (described.uri);
            ASSERT_TRUE (host.instantiate());
            auto& latency = host.controls["latency"];
            auto& enabled = host.controls["enabled"];
            ASSERT_EQ (enabled, 1.0f) << "processing by default";

            // Low-latency filters put an impulse within a sample of the latency; the
            // bypass delays by exactly the latency.
            host.controls["oversampling"] = static_cast<float> (settings.playback);
            host.controls["filters"] = torva::lv2::filtersPortValue (settings.filters);
            const int processed = impulseDelay (host);
            const int reported = static_cast<int> (latency);
            // Low-latency filters at a factor above 1 may place the peak one sample from the
            // reported latency; at 1x, or with linear-phase filters, it must fall exactly on it.
            const int tolerance =
                settings.filters == OversamplingFilters::lowLatency && settings.playback != 1 ? 1 : 0;
            EXPECT_EQ (reported, OversampledShaper::latencyFor (settings.playback, settings.filters));
            EXPECT_LE (std::abs (processed - reported), tolerance);

            enabled = 0.0f;
            // Bypassed, the impulse must come out exactly at the reported latency.
            EXPECT_EQ (impulseDelay (host), reported);

            const auto input = noiseChannels (described.channels, 2048);
            const auto output = host.process (input, 256);
            // With a reported latency of 40, output samples 40 to 2047 must equal input samples 0
            // to 2007; the first 40 output samples are not checked.
            const auto delay = static_cast<size_t> (reported);

            for (size_t c = 0; c < input.size(); ++c)
                EXPECT_EQ (hosttest::bitDifference (output[c].data() + delay,
                                                    { input[c].begin(), input[c].end() - reported }),
                           "")
                    << "bypassed, channel " << c;

            enabled = 1.0f;
            // Re-enabled, the delay and the reported latency return to what they were before the
            // bypass.
            EXPECT_EQ (impulseDelay (host), processed);
            EXPECT_EQ (latency, static_cast<float> (reported));
        }
}

// Measures 4x first as a reference, then restores a state that asks for 4x while the port says 1,
// and finally writes 2 to the port.
TEST_F (Lv2Bundle, OversamplingFromAStateHoldsUntilItsPortChanges)
{
    // As for Drive: the state sets the factor, and the port takes over when the host
    // writes something new to it.
    OfflineLv2Host host (stereoUri);
    ASSERT_TRUE (host.instantiate());
    auto& latency = host.controls["latency"];

    // The delay at 4x, taken from the port, for comparison with the restored state.
    host.controls["oversampling"] = 4;
    const int atFour = impulseDelay (host);
    ASSERT_GT (atFour, 0);
    host.controls["oversampling"] = 1;
    ASSERT_EQ (impulseDelay (host), 0);

    // A preset in Turtle whose only state property is the envelope text that asks for 4x.
    const auto state = host.stateFromTurtle (
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "<urn:torva:oversampled> a pset:Preset ; lv2:appliesTo <https://veskaudio.com/plugins/torva> ;\n"
        "  state:state [ <https://veskaudio.com/plugins/torva:StateString> \""
        + std::string (stateTextOversampledBy4) + "\" ] .\n");
    ASSERT_NE (state, nullptr);
    // Only the plug-in's state is restored, not port values, so the oversampling port stays at 1
    // while the state asks for 4.
    host.restorePluginState (*state);

    EXPECT_EQ (impulseDelay (host), atFour);
    EXPECT_EQ (latency, static_cast<float> (atFour));

    // A new value on the port takes over from the state.
    host.controls["oversampling"] = 2;
    EXPECT_NE (impulseDelay (host), atFour);
    EXPECT_EQ (latency, static_cast<float> (impulseDelay (host)));
}

// Restores the stored fixture and checks that the plug-in plays Drive 0.65 while the Drive port
// keeps its default.
TEST_F (Lv2Bundle, StateOfTorva110RestoresDrive)
{
    // A 1.1.0 state (tests/host/fixtures, as lilv saved it from that build) holds Drive
    // only in the envelope: the Drive port, which 1.1.0 did not have, stays at its
    // default, and the plug-in plays the restored Drive.
    const auto fixture = std::filesystem::path (TORVA_HOST_FIXTURES) / "lv2-state-1.1.0" / "state.ttl";

    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());

        const auto state = host.stateFromFile (fixture);
        ASSERT_NE (state, nullptr) << fixture;
        // Only the plug-in's state is restored, so the Drive port's value is untouched.
        host.restorePluginState (*state);

        const auto input = noiseChannels (described.channels, 1024);
        // The port still holds the default, yet the expectation uses 0.65: the output follows the
        // restored Drive.
        EXPECT_EQ (host.drive, hosttest::defaultDrive);
        EXPECT_EQ (channelDifference (host.process (input, 256), expectedOutput (input, 256, { 0.65f })), "")
            << described.uri;
    }
}

// Saves state at Drive 0.65, checks the stored envelope text byte for byte, then restores it into
// fresh instances of both plug-ins.
TEST_F (Lv2Bundle, SavedStateHoldsTheEnvelopeAs110StoredItAndTheDrivePort)
{
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());
        // The run lets the plug-in take Drive from its port before the state is saved.
        host.drive = 0.65f;
        (void) host.process (noiseChannels (described.channels, 64), 64);

        const auto state = host.saveState();
        ASSERT_NE (state, nullptr);
        const auto turtle = host.toTurtle (*state);

        // The envelope must be stored as a plain string under the StateString property.
        EXPECT_NE (turtle.find ("<https://veskaudio.com/plugins/torva:StateString> \""
                                + std::string (stateTextAtDrive065) + "\""),
                   std::string::npos)
            << turtle;

        // Into a fresh instance of either plug-in, port and state alike.
        for (const auto& other : plugins)
        {
            OfflineLv2Host fresh (other.uri);
            ASSERT_TRUE (fresh.instantiate());
            // Restores port values as lilv hosts do, through a callback that copies only the Drive
            // value into the fresh host's port; other ports are ignored. No flags and no features
            // are passed.
            lilv_state_restore (
                state.get(),
                nullptr,
                [] (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t)
                {
                    // The size check skips a Drive value of any type other than a float.
                    if (std::strcmp (symbol, "drive") == 0 && size == sizeof (float))
                        std::memcpy (&static_cast<OfflineLv2Host*> (self)->drive, value, sizeof (float));
                },
                &fresh,
                0,
                nullptr);
            // Then the plug-in's own state, so both port and envelope carry 0.65.
            fresh.restorePluginState (*state);
            EXPECT_EQ (fresh.drive, 0.65f);

            const auto input = noiseChannels (other.channels, 512);
            EXPECT_EQ (channelDifference (fresh.process (input, 512), expectedOutput (input, 512, { 0.65f })),
                       "")
                << described.uri << " into " << other.uri;
        }
    }
}

// For each case: write the port and run, restore the state, write the port again, then compare the
// output with the processor at the expected Drive.
TEST_F (Lv2Bundle, DriveIsWhicheverTheHostChangedLastOfPortAndState)
{
    // The state sets Drive when it is restored; the port sets it when its value changes.
    const auto state065 = [] (OfflineLv2Host& host)
    {
        return host.stateFromFile (std::filesystem::path (TORVA_HOST_FIXTURES) / "lv2-state-1.1.0"
                                   / "state.ttl");
    };

    // The first two cases write the same value before and after the restore and expect the state's
    // 0.65, so rewriting an unchanged value does not override the state; in the third the value
    // changes after the restore and wins. The last agrees either way.
    const struct
    {
        const char* name;
        float portBefore; // written and run before the restore
        float portAfter;  // written after the restore
        float expected;
    } cases[] = {
        { "port at its default, state 0.65 (a 1.1.0 session)", 0.2f, 0.2f, 0.65f },
        { "port 0.4, then state 0.65", 0.4f, 0.4f, 0.65f },
        { "state 0.65, then port 0.4", 0.2f, 0.4f, 0.4f },
        { "port 0.65 and state 0.65 (a session of this version)", 0.65f, 0.65f, 0.65f },
    };

    for (const auto& testCase : cases)
    {
        OfflineLv2Host host (stereoUri);
        ASSERT_TRUE (host.instantiate());
        const auto input = noiseChannels (2, 256);

        // The run lets the plug-in see the first port value before the restore.
        host.drive = testCase.portBefore;
        (void) host.process (input, 256);
        host.restorePluginState (*state065 (host));
        host.drive = testCase.portAfter;

        EXPECT_EQ (
            channelDifference (host.process (input, 256), expectedOutput (input, 256, { testCase.expected })),
            "")
            << testCase.name;
    }
}

// Feeds each damaged envelope to a plug-in running at Drive 0.4 and expects its output to stay
// that of Drive 0.4.
TEST_F (Lv2Bundle, DamagedStateLeavesDriveAsItWas)
{
    // JUCE's base-64 text begins with the byte count; a count that the text cannot hold
    // would have JUCE allocate that much and write through a failed allocation.
    const char* const values[] = {
        "\"-1.AAAA\"",
        "\"4294967295.AAAA\"",
        "\"99999999.VMjLgfB\"",
        "\"2000000000000.VMjLgfB\"",
        "\".VMjL\"",
        "\"no dot at all\"",
        "\"\"",
        "\"8.VMjLgfB\"", // a truncated envelope
        "\"50.VMjLgfB....OVUzTKQ0SRYUPSUDUTkjSGMEHDIWZ1UVOh.iK1PSN4jSN4biMh7hO...\"^^<http://www.w3.org/2001/"
        "XMLSchema#int>",
        "42",
    };

    for (const auto* value : values)
    {
        OfflineLv2Host host (stereoUri);
        ASSERT_TRUE (host.instantiate());
        // The port's 0.4 is taken by a run before the restore, so it is the value the damaged
        // state must leave in place.
        host.drive = 0.4f;
        const auto input = noiseChannels (2, 256);
        (void) host.process (input, 256);

        // Each value is spliced into the Turtle as it stands, so it carries its own quotes or
        // datatype; the last two are a typed literal and a bare number, which reach the plug-in as
        // values that are not plain strings.
        const auto state = host.stateFromTurtle (
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "<urn:torva:damaged> a pset:Preset ; lv2:appliesTo <https://veskaudio.com/plugins/torva> ;\n"
            "  state:state [ <https://veskaudio.com/plugins/torva:StateString> "
            + std::string (value) + " ] .\n");
        // The Turtle must parse, so the damage reaches the plug-in and is not stopped by the
        // parser.
        ASSERT_NE (state, nullptr) << value;
        host.restorePluginState (*state);

        EXPECT_EQ (channelDifference (host.process (input, 256), expectedOutput (input, 256, { 0.4f })), "")
            << value;
    }
}

// Writes noise to a WAV file, has each tool process it at Drive 0.5, and compares the file it
// writes with the processor's output.
TEST_F (Lv2Bundle, Lv2applyAndLv2fileProcessFilesLikeTheProcessor)
{
    // Both read the file, set Drive through the port by its symbol and write the result:
    // lv2apply one frame a run, lv2file in blocks.
    const auto folder = scratch();

    for (const auto& described : plugins)
    {
        const auto input = noiseChannels (described.channels, 9000);
        const auto in = folder / "in.wav";
        // A 32-bit float file at 48 kHz, one channel per plug-in channel.
        writeFloatWav (in, input);

        const std::string commands[] = {
            loadingTool ("lv2apply -i " + quoted (in) + " -o " + quoted (folder / "out.wav")
                         + " -c drive 0.5 " + quoted (described.uri)),
            loadingTool ("lv2file -i " + quoted (in) + " -o " + quoted (folder / "out.wav") + " -p drive:0.5 "
                         + quoted (described.uri)),
        };

        for (const auto& command : commands)
        {
            // Removes the previous command's output, so a tool that writes nothing cannot pass on
            // a file left behind.
            std::filesystem::remove (folder / "out.wav");
            const auto result = run (command);
            ASSERT_EQ (result.exitStatus, 0) << command << "\n" << result.output;

            // readFloatWav gives no channels for a missing or unreadable file, which the size
            // assertion then catches.
            const auto output = readFloatWav (folder / "out.wav");
            ASSERT_EQ (output.size(), input.size()) << command;
            ASSERT_EQ (output.front().size(), input.front().size()) << command;
            EXPECT_EQ (hosttest::processedDifference (output, input, 0.5f), "") << command;
        }
    }

    // The scratch folder goes only when every command passed; a failed assertion returns before
    // this line.
    std::filesystem::remove_all (folder);
}

// Runs lv2bench on each plug-in: 65536 frames in blocks of 512. Its output must list the plug-in's
// URI as a whole line ending and show no skipped plug-in and no failure.
TEST_F (Lv2Bundle, Lv2benchRunsBothPlugins)
{
    for (const auto& described : plugins)
    {
        const auto result = run (loadingTool ("lv2bench -n 65536 -b 512 " + quoted (described.uri)));
        EXPECT_EQ (result.exitStatus, 0) << result.output;
        EXPECT_NE (result.output.find (" " + std::string (described.uri) + "\n"), std::string::npos)
            << result.output;
        EXPECT_EQ (result.output.find ("skipping"), std::string::npos) << result.output;
        EXPECT_EQ (result.output.find ("Failed"), std::string::npos) << result.output;
    }
}
