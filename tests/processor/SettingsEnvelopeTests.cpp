// The saved state's codec (Source/State/SettingsEnvelope), plain C++ for the plug-ins and
// the browser alike, against the state as JUCE's XML wrote and read it before: the same bytes
// for every Drive and every setting, and the same answer to whatever bytes a host hands
// back, good, damaged or made up. The reference below is that former writer and reader.

#include "DSP/FloatBits.h"
#include "FloatTexts.h"
#include "ReferenceSignal.h"
#include "Settings/SettingsTable.h"
#include "State/SettingsEnvelope.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace settings = torva::settings;
using Bytes = std::vector<unsigned char>;
using torva::SettingsEnvelope;
using torva::SettingsValues;

// ---------------------------------------------------------------------------------
// The reference: the state through juce::XmlElement and juce::parseXML.

/** UTF-8 in its shortest form, without zero characters (JUCE's reader decodes C0 BC as '<'). */
bool isShortestFormUtf8 (const char* text, size_t length)
{
    // Reading the bytes as unsigned keeps values of 0x80 and above positive, so the lead-byte
    // masks below test the bits as written rather than a sign-extended char.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < length;)
    {
        const unsigned int lead = bytes[i];

        // A zero byte anywhere refuses the text, even when it sits inside the counted length.
        if (lead == 0)
            return false;

        // A byte below 0x80 is a one-byte character and needs no further checks.
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t sequenceLength = 0;
        unsigned int codePoint = 0, smallest = 0;

        // Each lead pattern sets the sequence length, the payload bits the lead byte carries, and
        // the smallest code point that length may encode. For the overlong C0 BC, the lead gives 0
        // and the continuation adds 0x3C. That makes 0x3C, which is below 0x80, so the text is
        // refused.
        if ((lead & 0xe0) == 0xc0)
        {
            sequenceLength = 2;
            codePoint = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            sequenceLength = 3;
            codePoint = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            sequenceLength = 4;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            // A continuation byte (10xxxxxx) in lead position, or any byte of F8 and above, starts
            // no valid sequence.
            return false;
        }

        // A sequence cut short by the end of the text is refused. Since i < length here, the
        // subtraction cannot wrap.
        if (length - i < sequenceLength)
            return false;

        for (size_t k = 1; k < sequenceLength; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            // Each continuation byte must be 10xxxxxx and adds its six low bits below those
            // already gathered.
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        // Refuses overlong forms, values past U+10FFFF and the UTF-16 surrogate range. For
        // example, ED A0 80 decodes to 0xD800 and is refused.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += sequenceLength;
    }

    return true;
}

/** At most our two tags, no reference: what keeps JUCE's parser off its faults. */
bool hasOnlyOurMarkup (const char* text, size_t length)
{
    // Counts every '<'. A declaration plus the element's opening tag uses both allowed tags, so a
    // closing tag, a child or a second element pushes the count past two.
    int tags = 0;

    for (size_t i = 0; i < length; ++i)
    {
        // Any '&' refuses the text, so no entity or character reference ever reaches
        // juce::parseXML.
        if (text[i] == '&')
            return false;

        if (text[i] != '<')
            continue;

        if (++tags > 2)
            return false;

        // At the last byte there is no next character, and '\0' stands in so neither check below
        // can pass.
        const char next = i + 1 < length ? text[i + 1] : '\0';
        // "<?" counts only at the very first byte. A declaration after leading space, or a
        // processing instruction later in the text, is refused.
        const bool declaration = i == 0 && next == '?';
        // An element name must start with a letter or '_'. That rules out "</", "<!--" and "<
        // VESKTORVASETTINGS".
        const bool elementName = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '_';

        // Every '<' must open either the declaration or an element; anything else refuses the
        // whole text.
        if (!declaration && !elementName)
            return false;
    }

    return true;
}

/** The element on one line with its values as they stand; empty for a value with '<&"'. */
juce::String asWritten (const juce::XmlElement& element)
{
    juce::String text;
    text << "<" << element.getTagName();

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto value = element.getAttributeValue (i);

        // These characters would not survive the parse unchanged. The empty result can never equal
        // a non-empty document, so the caller then refuses it.
        if (value.containsAnyOf ("<&\""))
            return {};

        // Attributes come out in the order the parser stored them, with one space before each and
        // double quotes, which is the single canonical spelling.
        text << " " << element.getAttributeName (i) << "=\"" << value << "\"";
    }

    return text + "/>";
}

std::unique_ptr<juce::XmlElement> referenceElement (const Bytes& bytes)
{
    // A block needs the 8-byte header and at least one byte of text.
    if (bytes.size() <= 8)
        return nullptr;

    // Reads a 32-bit little-endian field at the given offset. The size check above guarantees both
    // header fields lie inside the block.
    const auto field = [&bytes] (size_t at)
    {
        std::uint32_t value = 0;

        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t> (bytes[at + i]) << (8 * i);

        return value;
    };
    const auto textBytes = field (4);

    // The length must be non-zero and fit in the bytes after the header. Comparing against size −
    // 8 cannot wrap because size > 8.
    if (field (0) != SettingsEnvelope::magicNumber || textBytes == 0 || textBytes > bytes.size() - 8)
        return nullptr;

    // Only the counted bytes are the text. Any terminator or spare byte after them is ignored.
    const auto* text = reinterpret_cast<const char*> (bytes.data() + 8);

    // Both checks run before parseXML, so JUCE's parser never sees overlong forms, zero bytes,
    // entities or extra tags.
    if (!isShortestFormUtf8 (text, textBytes) || !hasOnlyOurMarkup (text, textBytes))
        return nullptr;

    const auto document = juce::String::fromUTF8 (text, static_cast<int> (textBytes));
    // The parser returns null on malformed text; a child element is refused just below.
    auto element = juce::parseXML (document);

    if (element == nullptr || element->getFirstChildElement() != nullptr)
        return nullptr;

    // Only what a writer of the format writes: the element back on one line gives the text.
    const auto oneLine = juce::XmlElement::TextFormat().singleLine();
    const auto withDeclaration = element->toString (oneLine);
    // The declaration is taken as whatever toString puts ahead of the element in its one-line
    // form. It is found by dropping the length of the header-less text from the end of the full
    // text.
    const auto declaration =
        withDeclaration.dropLastCharacters (element->toString (oneLine.withoutHeader()).length());
    const auto written = asWritten (*element);

    // The text must be exactly the canonical element, or that declaration directly followed by it.
    // "<VESKTORVASETTINGS />", single quotes, or "Drive = " all differ from it, so they are
    // refused.
    if (document != written && document != declaration + written)
        return nullptr;

    return element;
}

std::optional<float> referenceNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    float value = 0.0f;
    // std::from_chars in general format takes fixed and scientific forms. It rejects a leading '+'
    // or whitespace.
    const auto [end, error] =
        std::from_chars (utf8.data(), utf8.data() + utf8.size(), value, std::chars_format::general);

    // The whole text must be consumed, so "0.5x" fails. An empty text or "1e39" comes back as an
    // error, and "inf" and "nan" parse but fail the finiteness check.
    if (error != std::errc() || end != utf8.data() + utf8.size() || !std::isfinite (value))
        return std::nullopt;

    return value;
}

/** What the reference restores, in the codec's terms. */
std::optional<SettingsEnvelope::Contents> referenceRead (const Bytes& bytes)
{
    const auto element = referenceElement (bytes);

    if (element == nullptr || !element->hasTagName (SettingsEnvelope::tag))
        return std::nullopt;

    SettingsEnvelope::Contents contents;

    for (size_t row = 0; row < settings::count; ++row)
    {
        const auto* setting = settings::all[row];
        const auto* attribute = setting->saved.attribute;

        // A setting the state does not save is never marked restored, so a restore leaves it as it
        // is.
        if (attribute == nullptr)
            continue;

        // A value that reads restores; anything else is the default, but for a setting
        // written in every state (Drive), which then stays as it is.
        const auto* choice = setting->choices.savedAs (element->getStringAttribute (attribute).toStdString());
        // Only settings without choices, and only when the attribute is present, are parsed as
        // numbers.
        const auto number = setting->hasChoices() || !element->hasAttribute (attribute)
                                ? std::nullopt
                                : referenceNumber (element->getStringAttribute (attribute));

        // Only a setting saved even at its default (Drive) can go unrestored. Every other setting
        // is marked restored below, so an unreadable or missing value leaves it at
        // contents.values' default.
        if (choice == nullptr && !number.has_value() && setting->saved.evenAtDefault)
            continue;

        contents.restored[row] = true;

        if (choice != nullptr)
            contents.values.set (*setting, choice->value);
        else if (number.has_value())
            contents.values.setNumber (*setting,
                                       std::clamp (*number, setting->range.minimum, setting->range.maximum));
    }

    return contents;
}

Bytes referenceWrite (const SettingsValues& values)
{
    juce::XmlElement element (SettingsEnvelope::tag);

    for (const auto* setting : settings::all)
    {
        // Each only away from its default, but for Drive, written in every state.
        if (setting->saved.attribute == nullptr
            || (values.isDefault (*setting) && !setting->saved.evenAtDefault))
            continue;

        if (!setting->hasChoices())
        {
            std::array<char, 64> buffer{};
            // Widening to double is exact. Nine significant digits in general format give, for
            // example, 0.1f → "0.100000001" and 1e9f → "1e+09". A 64-byte buffer holds any of
            // these.
            const auto result = std::to_chars (buffer.data(),
                                               buffer.data() + buffer.size(),
                                               static_cast<double> (values.number (*setting)),
                                               std::chars_format::general,
                                               9);
            element.setAttribute (
                setting->saved.attribute,
                juce::String (buffer.data(), static_cast<size_t> (result.ptr - buffer.data())));
        }
        else
        {
            // A choice setting is written as its saved text.
            element.setAttribute (setting->saved.attribute, values.choice (*setting).savedText.c_str());
        }
    }

    // The text is written on one line and without the declaration, which is the form a fresh save
    // takes.
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The length field counts the text's UTF-8 bytes only, not the two zero bytes appended after
    // it.
    const auto textBytes = static_cast<std::uint32_t> (text.getNumBytesAsUTF8());
    Bytes bytes;

    // The header is the magic number and then the length, each written low byte first, matching
    // the field reader above.
    for (const auto field : { SettingsEnvelope::magicNumber, textBytes })
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<unsigned char> (field >> (8 * i)));

    bytes.insert (bytes.end(), text.toRawUTF8(), text.toRawUTF8() + textBytes);
    // The terminator and a spare byte follow the counted text, so the block is text + 10 bytes,
    // for example 40 + 10 = 50 for the default state.
    bytes.push_back (0);
    bytes.push_back (0);
    return bytes;
}

// ---------------------------------------------------------------------------------

/** Every combination of the saved settings' choices. */
std::vector<SettingsValues> everySetting()
{
    // Starts with one all-default set, to which each setting below is applied in turn.
    std::vector<SettingsValues> all{ SettingsValues{} };

    for (const auto* setting : settings::all)
    {
        // Only saved settings with choices multiply the set. Drive and settings without an
        // attribute stay at their defaults.
        if (!setting->hasChoices() || setting->saved.attribute == nullptr)
            continue;

        std::vector<SettingsValues> next;

        // Each combination so far is paired with each choice of this setting. The final size is
        // therefore the product of the choice counts, which the first test checks.
        for (const auto& values : all)
            for (const auto& choice : setting->choices)
                next.push_back (values.with (*setting, choice.value));

        all = next;
    }

    return all;
}

/** The codec's answer to the bytes against the reference's. */
void expectTheSameRestore (const Bytes& bytes, const std::string& what)
{
    const auto expected = referenceRead (bytes);
    const auto actual = SettingsEnvelope::read (bytes.data(), bytes.size());

    // ASSERT_EQ ends this comparison when only one side refuses, because there is then nothing to
    // compare setting by setting.
    ASSERT_EQ (actual.has_value(), expected.has_value()) << what;

    if (!expected.has_value())
        return;

    for (const auto* setting : settings::all)
    {
        EXPECT_EQ (actual->restores (*setting), expected->restores (*setting))
            << what << ": " << setting->identifier;

        if (setting->hasChoices())
            EXPECT_EQ (actual->values.valueOf (*setting), expected->values.valueOf (*setting))
                << what << ": " << setting->identifier;
        else
            EXPECT_EQ (torva::bitsOf (actual->values.number (*setting)),
                       torva::bitsOf (expected->values.number (*setting)))
                << what << ": " << setting->identifier;
    }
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

TEST (SettingsEnvelope, WritesTheBytesOfJucesXmlForEveryDriveAndSetting)
{
    // Edge values include both zeros, denormals, values past Drive's range and all non-finite
    // kinds. Each must still be written byte for byte as the reference writes it.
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
    // The generators are seeded, so every run checks the same values and any failure repeats.
    std::uniform_real_distribution<float> inRange (0.0f, 1.0f);

    for (int i = 0; i < 3000; ++i)
        drives.push_back (inRange (random));

    // Raw 32-bit patterns reach every float, including NaNs with payloads and negative values.
    for (int i = 0; i < 1000; ++i)
        drives.push_back (torva::floatFromBits (static_cast<std::uint32_t> (random())));

    const auto settings = everySetting();
    // Each saved setting with choices multiplies the expected count; all others count once.
    size_t combinations = 1;

    for (const auto* setting : settings::all)
        combinations *=
            setting->hasChoices() && setting->saved.attribute != nullptr ? setting->choices.count : 1;

    ASSERT_EQ (settings.size(), combinations);

    for (size_t i = 0; i < drives.size(); ++i)
    {
        // Every setting with the first drives, then one each.
        for (size_t k = i < 20 ? 0 : i % settings.size(); k < settings.size();
             k += i < 20 ? 1 : settings.size())
        {
            const auto values = settings[k].withNumber (settings::drive, drives[i]);
            ASSERT_EQ (SettingsEnvelope::write (values), referenceWrite (values))
                << "Drive " << drives[i] << ", settings " << k;
        }
    }
}

TEST (SettingsEnvelope, RestoresWhatJucesXmlRestored)
{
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
        "<VESKTORVASETTINGS Drive=\"0.5\" DcFilter=\"on\"/>",
        "<VESKTORVASETTINGS Drive=\"0.5\" DcFilter=\"On\"/>",
        "<VESKTORVASETTINGS DcFilter=\"off\" Drive=\"0.5\" DcFilter=\"on\"/>",
    };

    // Each hand-written text is wrapped by torva::test::stateEnvelope and must get the same answer
    // from codec and reference.
    for (const auto& text : texts)
        expectTheSameRestore (torva::test::stateEnvelope (text), text);

    // Drive's numbers: what std::from_chars takes, and the range it clamps to.
    for (const auto& number : torva::test::floatTextsAtTheEdges())
        expectTheSameRestore (torva::test::stateEnvelope (std::string ("<VESKTORVASETTINGS Drive=\"") + number
                                                          + "\" Oversampling=\"2\"/>"),
                              number);

    // Lengths and headers that do not fit.
    const auto good = torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.5\"/>");

    // Every prefix of a good block, from empty to whole, cuts through the header, the text or the
    // trailing bytes.
    for (size_t size = 0; size <= good.size(); ++size)
        expectTheSameRestore (Bytes (good.begin(), good.begin() + static_cast<long> (size)),
                              "cut at " + std::to_string (size));

    auto lying = good;
    // Only the lowest byte of the length field changes, first to 0 and then to 100.
    lying[4] = 0;
    expectTheSameRestore (lying, "length 0");
    lying[4] = 100;
    expectTheSameRestore (lying, "length beyond the block");
    lying = good;
    // Flipping the lowest bit of the first magic byte makes the header's number differ.
    lying[0] ^= 1;
    expectTheSameRestore (lying, "another magic number");

    // Damage of every kind to states with every attribute: bytes changed, dropped, doubled
    // and swapped, in and around the text.
    std::mt19937 random (2036);
    const auto full = torva::test::stateEnvelope (
        "<VESKTORVASETTINGS Drive=\"0.100000001\" Oversampling=\"16\" "
        "RenderOversampling=\"32\" OversamplingFilters=\"low-latency\" DcFilter=\"on\"/>");
    const auto withDeclaration = torva::test::stateEnvelope (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VESKTORVASETTINGS Drive=\"1e-05\" Oversampling=\"4\"/>");
    // Replacement bytes come from markup characters, digits, letters, whitespace and bytes above
    // 0x7F. This makes each change likely to touch the parser, the number reading or the UTF-8
    // check.
    const std::string alphabet = "<>/=\" ?!&;-.:_x09eE+VDOo\t\n\x80\xc3\xa9\xff";

    for (int round = 0; round < 20000; ++round)
    {
        // Rounds alternate between the full state and the one with a declaration.
        auto bytes = round % 2 == 0 ? full : withDeclaration;
        const int changes = 1 + static_cast<int> (random() % 3);

        for (int change = 0; change < changes; ++change)
        {
            // The position is always inside the current bytes. The swap's partner wraps to 0 when
            // the position is the last byte.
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
                    // Case 2 doubles the byte at the position.
                    bytes.insert (bytes.begin() + at, bytes[static_cast<size_t> (at)]);
                    break;
                default:
                    std::swap (bytes[static_cast<size_t> (at)],
                               bytes[static_cast<size_t> (at + 1) % bytes.size()]);
                    break;
            }
        }

        // Mostly with the length field the text's, so that the damage reaches the reader.
        if (round % 4 != 0 && bytes.size() >= 10)
        {
            const auto length = static_cast<std::uint32_t> (bytes.size() - 10);

            for (int i = 0; i < 4; ++i)
                bytes[static_cast<size_t> (4 + i)] = static_cast<unsigned char> (length >> (8 * i));
        }

        // The damaged bytes, made printable, serve as the failure message.
        expectTheSameRestore (bytes, printable (bytes));

        // Stops at the first failure, so one bad case does not report thousands of times.
        if (testing::Test::HasFailure())
            break;
    }
}
