#pragma once

#include "DSP/OverdriveCurve.h"
#include "Oversampling/OversampledShaper.h"
#include "Oversampling/OversamplingFilters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

/** Torva's settings, each described once: what users see, what hosts store and where each
    format carries it. The processor's storage, the saved state, the panel's menu, the LV2
    description and ports, the CLAP parameters and torva-render's options all read this
    table, so a new setting is a row here and the code that makes it do something.

    Plain C++ and constexpr, so that the build's own tools (the LV2 description's writer)
    read it too. It describes; nothing here runs on the audio thread.

    Hosts store the saved-state attributes and texts, the LV2 port symbols and indices and
    the CLAP parameter IDs: never change them. New LV2 ports go after the last one.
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
    /** As the processor holds it (OversamplingSettings' fields; the filters' enum as an int). */
    int value;

    /** What users see: the panel's menu item, the LV2 scale point, the CLAP value text. */
    Text label;

    /** The LV2 control port's value. */
    float portValue;

    /** The saved state's attribute value; none for the default, which is never written. */
    Text savedText;

    /** torva-render's option value; none where the option does not offer this choice. */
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
    /** A number in a range (Drive). */
    continuous,

    /** Off or on: two choices, off first (the host's bypass). */
    toggle,

    /** One of a list of choices (the oversampling settings). */
    list
};

/** A continuous setting's values; a list or toggle takes its range from its choices. */
struct Range
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
};

/** The setting's LV2 control port. */
struct Lv2Port
{
    const char* symbol = nullptr; // none: no port

    const char* name = nullptr;

    /** Where it sits after the audio ports: its index in the stereo plug-in is this plus 4,
        in the mono plug-in this plus 2.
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

    /** The host may merge it with its own bypass switch. */
    bool isBypass = false;

    /** The host may modulate it: an offset on top of its value, which the value keeps. */
    bool isModulatable = false;
};

struct Setting
{
    /** How code and tests name the setting; users never see it. */
    const char* identifier;

    /** What users see: the panel menu's section, the CLAP parameter's name. */
    const char* name;

    Kind kind;
    Range range;
    Choices choices;

    /** The saved state's attribute, or nullptr for a setting that is not saved. */
    const char* savedAttribute;

    Lv2Port lv2;
    ClapParameter clap;

    /** torva-render's option, or nullptr for none. */
    const char* renderOption;

    constexpr bool hasChoices() const noexcept { return kind != Kind::continuous; }
};

// ---------------------------------------------------------------------------
// The choices

namespace detail
{
inline constexpr auto& factors = OversampledShaper::factors;

/** Playing in real time stops at this factor: the next one costs twice as much for
    aliasing already far below anything audible, which a render can afford and a live
    session should not pay.
*/
inline constexpr int largestPlaybackFactor = 16;

constexpr std::size_t countFactorsUpTo (int largest)
{
    std::size_t count = 0;

    for (const int factor : factors)
        count += factor <= largest ? 1 : 0;

    return count;
}

/** The first choice, then one for each factor up to the largest: "2x" in the menu, the
    factor itself on the port and, where the setting is saved or is an option, as text.
*/
template <std::size_t count>
constexpr std::array<Choice, count> factorChoices (Choice first, int largest, bool isRenderOption)
{
    std::array<Choice, count> choices{};
    choices[0] = first;
    std::size_t next = 1;

    for (const int factor : factors)
        if (factor <= largest)
            choices[next++] = { factor,
                                Text::number (factor, "x"),
                                static_cast<float> (factor),
                                Text::number (factor),
                                isRenderOption ? Text::number (factor) : Text() };

    return choices;
}

inline constexpr auto playbackChoices = factorChoices<1 + countFactorsUpTo (largestPlaybackFactor)> (
    { 1, "Off", 1.0f, {}, {} }, largestPlaybackFactor, false);

/** "Same as playback" is 0 in the processor and 1 on the LV2 port (sessions of the
    plug-in's first LV2 version restore 1 there by index); torva-render, which has no
    playback setting, names it 1: no oversampling.
*/
inline constexpr auto renderingChoices = factorChoices<1 + std::size (factors)> (
    { 0, "Same as playback", 1.0f, {}, "1" }, factors[std::size (factors) - 1], true);

inline constexpr Choice filterChoices[] = {
    { static_cast<int> (OversamplingFilters::linearPhase), "Linear phase", 0.0f, {}, "linear" },
    { static_cast<int> (OversamplingFilters::lowLatency), "Low latency", 1.0f, "low-latency", "low-latency" },
};

/** Bypass off is the LV2 "enabled" port at 1. */
inline constexpr Choice bypassChoices[] = {
    { 0, "Off", 1.0f, {}, {} },
    { 1, "On", 0.0f, {}, {} },
};

template <typename List>
constexpr Choices choicesOf (const List& list)
{
    return { std::data (list), std::size (list) };
}

inline constexpr const char* enumerationPort = "lv2:integer , lv2:enumeration , pprops:notAutomatic";
} // namespace detail

// ---------------------------------------------------------------------------
// The table. Each row: identifier, name, kind, range (continuous only), choices, saved-state
// attribute, LV2 port (symbol, name, offset, designation, properties), CLAP parameter (exists,
// ID, is the bypass, is modulatable), torva-render's option.

// clang-format off
inline constexpr Setting drive{ "drive", "Drive", Kind::continuous, { 0.0f, 1.0f, defaultDrive }, {}, "Drive",
    { "drive", "Drive", 0 }, { true, 0, false, true }, "--drive" };

inline constexpr Setting bypass{ "bypass", "Bypass", Kind::toggle, {}, detail::choicesOf (detail::bypassChoices), nullptr,
    { "enabled", "Enabled", 5, "lv2:enabled", "lv2:toggled , lv2:integer , lv2:connectionOptional" }, { true, 1, true, false }, nullptr };

inline constexpr Setting oversampling{ "oversampling", "Oversampling", Kind::list, {}, detail::choicesOf (detail::playbackChoices), "Oversampling",
    { "oversampling", "Oversampling", 1, "", detail::enumerationPort }, {}, nullptr };

inline constexpr Setting renderOversampling{ "renderOversampling", "When rendering", Kind::list, {}, detail::choicesOf (detail::renderingChoices), "RenderOversampling",
    { "render_oversampling", "When rendering", 4, "", detail::enumerationPort }, {}, "--oversample" };

inline constexpr Setting filters{ "filters", "Filters", Kind::list, {}, detail::choicesOf (detail::filterChoices), "OversamplingFilters",
    { "filters", "Filters", 6, "", detail::enumerationPort }, {}, "--filters" };
// clang-format on

/** Every setting, in the order the saved state writes them and the panel's menu lists them. */
inline constexpr const Setting* all[] = { &drive, &bypass, &oversampling, &renderOversampling, &filters };

/** The settings the panel's menu offers and the oversampling settings hold, in that order. */
inline constexpr const Setting* lists[] = { &oversampling, &renderOversampling, &filters };
} // namespace torva::settings
