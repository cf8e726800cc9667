#pragma once

#include "Settings/SettingsValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace torva
{
/** The saved-state format that hosts keep in their projects and presets, written and read
    in plain C++: the plug-in's processor and the browser's build (the Web Audio Module's
    state) go through these same functions.

    Bytes, little-endian: the magic number 0x21324356, N (the length of the text), N bytes
    of one-line UTF-8 XML without a declaration, a zero byte, one spare byte. The text is one
    element, VESKTORVASETTINGS, with an attribute for each saved setting of the table
    (docs/saved-state.md). These bytes are a promise to every project ever saved: never
    change them.
*/
struct SettingsEnvelope
{
    static constexpr std::uint32_t magicNumber = 0x21324356;

    /** The element's tag, which hosts keep in every project. */
    static constexpr const char* tag = "VESKTORVASETTINGS";

    /** The state of these values: in the table's order, every continuous setting that is
        saved as "%.9g" in the "C" locale (nine significant digits identify every float, so
        text and value round-trip exactly), and every saved setting with choices only when it
        is not its default, so that a state at the defaults is the same bytes whether or not
        the reader knows the choices.
    */
    static std::vector<unsigned char> write (const SettingsValues& values);

    /** What a state restores. */
    struct Contents
    {
        /** Every saved setting with choices at the choice the state names, or at its default
            where it names none on offer, written exactly so; every other setting at its
            default.
        */
        SettingsValues values;

        /** Each continuous setting's value, by its place in settings::continuous, where the
            state holds a finite number for it: clamped into the setting's range (a damaged
            preset's Drive="1e30" would send a blast down the bus; -0 stays -0). Nothing where
            the state holds none: the setting stays as it is.
        */
        std::array<std::optional<float>, settings::continuous.size()> numbers;
    };

    /** What the bytes restore, where they are a state written by write() or by JUCE's
        copyXmlToBinary; nothing for anything else: null or short data, a wrong magic number,
        a length that does not fit the data, text that is not UTF-8 in its shortest form or
        holds a zero character, or that is anything but our element (its tag in any case) on
        one line, written as name="value" pairs separated by single spaces with unescaped
        values (no '<', '&' or '"' inside) and closed by "/>", optionally after JUCE's XML
        declaration. Allocates nothing beyond a copy of a number's text where the standard
        library cannot read floats (FloatText.h).
    */
    static std::optional<Contents> read (const void* data, std::size_t size);

    /** A finite float from attribute text as write() writes it (std::from_chars's general
        format, the whole text), or nothing.
    */
    static std::optional<float> readFiniteValue (std::string_view text);
};
} // namespace torva
