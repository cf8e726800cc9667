#pragma once

#include "Oversampling/OversamplingFilters.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

/** Torva's LV2 plug-ins as hosts address them: their URIs, the state property and the
    port indices. Plain C++, so that the plug-in, its UI, the tests and the benchmarks
    share it; the bundle's torva.ttl describes the same ports.

    Hosts store the URIs, the state property and the port symbols in their sessions, and
    connect ports by index: never change them. New ports go after the last one.
*/
namespace torva::lv2
{
inline constexpr const char* stereoUri = "https://veskaudio.com/plugins/torva";
inline constexpr const char* monoUri = "https://veskaudio.com/plugins/torva#mono";
inline constexpr const char* uiUri = "https://veskaudio.com/plugins/torva:UI";

/** The settings envelope, as JUCE's base-64 text (atom:String), under the key that
    Torva 1.1.0's LV2 used: sessions saved by either version open in the other.
*/
inline constexpr const char* stateKey = "https://veskaudio.com/plugins/torva:StateString";

/** Audio inputs first, then audio outputs, then Drive, the oversampling factor, the latency
    the plug-in reports, the host's free-wheeling flag, the factor for offline renders, the
    host's bypass switch and the oversampling filters.

    The stereo plug-in's latency and free-wheeling ports keep the indices and symbols that
    Torva 1.1.0's LV2 gave them. Hosts that restore a 1.1.0 session by index (Ardour) then
    find 0 for free-wheeling and, where 1.1.0 had its "enabled" port, 1 for the rendering
    factor, which is why that port's 1 means "same as playback".
*/
struct PortLayout
{
    const char* uri;
    std::uint32_t numChannels;

    constexpr std::uint32_t audioInput (std::uint32_t channel) const noexcept { return channel; }
    constexpr std::uint32_t audioOutput (std::uint32_t channel) const noexcept
    {
        return numChannels + channel;
    }
    constexpr std::uint32_t drive() const noexcept { return 2 * numChannels; }

    /** OversamplingSettings::playback: 1 (off) or a playback factor. */
    constexpr std::uint32_t oversampling() const noexcept { return drive() + 1; }

    constexpr std::uint32_t latency() const noexcept { return drive() + 2; }
    constexpr std::uint32_t freeWheeling() const noexcept { return drive() + 3; }

    /** OversamplingSettings::rendering as renderPortValue() writes it. */
    constexpr std::uint32_t renderOversampling() const noexcept { return drive() + 4; }

    /** lv2:enabled, the host's bypass switch: above 0 processing (the default), 0 or
        below bypassed.
    */
    constexpr std::uint32_t enabled() const noexcept { return drive() + 5; }

    /** OversamplingSettings::filters as filtersPortValue() writes it. */
    constexpr std::uint32_t filters() const noexcept { return drive() + 6; }

    constexpr std::uint32_t numPorts() const noexcept { return drive() + 7; }
};

/** Ports 0 and 1 in, 2 and 3 out, as Torva 1.1.0's LV2 had them; 4 Drive, 5 oversampling,
    6 latency and 7 free-wheeling as in 1.1.0, 8 oversampling when rendering, 9 enabled,
    10 filters.
*/
inline constexpr PortLayout stereo{ stereoUri, 2 };

/** Port 0 in, 1 out, 2 Drive, 3 oversampling, 4 latency, 5 free-wheeling, 6 oversampling
    when rendering, 7 enabled, 8 filters.
*/
inline constexpr PortLayout mono{ monoUri, 1 };

/** A whole-number setting from its port's value: hosts write floats, and may write
    anything; what is not a modest finite number gives -1, which no setting offers.
*/
inline int settingFromPort (float value) noexcept
{
    return std::isfinite (value) && std::abs (value) < 1.0e6f ? static_cast<int> (std::lround (value)) : -1;
}

/** The rendering port's value for "same as playback" (OversamplingSettings::sameAsPlayback);
    the factors are themselves.
*/
inline constexpr float renderSameAsPlayback = 1.0f;

constexpr float renderPortValue (int rendering) noexcept
{
    return rendering == 0 ? renderSameAsPlayback : static_cast<float> (rendering);
}

/** The rendering setting for a port value already rounded to a whole number: 0 and 1
    both mean "same as playback".
*/
constexpr int renderingFromPort (int value) noexcept
{
    return value == 1 ? 0 : value;
}

/** The filters port's value for each family: 0 linear phase (the default), 1 low latency. */
constexpr float filtersPortValue (OversamplingFilters filters) noexcept
{
    return filters == OversamplingFilters::lowLatency ? 1.0f : 0.0f;
}

/** The family for a port value already rounded to a whole number: 1 is low latency,
    anything else the default.
*/
constexpr OversamplingFilters filtersFromPort (int value) noexcept
{
    return value == 1 ? OversamplingFilters::lowLatency : OversamplingFilters::linearPhase;
}

/** Whether the enabled port's value asks for processing: above 0, as for any lv2:toggled
    port; a value that is not a number counts as the default, processing.
*/
inline bool processingFromPort (float value) noexcept
{
    return !(value <= 0.0f);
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
