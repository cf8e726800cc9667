#pragma once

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

/** Audio inputs first, then audio outputs, then Drive. */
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
    constexpr std::uint32_t numPorts() const noexcept { return drive() + 1; }
};

/** Ports 0 and 1 in, 2 and 3 out, as Torva 1.1.0's LV2 had them; 4 Drive. */
inline constexpr PortLayout stereo{ stereoUri, 2 };

/** Port 0 in, 1 out, 2 Drive. */
inline constexpr PortLayout mono{ monoUri, 1 };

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
