#pragma once

#include "Settings/FloatText.h"
#include "Settings/SettingsValues.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

    Every row is saved by what the table says of it (settings::SavedState), so that a new
    row needs nothing here; write() and read() take the values of any table (Torva's, or a
    test's with more rows).
*/
struct SettingsEnvelope
{
    static constexpr std::uint32_t magicNumber = 0x21324356;

    /** The element's tag, which hosts keep in every project. */
    static constexpr const char* tag = "VESKTORVASETTINGS";

    /** The state of these values: each saved setting's attribute in the table's order, only
        when it is not at its default but for Drive's (written always, SavedState's
        evenAtDefault), so that a state at the defaults is the same bytes whether or not the
        reader knows the settings. A choice as its saved text; a number as "%.9g" in the "C"
        locale (nine significant digits identify every float, so text and value round-trip
        exactly).
    */
    template <typename Table>
    static std::vector<unsigned char> write (const BasicSettingsValues<Table>& values);

    /** What a state restores. */
    template <typename Table>
    struct ContentsOf
    {
        /** Every saved setting as the state has it, each on its own: a choice the state
            names, a finite number clamped into the setting's range (a damaged preset's
            Drive="1e30" would send a blast down the bus; -0 stays -0); its default where the
            state holds none or anything else. Every other setting at its default.
        */
        BasicSettingsValues<Table> values;

        /** Each setting the state restores, in the table's order: every saved one, but one
            written even at its default (Drive) where the state holds no value it can read
            for it, which then stays as it is.
        */
        std::array<bool, Table::count> restored{};

        constexpr bool restores (const settings::Setting& setting) const noexcept
        {
            const auto row = Table::indexOf (setting);
            return row < Table::count && restored[row];
        }
    };

    using Contents = ContentsOf<settings::Table>;

    /** What the bytes restore, where they are a state written by write() or by JUCE's
        copyXmlToBinary; nothing for anything else: null or short data, a wrong magic number,
        a length that does not fit the data, text that is not UTF-8 in its shortest form or
        holds a zero character, or that is anything but our element (its tag in any case) on
        one line, written as name="value" pairs separated by single spaces with unescaped
        values (no '<', '&' or '"' inside) and closed by "/>", optionally after JUCE's XML
        declaration. Allocates nothing beyond a copy of a number's text where the standard
        library cannot read floats (FloatText.h).
    */
    template <typename Table = settings::Table>
    static std::optional<ContentsOf<Table>> read (const void* data, std::size_t size);

    /** A finite float from attribute text as write() writes it (std::from_chars's general
        format, the whole text), or nothing.
    */
    static std::optional<float> readFiniteValue (std::string_view text);

    /** What read() is told of each attribute, in the order of the text. */
    class Attributes
    {
    public:
        virtual void take (std::string_view name, std::string_view value) noexcept = 0;

    protected:
        ~Attributes() = default;
    };

    /** The attributes of our element, if the bytes are a state as read() describes it. */
    static bool readAttributes (const void* data, std::size_t size, Attributes& attributes);

    /** The envelope around the element's text: header, text, a zero and a spare byte. */
    static std::vector<unsigned char> envelopeOf (const std::string& text);
};

template <typename Table>
std::vector<unsigned char> SettingsEnvelope::write (const BasicSettingsValues<Table>& values)
{
    std::string text = std::string ("<") + tag;

    for (const auto* setting : Table::settings)
    {
        const auto* attribute = setting->saved.attribute;

        if (attribute == nullptr || (values.isDefault (*setting) && !setting->saved.evenAtDefault))
            continue;

        text += std::string (" ") + attribute + "=\""
                + (setting->hasChoices() ? std::string (values.choice (*setting).savedText.c_str())
                                         : nineDigitText (static_cast<double> (values.number (*setting))))
                + "\"";
    }

    return envelopeOf (text + "/>");
}

template <typename Table>
std::optional<SettingsEnvelope::ContentsOf<Table>> SettingsEnvelope::read (const void* data, std::size_t size)
{
    // The first attribute of each saved setting's name, as XML readers give it.
    struct Saved final : Attributes
    {
        std::array<std::optional<std::string_view>, Table::count> texts;

        void take (std::string_view name, std::string_view value) noexcept override
        {
            for (std::size_t row = 0; row < Table::count; ++row)
                if (const auto* attribute = Table::settings[row]->saved.attribute;
                    attribute != nullptr && name == attribute && !texts[row].has_value())
                    texts[row] = value;
        }
    } saved;

    if (!readAttributes (data, size, saved))
        return std::nullopt;

    // Each setting on its own: one that is missing or malformed costs nothing beside it.
    ContentsOf<Table> contents;

    for (std::size_t row = 0; row < Table::count; ++row)
    {
        const auto& setting = *Table::settings[row];

        if (setting.saved.attribute == nullptr)
            continue;

        const auto text = saved.texts[row].value_or ("");
        const auto* choice = setting.choices.savedAs (text);
        const auto number =
            setting.hasChoices() || !saved.texts[row].has_value() ? std::nullopt : readFiniteValue (text);

        if (choice == nullptr && !number.has_value() && setting.saved.evenAtDefault)
            continue;

        contents.restored[row] = true;

        if (choice != nullptr)
            contents.values.set (setting, choice->value);
        else if (number.has_value())
            contents.values.setNumber (setting,
                                       std::clamp (*number, setting.range.minimum, setting.range.maximum));
    }

    return contents;
}
} // namespace torva
