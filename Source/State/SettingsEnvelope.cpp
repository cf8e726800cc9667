#include "State/SettingsEnvelope.h"

#include "Settings/FloatText.h"

#include <algorithm>
#include <cmath>

namespace torva
{
namespace
{
/** The one declaration a state may start with: JUCE's own, as its copyXmlToBinary writes it
    on one line.
*/
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

void appendLittleEndian (std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<unsigned char> ((value >> (8 * i)) & 0xff));
}

std::uint32_t readLittleEndian (const unsigned char* bytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t> (bytes[i]) << (8 * i);

    return value;
}

/** UTF-8 in its shortest form, without zero characters. Overlong forms would let a reader
    that decodes them (C0 BC as '<') see other markup than this check does.
*/
bool isShortestFormUtf8 (std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        unsigned int codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            codePoint = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            codePoint = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (text.size() - i < length)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

/** A character of an XML name: ASCII letters, digits, '_', '-', ':' and '.'. (XML readers
    that ask the locale would take letters beyond ASCII in some locales and not in others;
    in the "C" locale, JUCE's reader takes none.)
*/
bool isNameCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

/** A name from the front of text, or an empty one. */
std::string_view takeName (std::string_view& text)
{
    std::size_t length = 0;

    while (length < text.size() && isNameCharacter (text[length]))
        ++length;

    const auto name = text.substr (0, length);
    text.remove_prefix (length);
    return name;
}

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
    return a.size() == b.size()
           && std::equal (a.begin(),
                          a.end(),
                          b.begin(),
                          [&] (char x, char y) { return lower (x) == lower (y); });
}

/** The attributes of our element in the text, each ' name="value"' after the tag, until the
    closing "/>"; call each (name, value) on them in order. False where the text is anything
    else (with each called on the attributes before the fault).
*/
template <typename Each>
bool forEachAttribute (std::string_view text, Each&& each)
{
    if (text.substr (0, declaration.size()) == declaration)
        text.remove_prefix (declaration.size());

    if (text.empty() || text.front() != '<')
        return false;

    text.remove_prefix (1);

    // The tag in any case, as XML readers' case-insensitive look-ups of it find it.
    if (!equalsIgnoringCase (takeName (text), SettingsEnvelope::tag))
        return false;

    while (text != "/>")
    {
        if (text.substr (0, 1) != " ")
            return false;

        text.remove_prefix (1);
        const auto name = takeName (text);

        if (name.empty() || text.substr (0, 2) != "=\"")
            return false;

        text.remove_prefix (2);
        const auto end = text.find ('"');

        if (end == std::string_view::npos)
            return false;

        const auto value = text.substr (0, end);

        if (value.find_first_of ("<&") != std::string_view::npos)
            return false;

        each (name, value);
        text.remove_prefix (end + 1);
    }

    return true;
}
} // namespace

std::vector<unsigned char> SettingsEnvelope::envelopeOf (const std::string& text)
{
    // N + 10 bytes: header, text, the terminating zero and one spare byte, both zero.
    std::vector<unsigned char> bytes;
    bytes.reserve (text.size() + 10);
    appendLittleEndian (bytes, magicNumber);
    appendLittleEndian (bytes, static_cast<std::uint32_t> (text.size()));
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.insert (bytes.end(), 2, 0);
    return bytes;
}

bool SettingsEnvelope::readAttributes (const void* data, std::size_t size, Attributes& attributes)
{
    if (data == nullptr || size <= 8)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto length = readLittleEndian (bytes + 4);

    if (readLittleEndian (bytes) != magicNumber || length == 0 || length > size - 8)
        return false;

    const std::string_view text (reinterpret_cast<const char*> (bytes + 8), length);

    return isShortestFormUtf8 (text)
           && forEachAttribute (text,
                                [&attributes] (std::string_view name, std::string_view value)
                                { attributes.take (name, value); });
}

std::optional<float> SettingsEnvelope::readFiniteValue (std::string_view text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    float value = 0.0f;
    const auto [end, error] = readFloat (first, last, value, std::chars_format::general);

    if (error != std::errc() || end != last || !std::isfinite (value))
        return std::nullopt;

    return value;
}
} // namespace torva
