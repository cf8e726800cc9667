/*
 * Drives TorvaAudioProcessor through getStateInformation and setStateInformation and checks what
 * it saves and restores. A save is an 8-byte header, the one-line element and two zero bytes, with
 * Drive in nine significant digits whatever the locale. A restore accepts that form and JUCE's
 * copyXmlToBinary form, clamps Drive into 0…1, and resets each absent or unknown choice to its
 * default. Refused blocks must leave the whole state, and the next save, unchanged. saveState and
 * restoreState carry the bytes as vectors, and envelope builds blocks around any text with a
 * length field that may not match.
 */
#include "DSP/FloatBits.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "Settings/FloatText.h"
#include "SettingsCases.h"
#include "State/SettingsEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes saveState (TorvaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The block is copied into a vector, so saves compare with EXPECT_EQ and can be edited by the
    // mutation tests.
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

void restoreState (TorvaAudioProcessor& processor, const Bytes& bytes)
{
    // The host API takes the size as int. These blocks are small, so the cast keeps their length.
    processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}

/** An envelope around any text, with a length field that may lie. */
Bytes envelope (const std::string& text, std::uint32_t lengthField, bool withTerminator = true)
{
    // These are the same four magic bytes the default-state test expects a save to start with.
    Bytes bytes{ 0x56, 0x43, 0x32, 0x21 };

    // The length field is written low byte first, exactly as given, and is never checked against
    // the text.
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<unsigned char> (lengthField >> (8 * i)));

    bytes.insert (bytes.end(), text.begin(), text.end());

    // Without the terminator and spare byte, the block ends right after the text, as a block cut
    // short would.
    if (withTerminator)
    {
        bytes.push_back (0);
        bytes.push_back (0);
    }

    return bytes;
}

Bytes envelope (const std::string& text)
{
    // This overload writes an honest length: the text's byte count.
    return envelope (text, static_cast<std::uint32_t> (text.size()));
}

float driveOf (TorvaAudioProcessor& processor)
{
    return processor.getDriveParameter().getValue();
}

} // namespace

TEST (State, DefaultEnvelopeByteForByte)
{
    TorvaAudioProcessor processor;
    const std::string text = "<VESKTORVASETTINGS Drive=\"0.200000003\"/>";
    // The 40 characters give the length field's low byte 0x28, with the other three bytes zero.
    ASSERT_EQ (text.size(), 40u);

    Bytes expected{ 0x56, 0x43, 0x32, 0x21, 0x28, 0x00, 0x00, 0x00 };
    expected.insert (expected.end(), text.begin(), text.end());
    expected.push_back (0); // terminator
    expected.push_back (0); // spare byte

    EXPECT_EQ (saveState (processor), expected);
    // 8 header bytes + 40 text bytes + 2 trailing zeros = 50.
    EXPECT_EQ (saveState (processor).size(), 50u);
}

struct AttributeCase
{
    float drive;
    const char* text;
};

class StateAttribute : public ::testing::TestWithParam<AttributeCase>
{
};

TEST_P (StateAttribute, IsPercentNineG)
{
    TorvaAudioProcessor processor;
    // The value is set as given, even outside 0…1 or non-finite, so the cases below show that
    // saving writes it unclamped.
    processor.getDriveParameter().setValue (GetParam().drive);

    const std::string text = std::string ("<VESKTORVASETTINGS Drive=\"") + GetParam().text + "\"/>";
    const auto bytes = saveState (processor);

    // Every block is its text plus the 8-byte header and the 2 trailing zeros.
    ASSERT_EQ (bytes.size(), text.size() + 10);
    EXPECT_EQ (std::string (bytes.begin() + 8, bytes.end() - 2), text);
    // Only the low byte of the length is compared, because each of these texts is under 256 bytes.
    EXPECT_EQ (bytes[4], text.size());
}

// The cases follow the %.9g rule: exponent form when the decimal exponent is below −4 or at least
// 9. So 0.00001f gives "9.99999975e-06" and 1e9f gives "1e+09". 123456789.0f is stored as
// 123456792, whose exponent 8 keeps it fixed.
INSTANTIATE_TEST_SUITE_P (State,
                          StateAttribute,
                          ::testing::Values (AttributeCase{ 1.0f, "1" },
                                             AttributeCase{ 0.0f, "0" },
                                             AttributeCase{ 0.5f, "0.5" },
                                             AttributeCase{ 0.75f, "0.75" },
                                             AttributeCase{ 0.1f, "0.100000001" },
                                             AttributeCase{ 0.00001f, "9.99999975e-06" },
                                             AttributeCase{ -0.0f, "-0" },
                                             AttributeCase{ 123456789.0f, "123456792" },
                                             AttributeCase{ 1.0e9f, "1e+09" },
                                             AttributeCase{ std::numeric_limits<float>::infinity(), "inf" },
                                             AttributeCase{ -std::numeric_limits<float>::infinity(), "-inf" },
                                             AttributeCase{ std::numeric_limits<float>::quiet_NaN(),
                                                            "nan" }));

TEST (State, IgnoresTheProcessLocale)
{
    // Whatever locale a host sets, the decimal separator is a full stop.
    const char* previous = std::setlocale (LC_ALL, nullptr);
    // The locale name is copied at once, because the next setlocale call may overwrite the string
    // it returned.
    const std::string saved = previous != nullptr ? previous : "C";
    bool switched = false;

    // The first of these locales that exists is used; the first three use a comma as decimal
    // separator.
    for (const char* name : { "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8" })
        if (std::setlocale (LC_ALL, name) != nullptr)
        {
            switched = true;
            break;
        }

    TorvaAudioProcessor processor;
    const auto bytes = saveState (processor);
    // The locale is restored before any check, so later tests run in the process's former locale
    // even if this one fails.
    std::setlocale (LC_ALL, saved.c_str());

    // Fails if the machine offers none of these locales, since the save would then prove nothing
    // about locales.
    EXPECT_TRUE (switched);
    EXPECT_EQ (std::string (bytes.begin() + 8, bytes.end() - 2),
               "<VESKTORVASETTINGS Drive=\"0.200000003\"/>");
}

TEST (State, TwoSavesAreIdentical)
{
    TorvaAudioProcessor processor;
    EXPECT_EQ (saveState (processor), saveState (processor));

    juce::MemoryBlock program;
    // The program state is the same 50 bytes as the plug-in's state.
    processor.getCurrentProgramStateInformation (program);
    EXPECT_EQ (program.getSize(), 50u);
    EXPECT_EQ (0, std::memcmp (program.getData(), saveState (processor).data(), 50));
}

TEST (State, RoundTripsEveryValueExactly)
{
    // The cases include -0, the smallest normal float and the float just below 1, each of which
    // must survive text and back unchanged.
    for (const float value : { 0.0f,
                               -0.0f,
                               0.2f,
                               0.1f,
                               0.00001f,
                               0.53f,
                               1.0f,
                               1.0f / 3.0f,
                               std::numeric_limits<float>::min(),
                               std::nextafter (1.0f, 0.0f) })
    {
        TorvaAudioProcessor source, destination;
        source.getDriveParameter().setValue (value);
        const auto bytes = saveState (source);

        restoreState (destination, bytes);
        // Bits are compared so that -0 is not taken for 0.
        EXPECT_EQ (torva::bitsOf (driveOf (destination)), torva::bitsOf (value)) << value;
        // Saving the restored processor gives the original bytes again.
        EXPECT_EQ (saveState (destination), bytes) << value;
    }
}

TEST (State, AcceptsJuceSevenEnvelope)
{
    // Older builds wrote the state with JUCE's own helper: a declaration before the
    // element and no spare byte.
    juce::XmlElement settings ("VESKTORVASETTINGS");
    // 0.75 is exact in binary, so JUCE's double text of it restores to exactly 0.75f.
    settings.setAttribute ("Drive", 0.75);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);

    TorvaAudioProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (driveOf (processor), 0.75f);
}

TEST (State, AcceptsAnyValueTextThatIsAFiniteFloat)
{
    // The unknown attribute is ignored, and extra digits round to the nearest float, here 1.0f.
    const std::vector<std::pair<std::string, float>> cases{
        { "<VESKTORVASETTINGS Other=\"3\" Drive=\"1e-3\"/>", 0.001f },
        { "<VESKTORVASETTINGS Drive=\"0.25\"/>", 0.25f },
        { "<VESKTORVASETTINGS Drive=\"1.00000000000000000001\"/>", 1.0f },
    };

    for (const auto& [text, value] : cases)
    {
        TorvaAudioProcessor processor;
        restoreState (processor, envelope (text));
        EXPECT_EQ (driveOf (processor), value) << text;
    }
}

TEST (State, RestoredDriveIsClampedIntoTheCurvesRange)
{
    // Damaged or hostile presets: the two largest would otherwise make silence come out
    // at 1.3e27 and as NaN.
    const struct
    {
        const char* value;
        float drive;
    } cases[] = {
        { "1e30", 1.0f },
        { "3e38", 1.0f },
        { "3.40282347e+38", 1.0f },
        { "4", 1.0f },
        { "1.00000012", 1.0f },
        { "0.99999994", 0.99999994f },
        { "-0.5", 0.0f },
        { "-3e38", 0.0f },
        { "-1e-30", 0.0f },
        // Within range: -0 stays -0 and saves back as "-0".
        { "-0", -0.0f },
    };

    for (const auto& c : cases)
    {
        TorvaAudioProcessor processor;
        restoreState (processor, envelope (std::string ("<VESKTORVASETTINGS Drive=\"") + c.value + "\"/>"));
        EXPECT_EQ (torva::bitsOf (driveOf (processor)), torva::bitsOf (c.drive)) << c.value;
    }

    // The output is the curve's at Drive 1, bit for bit, not a blast: silence, -1 and +1.
    TorvaAudioProcessor atOne;
    atOne.getDriveParameter().setValue (1.0f);

    for (const char* value : { "1e30", "3e38" })
    {
        TorvaAudioProcessor processor;
        restoreState (processor, envelope (std::string ("<VESKTORVASETTINGS Drive=\"") + value + "\"/>"));

        // Two channels of three samples, 0, −1 and +1, go through the restored processor and
        // through the one at Drive 1.
        juce::AudioBuffer<float> buffer (2, 3), expected (2, 3);
        juce::MidiBuffer midi;

        for (auto* b : { &buffer, &expected })
            for (int channel = 0; channel < 2; ++channel)
            {
                b->setSample (channel, 0, 0.0f);
                b->setSample (channel, 1, -1.0f);
                b->setSample (channel, 2, 1.0f);
            }

        processor.processBlock (buffer, midi);
        atOne.processBlock (expected, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (torva::bitsOf (buffer.getSample (channel, i)),
                           torva::bitsOf (expected.getSample (channel, i)))
                    << value;
                // The test also holds every output within ±0.6.
                EXPECT_LE (std::abs (buffer.getSample (channel, i)), 0.6f) << value;
            }
    }
}

TEST (State, RefusesAnythingElseAndKeepsDrive)
{
    const std::string good = "<VESKTORVASETTINGS Drive=\"0.5\"/>";
    const auto goodBytes = envelope (good);
    auto wrongMagic = goodBytes;
    // Only the first magic byte changes.
    wrongMagic[0] = 0x57;

    // Some cases here, such as "no Drive", "NaN" or "empty value", are accepted envelopes whose
    // Drive is skipped. Every other setting is at its default, so the whole save still equals the
    // one before.
    const std::vector<std::pair<const char*, Bytes>> cases{
        { "empty", {} },
        { "header only", Bytes (goodBytes.begin(), goodBytes.begin() + 8) },
        { "truncated text", Bytes (goodBytes.begin(), goodBytes.begin() + 20) },
        { "wrong magic", wrongMagic },
        { "length beyond the block", envelope (good, 1000) },
        { "length of zero", envelope (good, 0) },
        { "huge length", envelope (good, 0xffffffffu) },
        { "another tag", envelope ("<OTHERSETTINGS Drive=\"0.5\"/>") },
        { "no Drive", envelope ("<VESKTORVASETTINGS/>") },
        { "Drive in another case", envelope ("<VESKTORVASETTINGS drive=\"0.5\"/>") },
        { "not a number", envelope ("<VESKTORVASETTINGS Drive=\"loud\"/>") },
        { "number with junk", envelope ("<VESKTORVASETTINGS Drive=\"0.5x\"/>") },
        { "empty value", envelope ("<VESKTORVASETTINGS Drive=\"\"/>") },
        { "NaN", envelope ("<VESKTORVASETTINGS Drive=\"nan\"/>") },
        { "infinity", envelope ("<VESKTORVASETTINGS Drive=\"inf\"/>") },
        { "beyond float", envelope ("<VESKTORVASETTINGS Drive=\"1e39\"/>") },
        { "not XML", envelope ("Drive=0.5") },
        { "unclosed", envelope ("<VESKTORVASETTINGS Drive=\"0.5\"") },
        { "cut in the value", envelope ("<VESKTORVASETTINGS Drive=\"0.5") },
        { "text after the element", envelope ("<VESKTORVASETTINGS Drive=\"0.5\"/>junk") },
        { "two elements", envelope ("<VESKTORVASETTINGS Drive=\"0.5\"/><VESKTORVASETTINGS Drive=\"0.7\"/>") },
        { "multi-line", envelope ("<VESKTORVASETTINGS\n  Drive=\"0.5\"/>") },
        { "nested deeply", envelope (std::string (5000, '<')) },
        { "child elements", envelope ("<VESKTORVASETTINGS Drive=\"0.5\"><a><b/></a></VESKTORVASETTINGS>") },
        { "invalid UTF-8", envelope ("<VESKTORVASETTINGS Drive=\"0.5\" X=\"\xff\xfe\"/>") },
        // Found by fuzzing: JUCE's parser read past the end of the text here.
        { "character reference cut off", envelope ("<VESKTORVASETTINSETTIN>S Drive=\"0&#x") },
        { "character reference in the value", envelope ("<VESKTORVASETTINGS Drive=\"0&#46;5\"/>") },
        { "entity in another attribute", envelope ("<VESKTORVASETTINGS Other=\"a&amp;b\" Drive=\"0.5\"/>") },
        // Found by fuzzing: JUCE's parser looped for ever on this.
        { "processing instruction in the element",
          envelope ("<VESKTORVAS><\?\?z\?\?\?\?>\?\?\?ETTINGS Drive=\"\"/>") },
        { "comment", envelope ("<!-- x --><VESKTORVASETTINGS Drive=\"0.5\"/>") },
        { "closing tag", envelope ("<VESKTORVASETTINGS Drive=\"0.5\"></VESKTORVASETTINGS>") },
        // Found by fuzzing: an overlong UTF-8 form of '<' (C0 BC) slipped past the tag
        // count, and writing back the nested elements made JUCE call strlen on null.
        { "overlong UTF-8 for '<'", envelope ("<V>\x13<S>.KT5!VQ\xc0\xbcK>.KT0%VQ0%V[\xc0\xbc/") },
        { "child element after text", envelope ("<VESKTORVASETTINGS>t<B>u") },
        { "zero byte inside the text", envelope (std::string ("<VESKTORVASETTINGS Drive=\"0.5\"/>\0x", 35)) },
        { "UTF-16 surrogate", envelope ("<VESKTORVASETTINGS Drive=\"0.5\" X=\"\xed\xa0\x80\"/>") },
    };

    for (const auto& [name, bytes] : cases)
    {
        TorvaAudioProcessor processor;
        processor.getDriveParameter().setValue (0.3f);
        const auto before = saveState (processor);

        restoreState (processor, bytes);
        // Drive keeps its value set beforehand.
        EXPECT_EQ (driveOf (processor), 0.3f) << name;
        // Comparing the whole save shows the choice settings stayed too.
        EXPECT_EQ (saveState (processor), before) << name;
    }

    TorvaAudioProcessor processor;
    // A null pointer with a size, a zero size and a negative size all leave Drive at its default
    // 0.2.
    processor.setStateInformation (nullptr, 50);
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (goodBytes.data(), -1);
    EXPECT_EQ (driveOf (processor), 0.2f);
}

TEST (State, SurvivesRandomMutationsOfValidEnvelopes)
{
    std::mt19937 random (20261213);
    TorvaAudioProcessor source;
    int restored = 0;

    for (int round = 0; round < 20000; ++round)
    {
        // Drives from −1 to 2 put values outside the range into the saved text, so a restore can
        // exercise the clamp.
        source.getDriveParameter().setValue (std::uniform_real_distribution<float> (-1.0f, 2.0f) (random));
        auto bytes = saveState (source);

        // Flip, insert, delete or truncate a few bytes.
        const int edits = 1 + static_cast<int> (random() % 4);

        // Editing stops once the block is empty, because no position remains to pick.
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const auto at = random() % bytes.size();

            switch (random() % 4)
            {
                case 0:
                    bytes[at] = static_cast<unsigned char> (random());
                    break;
                case 1:
                    bytes.insert (bytes.begin() + static_cast<long> (at),
                                  static_cast<unsigned char> (random()));
                    break;
                case 2:
                    bytes.erase (bytes.begin() + static_cast<long> (at));
                    break;
                default:
                    // Case 3 truncates the block at the position.
                    bytes.resize (at);
                    break;
            }
        }

        TorvaAudioProcessor processor;
        processor.getDriveParameter().setValue (0.3f);
        restoreState (processor, bytes);

        const float drive = driveOf (processor);
        // Whether refused (0.3 stays) or restored and clamped, Drive ends inside 0…1.
        ASSERT_TRUE (drive >= 0.0f && drive <= 1.0f) << "round " << round << ": " << drive;

        // Counts restores that changed Drive; one that restores exactly 0.3 counts as unchanged.
        if (drive != 0.3f)
            ++restored;

        // Whatever came in, the next save is a well-formed envelope of the value.
        const auto saved = saveState (processor);
        // saved[4] is the length's low byte, enough because every save here is under 256 bytes of
        // text.
        ASSERT_EQ (saved.size(), saved[4] + 10u);
        // The codec reads the processor's own save, which must hold Drive bit for bit.
        const auto contents = torva::SettingsEnvelope::read (saved.data(), saved.size());
        ASSERT_TRUE (contents.has_value());
        ASSERT_TRUE (contents->restores (torva::settings::drive));
        EXPECT_EQ (torva::bitsOf (contents->values.number (torva::settings::drive)), torva::bitsOf (drive));
    }

    // Mutations that miss the value's digits still restore: the loop exercised both paths.
    EXPECT_GT (restored, 100);
}

// ---------------------------------------------------------------------------------
// The settings with choices: after Drive, only when not default.

namespace
{
constexpr auto linearPhase = torva::OversamplingFilters::linearPhase;
constexpr auto lowLatency = torva::OversamplingFilters::lowLatency;
using namespace torva::test;
namespace settings = torva::settings;
} // namespace

TEST (State, SettingsFollowDriveOnlyWhenNotDefault)
{
    const struct
    {
        float drive;
        torva::SettingsValues settings;
        const char* text;
    } cases[] = {
        { 0.2f, playbackAt (1, 0), "<VESKTORVASETTINGS Drive=\"0.200000003\"/>" },
        { 0.2f, playbackAt (8, 0), "<VESKTORVASETTINGS Drive=\"0.200000003\" Oversampling=\"8\"/>" },
        { 1.0f, playbackAt (1, 16), "<VESKTORVASETTINGS Drive=\"1\" RenderOversampling=\"16\"/>" },
        { 0.5f,
          playbackAt (2, 4),
          "<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"2\" RenderOversampling=\"4\"/>" },
        { 0.1f,
          playbackAt (16, 16),
          "<VESKTORVASETTINGS Drive=\"0.100000001\" Oversampling=\"16\" RenderOversampling=\"16\"/>" },
        { 1.0f, playbackAt (1, 32), "<VESKTORVASETTINGS Drive=\"1\" RenderOversampling=\"32\"/>" },
        { 0.2f,
          playbackAt (1, 0, lowLatency),
          "<VESKTORVASETTINGS Drive=\"0.200000003\" OversamplingFilters=\"low-latency\"/>" },
        { 0.5f,
          playbackAt (8, 32, lowLatency),
          "<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"8\" RenderOversampling=\"32\" "
          "OversamplingFilters=\"low-latency\"/>" },
        { 0.75f,
          playbackAt (4, 0, lowLatency),
          "<VESKTORVASETTINGS Drive=\"0.75\" Oversampling=\"4\" OversamplingFilters=\"low-latency\"/>" },
        { 0.2f,
          torva::SettingsValues{}.with (settings::dcFilter, 1),
          "<VESKTORVASETTINGS Drive=\"0.200000003\" DcFilter=\"on\"/>" },
        { 1.0f,
          playbackAt (2, 32, lowLatency).with (settings::dcFilter, 1),
          "<VESKTORVASETTINGS Drive=\"1\" Oversampling=\"2\" RenderOversampling=\"32\" "
          "OversamplingFilters=\"low-latency\" DcFilter=\"on\"/>" },
    };

    for (const auto& c : cases)
    {
        TorvaAudioProcessor processor;
        processor.getDriveParameter().setValue (c.drive);
        // The choices are set after Drive, and a save writes them after Drive's attribute.
        processor.setChoices (c.settings);

        const std::string text = c.text;
        // The length field fits in its first byte for each of these texts.
        Bytes expected{ 0x56, 0x43, 0x32, 0x21, static_cast<unsigned char> (text.size()), 0, 0, 0 };
        expected.insert (expected.end(), text.begin(), text.end());
        expected.push_back (0);
        expected.push_back (0);
        const auto bytes = saveState (processor);
        EXPECT_EQ (bytes, expected) << text;

        // And back, exactly, into a fresh instance.
        TorvaAudioProcessor reopened;
        restoreState (reopened, bytes);
        // The reopened instance must hold the same choices, the same Drive bits, and must save the
        // same bytes.
        EXPECT_EQ (choicesOf (reopened.getSettings()), c.settings) << text;
        EXPECT_EQ (torva::bitsOf (driveOf (reopened)), torva::bitsOf (c.drive)) << text;
        EXPECT_EQ (saveState (reopened), bytes) << text;
    }
}

TEST (State, EachSettingIsItsDefaultUnlessItsValueIsOnOfferAndDriveRestoresRegardless)
{
    // Values other tools might write: only 2, 4, 8 and 16, exactly, are factors, and 32
    // for renders.
    const struct
    {
        const char* value;
        // Each case gives the expected factor for each attribute, 0 meaning that setting's
        // default.
        int playback, rendering; // 0: the setting's default
    } cases[] = {
        { "2", 2, 2 },   { "4", 4, 4 },  { "8", 8, 8 },     { "16", 16, 16 }, { "32", 0, 32 },
        { "1", 0, 0 },   { "0", 0, 0 },  { "3", 0, 0 },     { "64", 0, 0 },   { "08", 0, 0 },
        { " 8", 0, 0 },  { "8 ", 0, 0 }, { "8.0", 0, 0 },   { "+8", 0, 0 },   { "-8", 0, 0 },
        { "1e1", 0, 0 }, { "", 0, 0 },   { "eight", 0, 0 }, { "16x", 0, 0 },  { "\xc3\xa9", 0, 0 },
        { "\t8", 0, 0 }, { "8>", 0, 0 }, { "^", 0, 0 },     { "'", 0, 0 },    { "032", 0, 0 },
    };

    for (const auto& c : cases)
        for (const char* attribute : { "Oversampling", "RenderOversampling" })
        {
            const std::string text =
                std::string ("<VESKTORVASETTINGS Drive=\"0.75\" ") + attribute + "=\"" + c.value + "\"/>";
            TorvaAudioProcessor processor;
            // Starting from non-default choices shows that a default after the restore comes from
            // the restore itself.
            processor.setChoices (playbackAt (4, 8, lowLatency));
            restoreState (processor, envelope (text));

            const bool playback = std::string (attribute) == "Oversampling";
            const int factor = playback ? c.playback : c.rendering;
            const auto restored = processor.getSettings();
            // Playback's default is 1 and rendering's is 0. So "32" restores 1 under Oversampling
            // but 32 under RenderOversampling.
            EXPECT_EQ (playback ? playbackOf (restored) : renderingOf (restored),
                       factor != 0 ? factor : (playback ? 1 : 0))
                << text;
            // The absent attribute resets its setting to the default, even though the processor
            // held 4 and 8 before.
            EXPECT_EQ (playback ? renderingOf (restored) : playbackOf (restored), playback ? 0 : 1)
                << text << ": the other setting, absent, is its default";
            EXPECT_EQ (filtersOf (restored), linearPhase) << text << ": no filters, linear phase";
            EXPECT_EQ (driveOf (processor), 0.75f) << text;
        }
}

TEST (State, TheFiltersAreLowLatencyOnlyWhenWrittenExactlySo)
{
    // Anything else, as other tools or a damaged preset might write it, is linear phase,
    // and costs neither Drive nor the other settings.
    const struct
    {
        const char* value;
        torva::OversamplingFilters filters;
    } cases[] = {
        { "low-latency", lowLatency },    { "linear", linearPhase },      { "linear-phase", linearPhase },
        { "Low-Latency", linearPhase },   { "LOW-LATENCY", linearPhase }, { " low-latency", linearPhase },
        { "low-latency ", linearPhase },  { "low_latency", linearPhase }, { "lowlatency", linearPhase },
        { "low latency", linearPhase },   { "1", linearPhase },           { "", linearPhase },
        { "low-latency\t", linearPhase }, { "\xc3\xa9", linearPhase },    { "low-latency>", linearPhase },
    };

    for (const auto& c : cases)
        for (const auto before : { playbackAt (2, 16), playbackAt (2, 16, lowLatency) })
        {
            const std::string text = std::string ("<VESKTORVASETTINGS Drive=\"0.75\" Oversampling=\"8\" "
                                                  "RenderOversampling=\"32\" OversamplingFilters=\"")
                                     + c.value + "\"/>";
            TorvaAudioProcessor processor;
            processor.setChoices (before);
            restoreState (processor, envelope (text));

            // Oversampling 8 and RenderOversampling 32 restore whatever the filter text is.
            EXPECT_EQ (choicesOf (processor.getSettings()), (playbackAt (8, 32, c.filters))) << text;
            EXPECT_EQ (driveOf (processor), 0.75f) << text;
        }
}

TEST (State, StatesWithoutSettingsRestoreAsOffWithoutLatency)
{
    // Every state of earlier versions, in both envelopes they were written in.
    juce::XmlElement older ("VESKTORVASETTINGS");
    older.setAttribute ("Drive", 0.25);
    juce::MemoryBlock juceEnvelope;
    // This is the copyXmlToBinary form, as written by earlier versions.
    juce::AudioProcessor::copyXmlToBinary (older, juceEnvelope);
    const auto* juceBytes = static_cast<const unsigned char*> (juceEnvelope.getData());

    for (const auto& bytes : { envelope ("<VESKTORVASETTINGS Drive=\"0.25\"/>"),
                               Bytes (juceBytes, juceBytes + juceEnvelope.getSize()) })
    {
        TorvaAudioProcessor processor;
        processor.setChoices (playbackAt (16, 8, lowLatency));
        // Preparing with oversampling and low-latency filters gives a non-zero latency before the
        // restore, so the restore must also reset it to 0.
        processor.prepareToPlay (48000.0, 256);
        ASSERT_GT (processor.getLatencySamples(), 0);

        restoreState (processor, bytes);
        EXPECT_EQ (choicesOf (processor.getSettings()), (playbackAt (1, 0, linearPhase)));
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (driveOf (processor), 0.25f);
    }
}

TEST (State, ARefusedDriveStillRestoresTheSettingsButARefusedEnvelopeNothing)
{
    const struct
    {
        const char* what;
        Bytes bytes;
        bool settingsRestored;
    } cases[] = {
        { "Drive not a number", envelope ("<VESKTORVASETTINGS Drive=\"nan\" Oversampling=\"2\"/>"), true },
        { "no Drive", envelope ("<VESKTORVASETTINGS Oversampling=\"2\"/>"), true },
        { "another tag", envelope ("<OTHERSETTINGS Drive=\"0.5\" Oversampling=\"2\"/>"), false },
        { "entity in a setting",
          envelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"&#50;\"/>"),
          false },
        { "cut off", envelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"2\""), false },
        { "'<' in a value",
          envelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"2\" X=\"a<b\"/>"),
          false },
        { "single quotes around '\"'",
          envelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling='2\"'/>"),
          false },
        { "length beyond the block",
          envelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"2\"/>", 500),
          false },
    };

    for (const auto& c : cases)
    {
        TorvaAudioProcessor processor;
        processor.getDriveParameter().setValue (0.3f);
        processor.setChoices (playbackAt (16, 8, lowLatency));

        restoreState (processor, c.bytes);
        EXPECT_EQ (driveOf (processor), 0.3f) << c.what;
        // When settings are restored, only Oversampling=2 is read, so rendering and filters go to
        // their defaults. When the envelope is refused, the starting choices remain.
        EXPECT_EQ (choicesOf (processor.getSettings()),
                   (c.settingsRestored ? playbackAt (2, 0) : playbackAt (16, 8, lowLatency)))
            << c.what;
    }
}

TEST (State, EverySettingIsSavedUnderItsAttributeOnlyAwayFromItsDefaultAndRestores)
{
    // Whatever the table holds: each setting away from its default on its own, the others at
    // their defaults, Drive written in every state. A setting the state does not save (the
    // bypass) is written by no state and left as it is by every restore; every other one
    // that a state leaves out is its default.
    auto awayFromDefaults = torva::SettingsValues{};

    // Every setting that any case moves from its default is merged into one set. The reopened
    // instance therefore starts away from the defaults everywhere, the bypass included.
    for (const auto& values : everySettingAwayFromItsDefault())
        for (const auto* setting : settings::all)
            if (!values.isDefault (*setting))
                awayFromDefaults.setFrom (*setting, values);

    for (const auto& values : everySettingAwayFromItsDefault())
    {
        TorvaAudioProcessor processor;
        processor.setSettings (values);
        const auto bytes = saveState (processor);
        const std::string text (bytes.begin() + 8, bytes.end() - 2);
        std::string expected = "<VESKTORVASETTINGS";

        // The expected text lists attributes in table order. Each appears only if saved and either
        // at a non-default value or saved even at its default. Numbers use nine significant
        // digits.
        for (const auto* setting : settings::all)
            if (setting->saved.attribute != nullptr
                && (setting->saved.evenAtDefault || !values.isDefault (*setting)))
                expected +=
                    std::string (" ") + setting->saved.attribute + "=\""
                    + (setting->hasChoices() ? std::string (values.choice (*setting).savedText.c_str())
                                             : torva::nineDigitText (values.number (*setting)))
                    + "\"";

        EXPECT_EQ (text, expected + "/>") << describe (values);

        TorvaAudioProcessor reopened;
        reopened.setSettings (awayFromDefaults);
        restoreState (reopened, bytes);
        // The restore must give every setting the saved value, except the bypass. It is not in the
        // state, so it keeps the value the reopened instance held.
        EXPECT_EQ (reopened.getSettings(),
                   values.with (settings::bypass, awayFromDefaults.valueOf (settings::bypass)))
            << describe (values);
    }
}

TEST (State, TheDcFilterIsOnOnlyWhenWrittenExactlySo)
{
    const struct
    {
        const char* value;
        bool on;
    } cases[] = {
        { "on", true },   { "On", false },  { "ON", false }, { "1", false },   { "true", false },
        { " on", false }, { "on ", false }, { "", false },   { "off", false }, { "on>", false },
    };

    for (const auto& c : cases)
    {
        const std::string text =
            std::string ("<VESKTORVASETTINGS Drive=\"0.75\" Oversampling=\"8\" DcFilter=\"") + c.value
            + "\"/>";
        TorvaAudioProcessor processor;
        // Starting with the DC filter on makes "off", other spellings and refused values visibly
        // turn it off.
        processor.setChoice (settings::dcFilter, 1);
        restoreState (processor, envelope (text));

        // Oversampling 8 restores with every DC filter text, and Drive 0.75 with it.
        EXPECT_EQ (choicesOf (processor.getSettings()),
                   playbackAt (8).with (settings::dcFilter, c.on ? 1 : 0))
            << text;
        EXPECT_EQ (driveOf (processor), 0.75f) << text;
    }
}
