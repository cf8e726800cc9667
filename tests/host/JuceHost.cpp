/*
 * Shared helpers for the JUCE hosting tests. They read the environment, list loaded libraries from
 * /proc/self/maps, push audio through an instance in host-sized blocks, and build a format's state
 * container around a replacement envelope. They also restore a state while polling until the
 * reported latency changes. On Linux, main first hides installed LV2 copies before any thread
 * starts. It then initialises gtest and JUCE's GUI on the test thread, and either shows an editor
 * or runs every test.
 */
#include "JuceHost.h"

#include "EditorWindowHost.h"
#include "WindowManagerAtoms.h"

#include <cstdlib>

#if JUCE_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#endif

juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    // An unset variable gives an empty string, which callers test with isNotEmpty.
    return value != nullptr ? juce::String (value) : juce::String();
}

juce::StringArray loadedLibraries (const juce::String& fileName)
{
    juce::StringArray paths;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());

    // "<addresses> <permissions> <offset> <device> <inode>   <path>"
    for (const auto& line : lines)
    {
        // Anonymous mappings have no '/' and yield an empty path, which the startsWith test drops.
        const auto path = line.fromFirstOccurrenceOf ("/", true, false);

        if (path.startsWith ("/") && juce::File (path).getFileName() == fileName)
            paths.addIfNotAlreadyThere (path);
    }

    return paths;
}

Channels stereoNoise (int numSamples)
{
    return torva::test::noiseChannels (2, numSamples, 11);
}

Channels process (juce::AudioPluginInstance& plugin, const Channels& input, int blockSize, bool bypassed)
{
    const auto numSamples = static_cast<int> (input.front().size());
    // JUCE processes in place, so the buffer needs as many channels as the wider side; extra
    // channels start each block cleared.
    const auto numChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    auto output = input;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512, then 488.
        const auto length = std::min (blockSize, numSamples - start);
        buffer.setSize (numChannels, length, false, false, true);
        buffer.clear();

        for (size_t c = 0; c < input.size(); ++c)
            buffer.copyFrom (static_cast<int> (c), 0, input[c].data() + start, length);

        if (bypassed)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);

        // Only as many channels as the input has come back; any further output channels are
        // dropped.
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
    EXPECT_EQ (torva::test::processedDifference (output, input, drive), "") << context;
}

std::vector<unsigned char> bytesOf (const juce::MemoryBlock& block, size_t offset, size_t size)
{
    const auto* data = static_cast<const unsigned char*> (block.getData());
    // A size of 0 means to the end: offset 160 and size 0 give bytes 160 to the end, and an offset
    // at or past the end gives an empty vector.
    const auto end = size == 0 ? block.getSize() : std::min (block.getSize(), offset + size);
    return offset < end ? std::vector<unsigned char> (data + offset, data + end)
                        : std::vector<unsigned char>();
}

std::int32_t bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return static_cast<std::int32_t> (
        juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset));
}

juce::MemoryBlock stateHolding (const juce::MemoryBlock& original,
                                const juce::String& format,
                                const std::vector<unsigned char>& envelope)
{
    const auto defaultEnvelope = torva::test::defaultStateEnvelope();
    juce::MemoryBlock state;

    if (format == "VST3")
    {
        // In VST3, the component state is base64 text under IComponent; its leading bytes are the
        // default envelope, replaced here while whatever follows is kept.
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
        // A VST bank keeps its 160-byte header, then the envelope; a 300-byte envelope gives 460
        // bytes, with 300 at offset 156 and 452 at offset 4.
        state.setSize (160);
        state.append (envelope.data(), envelope.size());
        const auto writeBigEndian = [&state] (size_t offset, size_t value)
        {
            // The most significant byte is written first: 300 (0x12C) becomes 00 00 01 2C.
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
        // An LV2 state is text carrying the envelope as base64, so the default's encoding is
        // swapped for the new one's.
        const auto turtle = original.toString().replace (encode (defaultEnvelope), encode (envelope));
        state.append (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    }

    return state;
}

void restoreWaitingForTheLatency (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    const int before = plugin.getLatencySamples();
    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Up to 100 rounds, each with a 64-sample silent block and 10 ms of message loop, so a state
    // that leaves the latency unchanged waits the whole time.
    for (int i = 0; i < 100 && plugin.getLatencySamples() == before; ++i)
    {
        process (plugin, Channels (2, std::vector<float> (64, 0.0f)), 64);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

std::string formatName (const testing::TestParamInfo<juce::String>& info)
{
    return info.param.toStdString();
}

#if JUCE_PLUGINHOST_LV2
// LV2 is instantiated only when JUCE was built with LV2 hosting.
INSTANTIATE_TEST_SUITE_P (Formats, HostedTorva, testing::Values ("VST3", "VST", "LV2"), formatName);
#else
INSTANTIATE_TEST_SUITE_P (Formats, HostedTorva, testing::Values ("VST3", "VST"), formatName);
#endif

#if JUCE_LINUX
/** JUCE's LV2 hosting reads the usual LV2 folders whatever LV2_PATH says, and where a Torva.lv2
    is installed there as well (the Debian package's in /usr/lib/lv2), lilv keeps one plug-in
    for the URI but may take its binary from either copy. This process hides such copies from
    itself, before it starts a thread: in a mount namespace of its own (in a user namespace of
    its own, where it may not make one otherwise), an empty folder over each. Whatever stays
    in the way, the LV2 cases see in the library they load.
*/
void hideInstalledLv2Copies()
{
    std::vector<std::string> copies;

    for (const auto* folder : { "/usr/lib/lv2/Torva.lv2",
                                "/usr/local/lib/lv2/Torva.lv2",
                                "/usr/lib64/lv2/Torva.lv2",
                                "/usr/local/lib64/lv2/Torva.lv2" })
        if (std::filesystem::is_directory (folder))
            copies.push_back (folder);

    if (copies.empty())
        return;

    const auto user = getuid();
    const auto group = getgid();

    // A mount namespace alone needs privilege, so a user namespace is tried with it as the
    // fallback.
    if (unshare (CLONE_NEWNS) != 0)
    {
        if (unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
        {
            std::fprintf (stderr,
                          "cannot hide the installed %s: %s\n",
                          copies.front().c_str(),
                          std::strerror (errno));
            return;
        }

        // The same user and group inside as outside.
        std::ofstream ("/proc/self/setgroups") << "deny";
        // Each map line is inside, outside, count: only this one id maps; setgroups must be denied
        // before an unprivileged gid_map write.
        std::ofstream ("/proc/self/uid_map") << user << ' ' << user << " 1";
        std::ofstream ("/proc/self/gid_map") << group << ' ' << group << " 1";
    }

    // Making the whole tree private keeps the tmpfs mounts from spreading back to other
    // namespaces.
    mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);

    for (const auto& copy : copies)
        if (mount ("torva-hidden", copy.c_str(), "tmpfs", MS_RDONLY, "size=4k") != 0)
            std::fprintf (stderr, "cannot hide the installed %s: %s\n", copy.c_str(), std::strerror (errno));
}
#endif

int main (int argc, char** argv)
{
#if JUCE_LINUX
    // This comes first because unshare with a new user namespace fails once the process has more
    // than one thread.
    hideInstalledLv2Copies();
#endif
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
