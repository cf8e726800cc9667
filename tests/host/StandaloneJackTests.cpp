// The built standalone application with JACK, as a Linux musician runs it: started where no
// JACK server runs, it says nothing of JACK and starts none; with a server (jackd2's dummy
// driver, under a server name of the test's own) and JACK chosen in its audio settings, it
// opens its JACK ports, connects them to the devices chosen (two clients of the test's, a
// source and a sink) and passes the audio through the curve, bit for bit.
//
// Run under a virtual display (the standalone opens its window), with HOME set to a scratch
// folder: the standalone's settings are written there. Skipped where no JACK server starts.

#include "ChildProcess.h"
#include "ReferenceSignal.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int numChannels = 2;
constexpr int blockSize = 256;
constexpr const char* standaloneClient = "Torva";
constexpr float defaultDrive = 0.2f;

/** A folder of the test's own in the scratch home (HOME). */
fs::path scratchFolder (const std::string& name)
{
    const auto* home = std::getenv ("HOME");
    auto folder = fs::path (home != nullptr ? home : ".") / name;
    fs::remove_all (folder);
    fs::create_directories (folder);
    return folder;
}

std::string readFile (const fs::path& path)
{
    std::ifstream file (path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/** A JACK client of the test's with a port for each channel, all outputs (a source) or all
    inputs (a sink): one of the devices that the standalone is connected to.
*/
class TestClient final
{
public:
    TestClient (const char* clientName, bool isSource)
        : source (isSource)
    {
        recorded.fill (torva::test::Channels (numChannels, std::vector<float> (blockSize)));
        client = jack_client_open (clientName, JackNoStartServer, nullptr);

        if (client == nullptr)
            return;

        for (int c = 0; c < numChannels; ++c)
            ports[static_cast<size_t> (c)] =
                jack_port_register (client,
                                    (std::string (source ? "out_" : "in_") + std::to_string (c + 1)).c_str(),
                                    JACK_DEFAULT_AUDIO_TYPE,
                                    source ? JackPortIsOutput : JackPortIsInput,
                                    0);

        jack_set_process_callback (client, process, this);
    }

    ~TestClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool activate() { return client != nullptr && jack_activate (client) == 0; }

    std::string portName (int channel) const { return jack_port_name (ports[static_cast<size_t> (channel)]); }

    bool connectedTo (int channel, const std::string& other) const
    {
        return jack_port_connected_to (ports[static_cast<size_t> (channel)], other.c_str()) != 0;
    }

    jack_client_t* handle() const noexcept { return client; }

    /** What the source plays, the same block over and over. */
    torva::test::Channels played = torva::test::noiseChannels (numChannels, blockSize, 35);

    /** The sink keeps the next blocks it receives after startRecording(). */
    void startRecording() { recordedBlocks.store (0); }

    int numRecordedBlocks() const { return std::min (recordedBlocks.load(), maxBlocks); }

    static constexpr int maxBlocks = 16;
    std::array<torva::test::Channels, maxBlocks> recorded;

private:
    static int process (jack_nframes_t numFrames, void* argument)
    {
        auto& self = *static_cast<TestClient*> (argument);

        if (numFrames != static_cast<jack_nframes_t> (blockSize))
            return 0;

        const auto block = self.source ? 0 : self.recordedBlocks.load();

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* buffer = static_cast<float*> (jack_port_get_buffer (self.ports[c], numFrames));

            if (self.source)
                std::copy (self.played[c].begin(), self.played[c].end(), buffer);
            else if (block < maxBlocks)
                std::copy (buffer, buffer + numFrames, self.recorded[static_cast<size_t> (block)][c].begin());
        }

        if (!self.source && block < maxBlocks)
            self.recordedBlocks.store (block + 1);

        return 0;
    }

    const bool source;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, numChannels> ports{};
    std::atomic<int> recordedBlocks{ maxBlocks };
};

/** The standalone's settings in its home (~/.config/Torva.settings): JACK, from the source to
    the sink, both channels each way, the input not muted.
*/
void chooseJackDevices (const fs::path& home, const std::string& source, const std::string& sink)
{
    fs::create_directories (home / ".config");
    std::ofstream (home / ".config" / "Torva.settings")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<PROPERTIES>\n"
           "  <VALUE name=\"audioSetup\">\n"
           "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\""
        << sink << "\" audioInputDeviceName=\"" << source
        << "\" audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/>\n"
           "  </VALUE>\n"
           "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
           "</PROPERTIES>\n";
}
} // namespace

TEST (StandaloneJack, StartsQuietlyWhereNoServerRuns)
{
    const auto folder = scratchFolder ("without-server");
    const std::string serverName = "torva-test-none-" + std::to_string (getpid());
    const auto errors = folder / "stderr.txt";

    {
        // As a musician starts it, with the machine's ALSA set-up, which offers a JACK device of
        // its own where alsa-plugins is installed; a server name that no server has.
        ChildProcess standalone ({ TORVA_STANDALONE },
                                 { "HOME=" + folder.string(), "JACK_DEFAULT_SERVER=" + serverName },
                                 errors);
        ASSERT_TRUE (standalone.started());
        // Long enough to open its window and look for audio devices.
        std::this_thread::sleep_for (5s);
        EXPECT_TRUE (standalone.running()) << readFile (errors);

        // No server was started for it: jackd2 names its socket and semaphores in /dev/shm
        // after the server (jack_<name>_0_0, jack_sem.<user>_<name>_system, ...).
        if (fs::is_directory ("/dev/shm"))
            for (const auto& entry : fs::directory_iterator ("/dev/shm"))
                EXPECT_EQ (entry.path().filename().string().find (serverName), std::string::npos)
                    << entry.path();
    }

    std::string lines = readFile (errors), lowerCase = lines;
    std::transform (lowerCase.begin(),
                    lowerCase.end(),
                    lowerCase.begin(),
                    [] (unsigned char c) { return std::tolower (c); });
    EXPECT_EQ (lowerCase.find ("jack"), std::string::npos) << "on stderr:\n" << lines;
}

TEST (StandaloneJack, OpensItsPortsAndPassesTheAudioThroughTheCurve)
{
    const auto folder = scratchFolder ("with-server");
    const DummyJackServer server (folder, blockSize);

    if (!server.isUp())
        GTEST_SKIP() << "no JACK server starts here (jackd2's dummy driver): "
                     << readFile (folder / "jackd.log");

    TestClient source ("torva-test-source", true), sink ("torva-test-sink", false);
    ASSERT_TRUE (source.activate());
    ASSERT_TRUE (sink.activate());

    const auto home = folder / "home";
    chooseJackDevices (home, "torva-test-source", "torva-test-sink");
    const auto errors = folder / "standalone-stderr.txt";
    ChildProcess standalone ({ TORVA_STANDALONE }, { "HOME=" + home.string() }, errors);
    ASSERT_TRUE (standalone.started());

    // Its ports, connected to the devices chosen, channel by channel.
    const auto standalonePort = [] (const char* kind, int channel)
    { return std::string (standaloneClient) + ":" + kind + "_" + std::to_string (channel + 1); };
    const auto connected = [&]
    {
        for (int c = 0; c < numChannels; ++c)
            if (!source.connectedTo (c, standalonePort ("in", c))
                || !sink.connectedTo (c, standalonePort ("out", c)))
                return false;

        return true;
    };
    ASSERT_TRUE (holdsWithin (connected, 30s))
        << "the standalone's JACK ports are not connected to the devices chosen\n"
        << readFile (errors);

    for (const auto* kind : { "in", "out" })
        for (int c = 0; c < numChannels; ++c)
        {
            const auto name = standalonePort (kind, c);
            auto* port = jack_port_by_name (sink.handle(), name.c_str());
            ASSERT_NE (port, nullptr) << name;
            EXPECT_STREQ (jack_port_type (port), JACK_DEFAULT_AUDIO_TYPE) << name;
        }

    // Every block played is the same, so every block heard must be that block through the
    // curve at the default Drive.
    sink.startRecording();
    ASSERT_TRUE (holdsWithin ([&] { return sink.numRecordedBlocks() == TestClient::maxBlocks; }, 10s));

    for (int block = TestClient::maxBlocks / 2; block < TestClient::maxBlocks; ++block)
        EXPECT_EQ (torva::test::processedDifference (sink.recorded[static_cast<size_t> (block)],
                                                     source.played,
                                                     defaultDrive),
                   "")
            << "block " << block;

    EXPECT_TRUE (standalone.running());
}
