#include "Web/SavedState.h"

#include "Settings/SettingsTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace torva::web
{
namespace
{
/** The one declaration a state may start with: JUCE's own, as its copyXmlToBinary writes
    it on one line.
*/
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

void appendLittleEndian (std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char> ((value >> (8 * i)) & 0xff);
}

std::uint32_t readLittleEndian (const unsigned char* bytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t> (bytes[i]) << (8 * i);

    return value;
}

/** "%.9g": nine significant digits identify every float. */
std::string formatValue (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

/** A finite float from the whole text, as std::from_chars reads it in its general format:
    an optional minus, digits with an optional point, an optional exponent; no plus sign,
    space, hexadecimal or a value beyond a float's range (too large, or rounding to zero
    from digits that are not all zero).
*/
std::optional<float> parseFiniteValue (std::string_view text)
{
    std::size_t i = 0;
    const auto digitsFrom = [&text] (std::size_t& at)
    {
        const auto start = at;

        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;

        return at - start;
    };

    if (i < text.size() && text[i] == '-')
        ++i;

    const auto mantissaStart = i;
    auto digits = digitsFrom (i);

    if (i < text.size() && text[i] == '.')
    {
        ++i;
        digits += digitsFrom (i);
    }

    if (digits == 0)
        return std::nullopt;

    const auto mantissa = text.substr (mantissaStart, i - mantissaStart);

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        auto exponent = i + 1;

        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;

        if (digitsFrom (exponent) > 0)
            i = exponent;
    }

    if (i != text.size())
        return std::nullopt;

    const std::string terminated (text);
    const float value = std::strtof (terminated.c_str(), nullptr);
    const bool digitsAreZero = mantissa.find_first_of ("123456789") == std::string_view::npos;

    if (!std::isfinite (value) || (value == 0.0f && !digitsAreZero))
        return std::nullopt;

    return value;
}

/** UTF-8 in its shortest form, without zero characters. */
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

/** A character of an XML name as JUCE reads one. Beyond ASCII it asks the locale, which
    the engine does not have: there, none is one.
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

struct Attribute
{
    std::string_view name, value;
};

/** The attributes of our element, where the text is exactly one element without children
    as writers of the format write it: "<" tag, then ' name="value"' for each attribute
    (values without '<', '&' or '"'), then "/>", perhaps after JUCE's declaration; the tag
    matches ours without regard to case, as the processor's check does.
*/
std::optional<std::vector<Attribute>> attributesOf (std::string_view text)
{
    if (text.substr (0, declaration.size()) == declaration)
        text.remove_prefix (declaration.size());

    if (text.empty() || text.front() != '<')
        return std::nullopt;

    text.remove_prefix (1);

    if (!equalsIgnoringCase (takeName (text), stateTag))
        return std::nullopt;

    std::vector<Attribute> attributes;

    while (text != "/>")
    {
        if (text.substr (0, 1) != " ")
            return std::nullopt;

        text.remove_prefix (1);
        const auto name = takeName (text);

        if (name.empty() || text.substr (0, 2) != "=\"")
            return std::nullopt;

        text.remove_prefix (2);
        const auto end = text.find ('"');

        if (end == std::string_view::npos)
            return std::nullopt;

        const auto value = text.substr (0, end);

        if (value.find_first_of ("<&") != std::string_view::npos)
            return std::nullopt;

        attributes.push_back ({ name, value });
        text.remove_prefix (end + 1);
    }

    return attributes;
}

/** The first attribute of that name, as XML readers give it. */
std::optional<std::string_view> valueOf (const std::vector<Attribute>& attributes, std::string_view name)
{
    for (const auto& attribute : attributes)
        if (attribute.name == name)
            return attribute.value;

    return std::nullopt;
}
} // namespace

std::string writeState (float drive, const OversamplingSettings& settings)
{
    std::string text = std::string ("<") + stateTag + " " + torva::settings::drive.savedAttribute + "=\""
                       + formatValue (static_cast<double> (drive)) + "\"";

    // A choice is written only when it is not its default.
    for (const auto* setting : torva::settings::lists)
        if (const auto* choice = setting->choices.withValue (settings.valueOf (*setting));
            choice != nullptr && !choice->savedText.empty())
            text += std::string (" ") + setting->savedAttribute + "=\"" + choice->savedText.c_str() + "\"";

    text += "/>";

    // Header, text, a terminating zero and one spare byte.
    std::string bytes;
    appendLittleEndian (bytes, stateMagicNumber);
    appendLittleEndian (bytes, static_cast<std::uint32_t> (text.size()));
    bytes += text;
    bytes.append (2, '\0');
    return bytes;
}

std::optional<RestoredState> readState (const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size <= 8)
        return std::nullopt;

    const auto length = readLittleEndian (data + 4);

    if (readLittleEndian (data) != stateMagicNumber || length == 0 || length > size - 8)
        return std::nullopt;

    const std::string_view text (reinterpret_cast<const char*> (data + 8), length);

    if (!isShortestFormUtf8 (text))
        return std::nullopt;

    const auto attributes = attributesOf (text);

    if (!attributes)
        return std::nullopt;

    // Each choice on its own: missing, unknown or malformed is its default.
    RestoredState restored;

    for (const auto* setting : torva::settings::lists)
    {
        const auto* choice =
            setting->choices.savedAs (valueOf (*attributes, setting->savedAttribute).value_or (""));
        restored.settings.setValue (*setting,
                                    (choice != nullptr ? *choice : setting->choices.byDefault()).value);
    }

    // Drive where it is a finite number, clamped into its range (-0 stays -0).
    if (const auto text = valueOf (*attributes, torva::settings::drive.savedAttribute))
        if (const auto drive = parseFiniteValue (*text))
            restored.drive = std::clamp (*drive,
                                         torva::settings::drive.range.minimum,
                                         torva::settings::drive.range.maximum);

    return restored;
}
} // namespace torva::web
