#pragma once

#include "DSP/OverdriveCurve.h"
#include "Oversampling/OversamplingFactors.h"
#include "Oversampling/OversamplingFilters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>

/** Torva's settings, each described once: what users see, what hosts store and where each
    format carries it. The settings' values (torva::SettingsValues, torva::SettingsStore),
    the saved state, the panel's menu, the LV2 description and ports, the CLAP parameters
    and torva-render's options all read this table, so a new setting is a row here and the
    code that makes it do something (docs/architecture.md, "Adding a setting").

    Plain C++ and constexpr, so that the build's own tools (the LV2 description's writer)
    and the DSP core read it too. It describes: the audio thread reads it only through the
    settings' values (torva::SettingsValues), whose look-ups fold at compile time. The
    checks at the end refuse, at compile time, a table that would give two settings one
    identity anywhere.

    Hosts store the saved-state attributes and texts, the LV2 port symbols and indices, the
    CLAP parameter IDs and, through the order of the continuous settings, the VST 3 parameter
    IDs: never change them. New settings go after the last row; new LV2 ports after the last.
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

    /** The saved state's attribute value; none for the default, which is never written. */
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
    /** A number in a range (Drive): a host parameter in every format. */
    continuous,

    /** Off or on: two choices, off (value 0) first and on (value 1). */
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

    /** The host may merge it with its own bypass switch. */
    bool isBypass = false;

    /** The host may modulate it: an offset on top of its value, which the value keeps. */
    bool isModulatable = false;
};

/** The setting's torva-render option, and its entry in the help:

        --name VALUE          [choices: ]what[ from min to max] (default ...)[. details]

    where VALUE is valueName, or the choices' option texts joined by "|" (the choices then
    are not listed again).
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
    /** How code and tests name the setting; the host parameter's ID of a continuous one. */
    const char* identifier;

    /** What users see: the panel menu's section, the host parameter's name. */
    const char* name;

    Kind kind;
    Range range;
    Choices choices;

    /** The panel's menu offers it (a setting with choices). */
    bool inMenu;

    /** The saved state's attribute, or nullptr for a setting that is not saved. */
    const char* savedAttribute;

    Lv2Port lv2;
    ClapParameter clap;
    RenderOption render;

    constexpr bool hasChoices() const noexcept { return kind != Kind::continuous; }
};

// ---------------------------------------------------------------------------
// The choices

/** The playback factor of a plug-in that does not oversample. */
inline constexpr int oversamplingOff = 1;

/** The rendering factor that follows the playback factor. */
inline constexpr int sameAsPlayback = 0;

namespace detail
{
inline constexpr auto& factors = oversamplingFactors;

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
    { oversamplingOff, "Off", 1.0f, {}, {} }, largestPlaybackFactor, false);

/** "Same as playback" is 0 in the settings' values and 1 on the LV2 port (sessions of the
    plug-in's first LV2 version restore 1 there by index); torva-render, which has no
    playback setting, names it 1: no oversampling.
*/
inline constexpr auto renderingChoices = factorChoices<1 + std::size (factors)> (
    { sameAsPlayback, "Same as playback", 1.0f, {}, "1" }, factors[std::size (factors) - 1], true);

inline constexpr Choice filterChoices[] = {
    { static_cast<int> (OversamplingFilters::linearPhase), "Linear phase", 0.0f, {}, "linear" },
    { static_cast<int> (OversamplingFilters::lowLatency), "Low latency", 1.0f, "low-latency", "low-latency" },
};

/** Bypass off is the LV2 "enabled" port at 1. The port is an integer from 0 to 1, not
    lv2:toggled: GStreamer's LV2 element starts every toggled port at false whatever its
    default, which here would bypass the plug-in; hosts that follow lv2:enabled see it alike.
*/
inline constexpr Choice bypassChoices[] = {
    { 0, "Off", 1.0f, {}, {} },
    { 1, "On", 0.0f, {}, {} },
};

inline constexpr Choice dcFilterChoices[] = {
    { 0, "Off", 0.0f, {}, "off" },
    { 1, "On", 1.0f, "on", "on" },
};

template <typename List>
constexpr Choices choicesOf (const List& list)
{
    return { std::data (list), std::size (list) };
}

inline constexpr const char* enumerationPort = "lv2:integer , lv2:enumeration , pprops:notAutomatic";
inline constexpr const char* settingToggledPort = "lv2:toggled , lv2:integer , pprops:notAutomatic";
} // namespace detail

// ---------------------------------------------------------------------------
// The table. Each row: identifier, name, kind, range (continuous only), choices, in the
// panel's menu, saved-state attribute, LV2 port (symbol, name, offset, designation,
// properties), CLAP parameter (exists, ID, is the bypass, is modulatable), torva-render's
// option (name, value's name, what it is, details).

// clang-format off
inline constexpr Setting drive{ "drive", "Drive", Kind::continuous, { 0.0f, 1.0f, defaultDrive }, {}, false, "Drive",
    { "drive", "Drive", 0 }, { true, 0, false, true },
    { "--drive", "AMOUNT", "Drive" } };

inline constexpr Setting bypass{ "bypass", "Bypass", Kind::toggle, {}, detail::choicesOf (detail::bypassChoices), false, nullptr,
    { "enabled", "Enabled", 5, "lv2:enabled", "lv2:integer , lv2:connectionOptional" }, { true, 1, true, false },
    {} };

inline constexpr Setting oversampling{ "oversampling", "Oversampling", Kind::list, {}, detail::choicesOf (detail::playbackChoices), true, "Oversampling",
    { "oversampling", "Oversampling", 1, "", detail::enumerationPort }, {},
    {} };

inline constexpr Setting renderOversampling{ "renderOversampling", "When rendering", Kind::list, {}, detail::choicesOf (detail::renderingChoices), true, "RenderOversampling",
    { "render_oversampling", "When rendering", 4, "", detail::enumerationPort }, {},
    { "--oversample", "N", "shape at N times the sample rate",
      "This keeps the harmonics above the Nyquist frequency from folding back as aliasing, through the filters "
      "of the plug-in's \"When rendering\" setting. They pass up to 20 kHz at 44.1 kHz (0.4535 of the sample "
      "rate) within 0.01 dB. Their delay is taken out: the output lines up with the input and has the same "
      "length." } };

inline constexpr Setting filters{ "filters", "Filters", Kind::list, {}, detail::choicesOf (detail::filterChoices), true, "OversamplingFilters",
    { "filters", "Filters", 6, "", detail::enumerationPort }, {},
    { "--filters", nullptr, "the oversampling filters",
      "Linear phase delays every frequency alike, so transients keep their shape; low latency delays by a few "
      "samples, more at high frequencies than at low ones, and the output lines up by the latency the plug-in "
      "reports for it (its delay at 1 kHz)." } };

inline constexpr Setting dcFilter{ "dcFilter", "DC filter", Kind::toggle, {}, detail::choicesOf (detail::dcFilterChoices), true, "DcFilter",
    { "dc_filter", "DC filter", 7, "", detail::settingToggledPort }, {},
    { "--dc-filter", nullptr, "the DC filter",
      "On, a high-pass filter after the curve takes out the offset that the curve's asymmetry adds (below "
      "-90 dBFS within a second) and leaves 20 Hz and up within 0.1 dB." } };
// clang-format on

/** Every setting, in the order the saved state writes them and the panel's menu lists them.
    Continuous settings are the host's parameters in this order (VST 3 numbers them so).
*/
inline constexpr const Setting* all[] = { &drive,   &bypass,  &oversampling, &renderOversampling,
                                          &filters, &dcFilter };

inline constexpr std::size_t count = std::size (all);

/** Where a setting is in all (count for one that is not there). */
constexpr std::size_t indexOf (const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if (all[i] == &setting)
            return i;

    return count;
}

constexpr std::size_t countContinuous() noexcept
{
    std::size_t continuousSettings = 0;

    for (const auto* setting : all)
        continuousSettings += setting->hasChoices() ? 0u : 1u;

    return continuousSettings;
}

/** The continuous settings, in the table's order: the host's parameters, which hosts number
    so (VST 3: Drive is 0).
*/
inline constexpr auto continuous = []
{
    std::array<const Setting*, countContinuous()> list{};
    std::size_t next = 0;

    for (const auto* setting : all)
        if (!setting->hasChoices())
            list[next++] = setting;

    return list;
}();

/** A continuous setting's place in continuous, its host parameter's index (-1 for another). */
constexpr int parameterIndexOf (const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < continuous.size(); ++i)
        if (continuous[i] == &setting)
            return static_cast<int> (i);

    return -1;
}

// ---------------------------------------------------------------------------
// The checks: what would give two settings one identity, or a setting a value it cannot
// have, does not compile.

namespace checks
{
constexpr bool same (const char* a, const char* b) noexcept
{
    if (a == nullptr || b == nullptr)
        return a == b;

    return std::string_view (a) == std::string_view (b);
}

/** No two settings with the same key; settings whose key is nullptr have none. */
template <typename Key>
constexpr bool unique (Key key) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (key (*all[i]) != nullptr && same (key (*all[i]), key (*all[j])))
                return false;

    return true;
}

constexpr bool isNone (std::string_view text) noexcept
{
    return text.empty();
}
constexpr bool isNone (int) noexcept
{
    return false;
}
constexpr bool isNone (float) noexcept
{
    return false;
}

/** No two choices of a setting with the same key; empty texts are none. */
template <typename Key>
constexpr bool uniqueAmongChoices (Key key) noexcept
{
    for (const auto* setting : all)
        for (std::size_t i = 0; i < setting->choices.count; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (!isNone (key (setting->choices[i]))
                    && key (setting->choices[i]) == key (setting->choices[j]))
                    return false;

    return true;
}

template <typename Holds>
constexpr bool everySetting (Holds holds) noexcept
{
    for (const auto* setting : all)
        if (!holds (*setting))
            return false;

    return true;
}

constexpr bool defaultsOnOffer (const Setting& setting) noexcept
{
    if (!setting.hasChoices())
        return setting.choices.count == 0 && setting.range.minimum <= setting.range.defaultValue
               && setting.range.defaultValue <= setting.range.maximum;

    // One byte a choice in the settings' values.
    return setting.choices.count >= 1 && setting.choices.count <= 256
           && (setting.kind != Kind::toggle
               || (setting.choices.count == 2 && setting.choices[0].value == 0
                   && setting.choices[1].value == 1));
}

/** The default is never written; every other choice of a saved setting has its text. */
constexpr bool savedTextsComplete (const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < setting.choices.count; ++i)
        if (setting.choices[i].savedText.empty() != (setting.savedAttribute == nullptr || i == 0))
            return false;

    return true;
}

constexpr bool optionTextsComplete (const Setting& setting) noexcept
{
    for (const auto& choice : setting.choices)
        if (choice.optionText.empty() != (setting.render.name == nullptr))
            return false;

    return true;
}

/** A CLAP parameter with choices spans them from the first value to the last, in steps. */
constexpr bool clapChoicesAscend (const Setting& setting) noexcept
{
    if (!setting.clap.exists)
        return true;

    for (std::size_t i = 1; i < setting.choices.count; ++i)
        if (setting.choices[i].value <= setting.choices[i - 1].value)
            return false;

    return true;
}

constexpr bool lv2OffsetsUnique() noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (all[i]->lv2.symbol != nullptr && all[j]->lv2.symbol != nullptr
                && all[i]->lv2.offset == all[j]->lv2.offset)
                return false;

    return true;
}

constexpr bool clapIdsUnique() noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (all[i]->clap.exists && all[j]->clap.exists && all[i]->clap.id == all[j]->clap.id)
                return false;

    return true;
}
} // namespace checks

// clang-format off
static_assert (checks::unique ([] (const Setting& s) { return s.identifier; }) && checks::everySetting ([] (const Setting& s) { return s.identifier != nullptr; }),
               "every setting needs an identifier of its own");
static_assert (checks::unique ([] (const Setting& s) { return s.name; }), "two settings with one name");
static_assert (checks::unique ([] (const Setting& s) { return s.savedAttribute; }), "two settings saved under one attribute");
static_assert (checks::unique ([] (const Setting& s) { return s.lv2.symbol; }), "two settings with one LV2 port symbol");
static_assert (checks::unique ([] (const Setting& s) { return s.lv2.symbol != nullptr ? s.lv2.name : nullptr; }), "two settings with one LV2 port name");
static_assert (checks::lv2OffsetsUnique(), "two settings' LV2 ports at one offset (torva::lv2 checks them with the host's own)");
static_assert (checks::clapIdsUnique(), "two settings with one CLAP parameter ID");
static_assert (checks::unique ([] (const Setting& s) { return s.render.name; }), "two settings with one torva-render option");
static_assert (checks::everySetting (checks::defaultsOnOffer),
               "a default outside the range, a setting without choices, or a toggle other than off (0) and on (1)");
static_assert (checks::uniqueAmongChoices ([] (const Choice& c) { return c.value; }), "two choices of a setting with one value");
static_assert (checks::uniqueAmongChoices ([] (const Choice& c) { return c.label.view(); }), "two choices of a setting with one label");
static_assert (checks::uniqueAmongChoices ([] (const Choice& c) { return c.portValue; }), "two choices of a setting with one LV2 port value");
static_assert (checks::uniqueAmongChoices ([] (const Choice& c) { return c.savedText.view(); })
                   && checks::everySetting (checks::savedTextsComplete),
               "a saved setting's choices need saved texts of their own, but for the default, which is never written");
static_assert (checks::uniqueAmongChoices ([] (const Choice& c) { return c.optionText.view(); })
                   && checks::everySetting (checks::optionTextsComplete),
               "a torva-render option's choices need option texts of their own");
static_assert (checks::everySetting ([] (const Setting& s) { return !s.inMenu || s.hasChoices(); }),
               "the panel's menu offers choices: a continuous setting cannot be in it");
static_assert (checks::everySetting (checks::clapChoicesAscend), "a CLAP parameter's choices must ascend");
// clang-format on
} // namespace torva::settings
