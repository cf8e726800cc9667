#include "State/SettingsEnvelope.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
void writeLittleEndian (char* destination, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

juce::uint32 readLittleEndian (const char* source)
{
    juce::uint32 value = 0;

    for (int i = 0; i < 4; ++i)
        value |= static_cast<juce::uint32> (static_cast<unsigned char> (source[i])) << (8 * i);

    return value;
}

/** UTF-8 in its shortest form, without zero characters. JUCE's own check lets overlong
    forms through, and its reader decodes C0 BC as '<', which would hide tags from
    hasOnlyOurMarkup.
*/
bool isShortestFormUtf8 (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < length;)
    {
        const unsigned int lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t sequenceLength = 0;
        unsigned int codePoint = 0, smallest = 0;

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
            return false;
        }

        if (length - i < sequenceLength)
            return false;

        for (size_t k = 1; k < sequenceLength; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += sequenceLength;
    }

    return true;
}

/** Our document is one element, perhaps after JUCE's XML declaration, and its values
    are numbers, so writers of this format never write more than those two tags, a
    closing tag, a comment or processing instruction after the start, or a character
    reference. Refusing anything else before parsing keeps the parser's recursion
    shallow and keeps text away from two faults of JUCE's parser: its entity reader reads
    past the end of the text when a reference is cut off ("...&#x" at the end), and a
    processing instruction followed by text inside an element ("<A><?x?>y") makes it
    loop for ever.
*/
bool hasOnlyOurMarkup (const char* text, size_t length)
{
    int tags = 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '&')
            return false;

        if (text[i] != '<')
            continue;

        if (++tags > 2)
            return false;

        const char next = i + 1 < length ? text[i + 1] : '\0';
        const bool declaration = i == 0 && next == '?';
        const bool elementName = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '_';

        if (!declaration && !elementName)
            return false;
    }

    return true;
}
/** The element without children on one line, as writers of this format write it: each
    attribute as name="value" with the value as it stands. Empty when a value holds a
    character that well-formed XML never has there unescaped ('<', '&', '"').
*/
juce::String asWritten (const juce::XmlElement& element)
{
    juce::String text;
    text << "<" << element.getTagName();

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto value = element.getAttributeValue (i);

        if (value.containsAnyOf ("<&\""))
            return {};

        text << " " << element.getAttributeName (i) << "=\"" << value << "\"";
    }

    return text + "/>";
}
} // namespace

juce::String SettingsEnvelope::formatValue (double value)
{
    // std::to_chars formats as printf does in the "C" locale.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 9);
    return juce::String (buffer.data(), static_cast<size_t> (result.ptr - buffer.data()));
}

void SettingsEnvelope::write (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto textBytes = text.getNumBytesAsUTF8();

    // N + 10 bytes: header, text, terminating zero and one spare byte, both zeroed.
    destination.setSize (textBytes + 10, true);
    destination.fillWith (0);

    auto* bytes = static_cast<char*> (destination.getData());
    writeLittleEndian (bytes, magicNumber);
    writeLittleEndian (bytes + 4, static_cast<juce::uint32> (textBytes));
    std::memcpy (bytes + 8, text.toRawUTF8(), textBytes);
}

std::unique_ptr<juce::XmlElement> SettingsEnvelope::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    const auto available = static_cast<juce::uint32> (sizeInBytes - 8);
    const auto textBytes = readLittleEndian (bytes + 4);

    if (readLittleEndian (bytes) != magicNumber || textBytes == 0 || textBytes > available)
        return nullptr;

    const char* text = bytes + 8;

    if (!isShortestFormUtf8 (text, textBytes) || !hasOnlyOurMarkup (text, textBytes))
        return nullptr;

    const auto document = juce::String::fromUTF8 (text, static_cast<int> (textBytes));
    auto element = juce::parseXML (document);

    // Our element has no children, not even text. Writing back an element with nested
    // children on one line makes JUCE call strlen on a null pointer, so never try.
    if (element == nullptr || element->getFirstChildElement() != nullptr)
        return nullptr;

    // JUCE's parser forgives unclosed tags and cut-off text, which could restore a
    // truncated value. Accept only what a writer of this format produces: the element
    // written back on one line must give the same text, with or without JUCE's
    // declaration in front. Values are compared as they stand, not as JUCE escapes them
    // on writing, so that an odd character in one attribute (a setting written by
    // another tool, say) costs only that attribute, not the whole state.
    const auto oneLine = juce::XmlElement::TextFormat().singleLine();
    const auto withDeclaration = element->toString (oneLine);
    const auto declaration =
        withDeclaration.dropLastCharacters (element->toString (oneLine.withoutHeader()).length());
    const auto written = asWritten (*element);

    if (document != written && document != declaration + written)
        return nullptr;

    return element;
}

bool SettingsEnvelope::parseFiniteValue (const juce::String& text, float& result)
{
    const auto utf8 = text.toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();

    float value = 0.0f;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);

    if (error != std::errc() || end != last || !std::isfinite (value))
        return false;

    result = value;
    return true;
}
