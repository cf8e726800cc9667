#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

/** What a row of a table of settings says (torva::settings::Setting): what users see, what
    hosts store, and where each format carries it. Torva's own rows are in SettingsTable.h;
    TableOf.h makes a list of rows a table, and TableChecks.h refuses, at compile time, a
    table that would not work in every consumer.

    Plain C++ and constexpr, so that the build's own tools and the DSP core read it too.
*/
namespace torva::settings
{
/** A short text held in the table itself, so that texts made from numbers ("16x") are
    worked out at compile time like the rest. Empty means none.
*/
class Text
{
public:
    constexpr Text() = default;

    constexpr Text (const char* text)
    {
        for (std::size_t i = 0; text[i] != '\0'; ++i)
            put (i, text[i]);
    }

    /** The decimal digits of a positive number, then the suffix. */
    static constexpr Text number (int value, const char* suffix = "")
    {
        Text digits;
        std::size_t length = 0;

        for (int rest = value; rest > 0; rest /= 10)
            ++length;

        for (std::size_t i = length, rest = static_cast<std::size_t> (value); i > 0; --i, rest /= 10)
            digits.put (i - 1, static_cast<char> ('0' + rest % 10));

        for (std::size_t i = 0; suffix[i] != '\0'; ++i)
            digits.put (length + i, suffix[i]);

        return digits;
    }

    constexpr const char* c_str() const noexcept { return characters.data(); }
    constexpr std::string_view view() const noexcept { return std::string_view (characters.data()); }
    constexpr bool empty() const noexcept { return characters[0] == '\0'; }

private:
    /** The last character stays zero. Evaluated at compile time, a text too long for the
        table does not compile.
    */
    constexpr void put (std::size_t index, char character)
    {
        if (index + 1 >= characters.size())
            throw std::length_error ("a text too long for the settings table");

        characters[index] = character;
    }

    std::array<char, 24> characters{};
};

/** One of a setting's choices, in each form it takes. */
struct Choice
{
    /** As the code that plays the setting reads it (torva::SettingsValues::valueOf): a
        factor, the filters' enum as an int, 0 and 1 for a toggle's off and on.
    */
    int value;

    /** What users see: the panel's menu item, the LV2 scale point, the CLAP value text. */
    Text label;

    /** The LV2 control port's value. */
    float portValue;

    /** The saved state's attribute value; none for a default that is never written. */
    Text savedText;

    /** torva-render's option value; every choice of a setting that is an option has one. */
    Text optionText;
};

/** A list of choices, the default first. */
struct Choices
{
    const Choice* first = nullptr;
    std::size_t count = 0;

    constexpr const Choice* begin() const noexcept { return first; }
    constexpr const Choice* end() const noexcept { return first + count; }
    constexpr const Choice& operator[] (std::size_t index) const noexcept { return first[index]; }
    constexpr const Choice& byDefault() const noexcept { return first[0]; }

    /** The choice of this value, or nullptr for a value not on offer. */
    constexpr const Choice* withValue (int value) const noexcept
    {
        for (const auto& choice : *this)
            if (choice.value == value)
                return &choice;

        return nullptr;
    }

    /** The choice saved as this text, or nullptr. */
    constexpr const Choice* savedAs (std::string_view text) const noexcept
    {
        for (const auto& choice : *this)
            if (!choice.savedText.empty() && choice.savedText.view() == text)
                return &choice;

        return nullptr;
    }

    /** The choice that torva-render's option names with this text, or nullptr. */
    constexpr const Choice* optionNamed (std::string_view text) const noexcept
    {
        for (const auto& choice : *this)
            if (!choice.optionText.empty() && choice.optionText.view() == text)
                return &choice;

        return nullptr;
    }
};

enum class Kind
{
    /** A number in a range, in its unit (Drive). */
    continuous,

    /** Off or on: two choices, off (value 0) first and on (value 1). */
    toggle,

    /** One of a list of choices (the oversampling settings). */
    list
};

/** How a continuous setting's numbers read: the text hosts show and users type
    (Settings/SettingText), torva-render's help and messages, the LV2 port's unit.
*/
enum class Unit
{
    /** A fraction of 1 shown as a whole percentage, truncated toward zero: 0.53 shows as
        "52 %" (Drive's text, which hosts and sessions have always shown); "52 %", "52%" and
        "52" type it. No LV2 unit: the port holds the fraction.
    */
    percentage,

    /** Decibels, shown to a tenth: "-6.0 dB"; "-6", "-6 dB" and "+3.5dB" type it. The LV2
        port is in dB (units:db).
    */
    decibels
};

/** A continuous setting's values, in its unit; a list or toggle takes its range from its
    choices. JUCE's formats see the range as 0 to 1 (Settings/SettingScale.h).
*/
struct Range
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    Unit unit = Unit::percentage;
};

/** The setting in the saved state. */
struct SavedState
{
    const char* attribute = nullptr; // none: not saved

    /** Written even at its default. Only Drive is, as every state since the first version
        has held it: a state without it says nothing, and Drive stays as it is. Every other
        setting is written only away from its default, so that a state at the defaults is
        the bytes it was before the setting existed, and a state without it (every state
        saved before it existed) restores its default.
    */
    bool evenAtDefault = false;
};

/** The setting's LV2 control port. */
struct Lv2Port
{
    const char* symbol = nullptr; // none: no port

    const char* name = nullptr;

    /** Where it sits after the audio ports: its index in the stereo plug-in is this plus 4,
        in the mono plug-in this plus 2. The settings' ports and the host's own (torva::lv2)
        take the offsets from 0 on, each once.
    */
    std::uint32_t offset = 0;

    /** lv2:designation and lv2:portProperty, as the description writes them; empty for none. */
    const char* designation = "";
    const char* properties = "";
};

/** The setting's CLAP parameter. */
struct ClapParameter
{
    bool exists = false;
    std::uint32_t id = 0;

    /** The host may merge it with its own bypass switch (a toggle). */
    bool isBypass = false;

    /** The host may modulate it: an offset on top of its value, which the value keeps (a
        continuous setting).
    */
    bool isModulatable = false;
};

/** The setting's torva-render option, and its entry in the help:

        --name VALUE          [choices: ]what[ from min to max] (default ...)[. details]

    where VALUE is valueName, or the choices' option texts joined by "|" (the choices then
    are not listed again). A continuous setting's option takes a number in its unit.
*/
struct RenderOption
{
    const char* name = nullptr; // none: no option

    const char* valueName = nullptr;
    const char* what = "";
    const char* details = "";
};

struct Setting
{
    /** How code and tests name the setting; the VST parameter's ID of a continuous one. */
    const char* identifier;

    /** What users see: the panel menu's section, the parameter's name in every format. */
    const char* name;

    Kind kind;
    Range range;
    Choices choices;

    /** The panel's menu offers it (a setting with choices). */
    bool inMenu;

    SavedState saved;

    /** A parameter of JUCE's formats (VST 3, VST 2, the standalone), which they number in
        the table's order: Drive alone, the one parameter those hosts have always seen. Other
        settings reach hosts as LV2 ports and CLAP parameters, and travel in the state.
    */
    bool isVstParameter;

    Lv2Port lv2;
    ClapParameter clap;
    RenderOption render;

    constexpr bool hasChoices() const noexcept { return kind != Kind::continuous; }
};
} // namespace torva::settings
