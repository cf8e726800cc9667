// The Web Audio Module's saved state (Source/Web/SavedState), which has neither JUCE nor the
// processor, against the processor's own: the same bytes for every Drive and every setting,
// and the same answer to whatever bytes a host hands back, good, damaged or made up.

#include "DSP/FloatBits.h"
#include "Parameters/DriveParameter.h"
#include "PluginProcessor.h"
#include "Web/SavedState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Checks the module's writer and reader against the processor, byte for byte and restore for
// restore. Each test uses one processor, and its state carries over between checks. processorState
// and webState turn each side's output into plain byte vectors so one ASSERT_EQ compares them
// whole. everySetting supplies every combination of list choices, and envelope wraps any text in
// the framing the writer emits, so both readers reach the text. expectTheSameRestore first moves
// the processor to a fixed non-default Drive and settings, so a refused or partial state shows as
// values left unchanged. Seeded std::mt19937 engines make every run see the same random cases.
Bytes processorState (TorvaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The bytes are copied out of the block so they outlive the MemoryBlock.
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes webState (float drive, const OversamplingSettings& settings)
{
    // The first test expects this text to hold every byte the processor writes, framing included,
    // so copying its characters gives bytes that compare directly.
    const auto text = torva::web::writeState (drive, settings);
    return Bytes (text.begin(), text.end());
}

/** Every combination of the list settings' choices. */
std::vector<OversamplingSettings> everySetting()
{
    // Starts from one default combination so the first list multiplies it into its choices; with
    // no lists the result would be just the default.
    std::vector<OversamplingSettings> all{ OversamplingSettings{} };

    // Each list multiplies the count by its number of choices, and every earlier combination is
    // kept, so the result is the full product.
    for (const auto* setting : torva::settings::lists)
    {
        std::vector<OversamplingSettings> next;

        for (const auto& settings : all)
            for (const auto& choice : setting->choices)
            {
                // A copy, so each choice starts from the same earlier combination rather than from
                // the previous choice.
                auto changed = settings;
                changed.setValue (*setting, choice.value);
                next.push_back (changed);
            }

        all = next;
    }

    return all;
}

/** An envelope around any text. */
Bytes envelope (const std::string& text)
{
    // These four bytes open every state; one test flips a bit in the first to make a header that
    // differs.
    Bytes bytes{ 0x56, 0x43, 0x32, 0x21 };

    // The text's length in four bytes, low byte first: a 32-character text gives 32, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<unsigned char> (text.size() >> (8 * i)));

    bytes.insert (bytes.end(), text.begin(), text.end());
    // Two zero bytes follow the text and the length does not count them, so a block is 10 bytes
    // longer than its text: 8 of header plus these 2.
    bytes.push_back (0);
    bytes.push_back (0);
    return bytes;
}

/** What the processor makes of the bytes, from settings other than any state's defaults,
    against what the module's reader says it restores.
*/
void expectTheSameRestore (TorvaAudioProcessor& processor, const Bytes& bytes, const std::string& what)
{
    // Drive 0.3 and settings 4, 8, low-latency differ from any state's defaults. A restore that
    // keeps them on failure, or for a missing Drive, can then be told apart from one that resets.
    constexpr float driveBefore = 0.3f;
    const OversamplingSettings settingsBefore{ 4, 8, torva::OversamplingFilters::lowLatency };
    processor.getDriveParameter().setValue (driveBefore);
    processor.setOversampling (settingsBefore);

    const bool restored = processor.restoreState (bytes.data(), static_cast<int> (bytes.size()));
    const auto web = torva::web::readState (bytes.data(), bytes.size());

    // Stops this check when one side accepts and the other refuses, since the values would then
    // differ for that reason alone.
    ASSERT_EQ (web.has_value(), restored) << what;

    // A refused state leaves everything as set above; an accepted one brings its settings, and its
    // Drive only if the reader found one, otherwise 0.3 stays.
    const auto expectedSettings = web ? web->settings : settingsBefore;
    const auto expectedDrive = web && web->drive ? *web->drive : driveBefore;
    EXPECT_EQ (processor.getOversampling(), expectedSettings) << what;
    // Compared as bits, so a NaN matches a NaN with the same pattern and -0 differs from 0.
    EXPECT_EQ (torva::bitsOf (processor.getDriveParameter().getValue()), torva::bitsOf (expectedDrive))
        << what;
}

std::string printable (const Bytes& bytes)
{
    std::string text;

    for (const auto byte : bytes)
        text += byte >= 0x20 && byte < 0x7f ? std::string (1, static_cast<char> (byte))
                                            : "\\x" + std::to_string (byte);

    return text;
}
} // namespace

TEST (WebState, WritesTheProcessorsBytesForEveryDriveAndSetting)
{
    TorvaAudioProcessor processor;
    // Signed zeros, denormals, values outside Drive's range, infinities and NaN, which the writer
    // has to format exactly as the processor does.
    std::vector<float> drives{ 0.0f,
                               -0.0f,
                               1.0f,
                               0.2f,
                               0.1f,
                               0.5f,
                               0.53f,
                               1.0e-5f,
                               1.0e-40f,
                               std::numeric_limits<float>::denorm_min(),
                               123456789.0f,
                               1.0e9f,
                               -2.5f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN() };

    // Any float in Drive's range, and any bit pattern at all.
    std::mt19937 random (36);
    // 3000 floats in Drive's range, then 1000 raw 32-bit patterns, which can also be negative,
    // huge, infinite or NaN with any payload.
    std::uniform_real_distribution<float> inRange (0.0f, 1.0f);

    for (int i = 0; i < 3000; ++i)
        drives.push_back (inRange (random));

    for (int i = 0; i < 1000; ++i)
        drives.push_back (torva::floatFromBits (static_cast<std::uint32_t> (random())));

    const auto settings = everySetting();
    // A change to the lists' choices fails here first, rather than silently changing how many
    // combinations are covered.
    ASSERT_EQ (settings.size(), 60u);

    for (size_t i = 0; i < drives.size(); ++i)
    {
        // Every setting with the first drives, then one each.
        for (size_t k = i < 20 ? 0 : i % settings.size(); k < settings.size();
             k += i < 20 ? 1 : settings.size())
        {
            // From drive 20 on the loop runs once, with k = i % 60: drive 25 gets setting 25, and
            // drive 85 gets setting 25 again, cycling through them all.
            processor.getDriveParameter().setValue (drives[i]);
            processor.setOversampling (settings[k]);
            // ASSERT ends the test at the first mismatch instead of reporting thousands more.
            ASSERT_EQ (webState (drives[i], settings[k]), processorState (processor))
                << "Drive " << drives[i] << ", settings " << k;
        }
    }
}

TEST (WebState, RestoresWhatTheProcessorRestores)
{
    TorvaAudioProcessor processor;

    // States as written, by us and by JUCE's copyXmlToBinary, and by hands and tools.
    const std::vector<std::string> texts{
        "<VESKTORVASETTINGS Drive=\"0.200000003\"/>",
        "<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"8\" RenderOversampling=\"32\" "
        "OversamplingFilters=\"low-latency\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VESKTORVASETTINGS Drive=\"0.75\" Oversampling=\"2\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VESKTORVASETTINGS Drive=\"0.75\"/>",
        "<?xml version=\"1.0\"?> <VESKTORVASETTINGS Drive=\"0.75\"/>",
        "<vesktorvasettings Drive=\"0.25\"/>",
        "<VESKTORVASETTINGS_ Drive=\"0.25\"/>",
        "<OTHER Drive=\"0.25\"/>",
        "<VESKTORVASETTINGS/>",
        "<VESKTORVASETTINGS />",
        "<VESKTORVASETTINGS Drive=\"0.25\" />",
        "<VESKTORVASETTINGS  Drive=\"0.25\"/>",
        "<VESKTORVASETTINGS\tDrive=\"0.25\"/>",
        "<VESKTORVASETTINGS Drive='0.25'/>",
        "<VESKTORVASETTINGS Drive = \"0.25\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\"Oversampling=\"8\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Drive=\"0.75\"/>",
        "<VESKTORVASETTINGS Oversampling=\"4\" Oversampling=\"8\" Drive=\"0.25\"/>",
        "<VESKTORVASETTINGS Other=\"3\" Drive=\"1e-3\" 9x=\"\" -a.b:c=\"x\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Note=\"a > b\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Note=\"a\nb\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Note=\"a < b\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Note=\"a &amp; b\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Note=\"caf\xc3\xa9\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\"></VESKTORVASETTINGS>",
        "<VESKTORVASETTINGS Drive=\"0.25\"/> ",
        " <VESKTORVASETTINGS Drive=\"0.25\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\"",
        "<VESKTORVASETTINGS Drive=\"0.25/>",
        "< VESKTORVASETTINGS Drive=\"0.25\"/>",
        "<!-- x --><VESKTORVASETTINGS Drive=\"0.25\"/>",
        "<VESKTORVASETTINGS Drive=\"0.25\" Oversampling=\"08\" RenderOversampling=\"16x\" "
        "OversamplingFilters=\"linear\"/>",
        "<VESKTORVASETTINGS Oversampling=\"16\" RenderOversampling=\"1\" "
        "OversamplingFilters=\"Low-Latency\"/>",
        "<VESKTORVASETTINGS drive=\"0.5\" oversampling=\"8\"/>",
    };

    // Each text also serves as its own failure message.
    for (const auto& text : texts)
        expectTheSameRestore (processor, envelope (text), text);

    // Drive's numbers: what std::from_chars takes, and the range it clamps to.
    for (const char* number : { "0.5",
                                "-0",
                                "0",
                                "1",
                                "2",
                                "-3",
                                "1e30",
                                "1e39",
                                "3.4028235e38",
                                "3.40282357e38",
                                "1e-50",
                                "-1e-50",
                                "8e-46",
                                "7e-46",
                                "1e-45",
                                "9.99994610e-41",
                                "0e-400",
                                "0.0000000000000000000000000000000000000000000001",
                                "1.00000000000000000001",
                                "+1",
                                "0x10",
                                ".5",
                                "5.",
                                "1e",
                                "1e+",
                                "1e+5",
                                "00.5",
                                "1E5",
                                "1e0005",
                                "-.5",
                                "-",
                                ".",
                                "e5",
                                "",
                                " 0.5",
                                "0.5 ",
                                "0.5x",
                                "nan",
                                "-nan",
                                "inf",
                                "infinity",
                                "NaN",
                                "0,5",
                                "\xd9\xa0.5",
                                "1_000" })
        expectTheSameRestore (
            processor,
            envelope (std::string ("<VESKTORVASETTINGS Drive=\"") + number + "\" Oversampling=\"2\"/>"),
            number);

    // Lengths and headers that do not fit.
    const auto good = envelope ("<VESKTORVASETTINGS Drive=\"0.5\"/>");

    // Every prefix from empty to the whole block, so blocks shorter than the header and texts cut
    // mid-attribute are both covered.
    for (size_t size = 0; size <= good.size(); ++size)
        expectTheSameRestore (processor,
                              Bytes (good.begin(), good.begin() + static_cast<long> (size)),
                              "cut at " + std::to_string (size));

    auto lying = good;
    // Byte 4 is the length's low byte, and the other three are already zero, so this claims an
    // empty text.
    lying[4] = 0;
    expectTheSameRestore (processor, lying, "length 0");
    // The text is 32 bytes, so 100 claims more than the 34 bytes after the header.
    lying[4] = 100;
    expectTheSameRestore (processor, lying, "length beyond the block");
    lying = good;
    // Flips the lowest bit of the first leading byte.
    lying[0] ^= 1;
    expectTheSameRestore (processor, lying, "another magic number");

    // Damage of every kind to states with every attribute: bytes changed, dropped, doubled
    // and swapped, in and around the text.
    std::mt19937 random (2036);
    const auto full = envelope ("<VESKTORVASETTINGS Drive=\"0.100000001\" Oversampling=\"16\" "
                                "RenderOversampling=\"32\" OversamplingFilters=\"low-latency\"/>");
    const auto withDeclaration = envelope (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VESKTORVASETTINGS Drive=\"1e-05\" Oversampling=\"4\"/>");
    // Characters that matter to XML tags, attributes, entities and numbers, plus tab, newline and
    // bytes above 0x7f, so a changed byte often lands on one the readers handle specially.
    const std::string alphabet = "<>/=\" ?!&;-.:_x09eE+VDOo\t\n\x80\xc3\xa9\xff";

    for (int round = 0; round < 20000; ++round)
    {
        // Even rounds damage the state with all four attributes, and odd rounds the one with an
        // XML declaration.
        auto bytes = round % 2 == 0 ? full : withDeclaration;
        // One to three changes a round, each picking its own kind.
        const int changes = 1 + static_cast<int> (random() % 3);

        for (int change = 0; change < changes; ++change)
        {
            // Picked from the current size, which an earlier erase or insert in this round may
            // have changed.
            const auto at = static_cast<long> (random() % bytes.size());

            switch (random() % 4)
            {
                case 0:
                    bytes[static_cast<size_t> (at)] =
                        static_cast<unsigned char> (alphabet[random() % alphabet.size()]);
                    break;
                case 1:
                    bytes.erase (bytes.begin() + at);
                    break;
                case 2:
                    // Doubles the byte at that position.
                    bytes.insert (bytes.begin() + at, bytes[static_cast<size_t> (at)]);
                    break;
                default:
                    // Swaps with the next byte, wrapping to byte 0 at the end so the index stays
                    // inside the vector.
                    std::swap (bytes[static_cast<size_t> (at)],
                               bytes[static_cast<size_t> (at + 1) % bytes.size()]);
                    break;
            }
        }

        // Mostly with the length field the text's, so that the damage reaches the reader.
        if (round % 4 != 0 && bytes.size() >= 10)
        {
            // Size less the 8 header bytes and 2 trailing zeros: a 100-byte block gets length 90.
            // Every fourth round keeps the damaged length, so the header checks are tested too;
            // the leading four bytes are never rewritten.
            const auto length = static_cast<std::uint32_t> (bytes.size() - 10);

            for (int i = 0; i < 4; ++i)
                bytes[static_cast<size_t> (4 + i)] = static_cast<unsigned char> (length >> (8 * i));
        }

        expectTheSameRestore (processor, bytes, printable (bytes));

        // Once any failure is recorded in this test, the loop stops, and the last message already
        // shows the bytes.
        if (testing::Test::HasFailure())
            break;
    }
}
