#pragma once

#include "Formats/ChannelVariants.h"
#include "Settings/SettingsTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

/** Torva's LV2 plug-ins as hosts address them: their URIs, names, the state property and
    the port indices. Plain C++, so that the plug-in, its UI, the description's writer, the
    tests and the benchmarks share it. The settings' control ports come from the table of
    settings (torva::settings); the ports that are the host's own (latency, free-wheeling)
    are here.

    Hosts store the URIs, the state property and the port symbols in their sessions, and
    connect ports by index: never change them. New ports go after the last one.
*/
namespace torva::lv2
{
inline constexpr const char* stereoUri = productPage;
inline constexpr const char* monoUri = "https://veskaudio.com/plugins/torva#mono";
inline constexpr const char* uiUri = "https://veskaudio.com/plugins/torva:UI";

/** The settings envelope, as JUCE's base-64 text (atom:String), under the key that the
    plug-in's first LV2 version used: sessions saved by either version open in the other.
*/
inline constexpr const char* stateKey = "https://veskaudio.com/plugins/torva:StateString";

/** The latency the plug-in reports, an output port. */
inline constexpr settings::Lv2Port latencyPort{
    "latency",
    "Latency",
    2,
    "lv2:latency",
    "lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprops:notOnGUI"
};

/** The host's free-wheeling flag: the processor's offline flag. Off until the host says. */
inline constexpr settings::Lv2Port freeWheelingPort{
    "freeWheeling",
    "Free-wheeling",
    3,
    "lv2:freeWheeling",
    "lv2:toggled , lv2:connectionOptional , pprops:notOnGUI"
};
inline constexpr float freeWheelingDefault = 0.0f;

/** Every control port: the settings' (from the table) and the host's own. */
inline constexpr auto controlPorts = []
{
    std::array<const settings::Lv2Port*, settings::count + 2> ports{};
    std::size_t next = 0;

    for (const auto* setting : settings::all)
        if (setting->lv2.symbol != nullptr)
            ports[next++] = &setting->lv2;

    ports[next++] = &latencyPort;
    ports[next++] = &freeWheelingPort;
    return std::pair (ports, next);
}();

namespace checks
{
/** Each control port at an offset of its own, from 0 on without a gap, under a symbol of its own. */
constexpr bool controlPortsContiguous() noexcept
{
    const auto& ports = controlPorts.first;
    const auto count = controlPorts.second;

    for (std::uint32_t offset = 0; offset < count; ++offset)
    {
        std::size_t found = 0;

        for (std::size_t i = 0; i < count; ++i)
            found += ports[i]->offset == offset ? 1u : 0u;

        if (found != 1)
            return false;
    }

    return true;
}

constexpr bool controlPortSymbolsUnique() noexcept
{
    const auto& ports = controlPorts.first;
    const auto count = controlPorts.second;

    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (settings::checks::same (ports[i]->symbol, ports[j]->symbol))
                return false;

    return true;
}
} // namespace checks

static_assert (checks::controlPortsContiguous(),
               "two LV2 control ports at one offset, or a gap between them: each port takes the next offset");
static_assert (checks::controlPortSymbolsUnique(), "two LV2 control ports with one symbol");

/** One of the two plug-ins: audio inputs first, then audio outputs, then the control ports,
    each at its offset after the audio ports (the settings' from the table, the host's
    above): Drive, the oversampling factor, the latency, free-wheeling, the factor for
    offline renders, the host's bypass switch ("enabled"), the filters and the DC filter.

    The stereo plug-in's audio, Drive, latency and free-wheeling ports keep the indices and
    symbols of the plug-in's first LV2 version. Hosts that restore such a session by index
    (Ardour) then find 0 for free-wheeling and, where that version had its "enabled" port,
    1 for the rendering factor, which is why that port's 1 means "same as playback".
*/
struct PortLayout
{
    /** The group of the audio ports on one side, as hosts show it. */
    struct Group
    {
        const char* uri;
        const char* symbol;
    };

    const char* uri;
    std::uint32_t numChannels;

    /** Its name and description as hosts list it. */
    const ChannelVariant& variant;

    Group input, output;

    constexpr std::uint32_t audioInput (std::uint32_t channel) const noexcept { return channel; }
    constexpr std::uint32_t audioOutput (std::uint32_t channel) const noexcept
    {
        return numChannels + channel;
    }

    /** The index of a control port. */
    constexpr std::uint32_t port (const settings::Lv2Port& control) const noexcept
    {
        return 2 * numChannels + control.offset;
    }

    /** The index of a setting's port. */
    constexpr std::uint32_t port (const settings::Setting& setting) const noexcept
    {
        return port (setting.lv2);
    }

    constexpr std::uint32_t latency() const noexcept { return port (latencyPort); }
    constexpr std::uint32_t freeWheeling() const noexcept { return port (freeWheelingPort); }

    constexpr std::uint32_t numPorts() const noexcept
    {
        return 2 * numChannels + static_cast<std::uint32_t> (controlPorts.second);
    }
};

/** Ports 0 and 1 in, 2 and 3 out; 4 Drive, 5 oversampling, 6 latency, 7 free-wheeling,
    8 oversampling when rendering, 9 enabled, 10 filters, 11 DC filter.
*/
inline constexpr PortLayout stereo{ stereoUri,
                                    stereoVariant.numChannels,
                                    stereoVariant,
                                    { "https://veskaudio.com/plugins/torva:input_group_1", "input_group_1" },
                                    { "https://veskaudio.com/plugins/torva:output_group_1",
                                      "output_group_1" } };

/** Port 0 in, 1 out, 2 Drive, 3 oversampling, 4 latency, 5 free-wheeling, 6 oversampling
    when rendering, 7 enabled, 8 filters, 9 DC filter.
*/
inline constexpr PortLayout mono{ monoUri,
                                  monoVariant.numChannels,
                                  monoVariant,
                                  { "https://veskaudio.com/plugins/torva#mono_input", "input" },
                                  { "https://veskaudio.com/plugins/torva#mono_output", "output" } };

/** The choice a setting's port value names. Within the port's range, the nearest choice,
    the midpoint between two neighbours going to the higher: hosts that show an enumeration
    as a slider or a stepped control spread its steps evenly over the range and send the
    values in between. Outside the range, the choice on the value rounded to a whole number,
    and the default for anything else (what is not a modest finite number included). A
    toggle's port is on above 0, as for an lv2:toggled port or lv2:enabled; a value that is
    not a number is the default.
*/
inline const settings::Choice& choiceFromPort (const settings::Setting& setting, float value) noexcept
{
    const auto& choices = setting.choices;

    if (setting.kind == settings::Kind::toggle)
    {
        if (std::isnan (value))
            return choices.byDefault();

        const bool on = value > 0.0f;

        for (const auto& choice : choices)
            if ((choice.portValue > 0.0f) == on)
                return choice;

        return choices.byDefault();
    }

    if (!std::isfinite (value) || std::abs (value) >= 1.0e6f)
        return choices.byDefault();

    const auto* lowest = &choices.byDefault();
    const auto* highest = lowest;

    for (const auto& choice : choices)
    {
        lowest = choice.portValue < lowest->portValue ? &choice : lowest;
        highest = choice.portValue > highest->portValue ? &choice : highest;
    }

    if (value >= lowest->portValue && value <= highest->portValue)
    {
        const auto* nearest = lowest;

        for (const auto& choice : choices)
        {
            const float distance = std::abs (choice.portValue - value);
            const float nearestDistance = std::abs (nearest->portValue - value);

            if (distance < nearestDistance
                || (distance == nearestDistance && choice.portValue > nearest->portValue))
                nearest = &choice;
        }

        return *nearest;
    }

    const auto rounded = static_cast<float> (std::lround (value));

    for (const auto& choice : choices)
        if (choice.portValue == rounded)
            return choice;

    return choices.byDefault();
}

/** A setting's port value for the choice of this value (the default's for one not on offer). */
inline float portValueOf (const settings::Setting& setting, int value) noexcept
{
    const auto* choice = setting.choices.withValue (value);
    return (choice != nullptr ? *choice : setting.choices.byDefault()).portValue;
}

/** What a setting's port holds before the host writes it: the setting's default. */
constexpr float defaultPortValueOf (const settings::Setting& setting) noexcept
{
    return setting.hasChoices() ? setting.choices.byDefault().portValue : setting.range.defaultValue;
}

/** The layout of the plug-in with this URI, or nullptr for any other. */
inline const PortLayout* layoutForUri (const char* uri) noexcept
{
    if (uri == nullptr)
        return nullptr;

    for (const auto* layout : { &stereo, &mono })
        if (std::strcmp (uri, layout->uri) == 0)
            return layout;

    return nullptr;
}
} // namespace torva::lv2
