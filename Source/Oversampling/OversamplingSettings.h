#pragma once

#include "Oversampling/OversampledShaper.h"
#include "Oversampling/OversamplingFilters.h"

#include <array>
#include <iterator>
#include <string_view>

/** The oversampling choices: a factor for playing in real time, one for the host's offline
    renders, and the family of filters both use. They are settings, not host parameters:
    hosts cannot automate them, and they travel in the saved state only when they differ
    from their defaults.
*/
struct OversamplingSettings
{
    /** Playback factor of a plug-in that does not oversample. */
    static constexpr int off = 1;

    /** Rendering factor that follows the playback factor. */
    static constexpr int sameAsPlayback = 0;

    /** Every factor on offer, lowest first: the engine's own list. Renders may take any. */
    static constexpr auto& factors = torva::OversampledShaper::factors;

    /** Playing in real time stops at this factor: the next one costs twice as much for
        aliasing that is already far below anything audible, which a render can afford and a
        live session should not pay.
    */
    static constexpr int largestPlaybackFactor = 16;

    /** Saved-state attributes, written after Drive in this order, each only when not
        default. Other tools write these names and values: never change them.
    */
    static constexpr const char* playbackAttribute = "Oversampling";
    static constexpr const char* renderingAttribute = "RenderOversampling";
    static constexpr const char* filtersAttribute = "OversamplingFilters";

    /** filtersAttribute's value for low latency; linear phase, the default, is never written. */
    static constexpr const char* lowLatencyValue = "low-latency";

    /** off, or one of factors up to largestPlaybackFactor. */
    int playback = off;

    /** sameAsPlayback, or one of factors. */
    int rendering = sameAsPlayback;

    torva::OversamplingFilters filters = torva::OversamplingFilters::linearPhase;

    /** The factor to run: the rendering one while the host renders offline, unless it
        follows the playback one.
    */
    constexpr int factorFor (bool renderingOffline) const noexcept
    {
        return renderingOffline && rendering != sameAsPlayback ? rendering : playback;
    }

    /** One setting for each way to play: Off, then each playback factor with each family
        of filters. Tests that go through them all cover whatever the settings come to offer.
    */
    static constexpr auto everyPlaybackChoice() noexcept
    {
        constexpr auto playbackFactors = []
        {
            size_t count = 0;

            for (const int factor : factors)
                count += factor <= largestPlaybackFactor ? 1 : 0;

            return count;
        }();

        std::array<OversamplingSettings, 1 + playbackFactors * std::size (torva::everyOversamplingFilters)>
            choices{};
        size_t next = 1;

        for (const auto family : torva::everyOversamplingFilters)
            for (const int factor : factors)
                if (factor <= largestPlaybackFactor)
                {
                    choices[next].playback = factor;
                    choices[next].filters = family;
                    ++next;
                }

        return choices;
    }

    /** These settings with anything that is not on offer put back to its default. */
    OversamplingSettings validated() const noexcept;

    /** One of factors: a rendering choice. */
    static bool isFactor (int value) noexcept;

    /** One of factors up to largestPlaybackFactor: a playback choice. */
    static bool isPlaybackFactor (int value) noexcept;

    /** The factor that exactly "2", "4", "8", "16" or "32" names; 0 for any other text. */
    static int parseFactor (std::string_view text) noexcept;

    /** Low latency for exactly lowLatencyValue, linear phase for any other text. */
    static torva::OversamplingFilters parseFilters (std::string_view text) noexcept;

    constexpr bool operator== (const OversamplingSettings& other) const noexcept
    {
        return playback == other.playback && rendering == other.rendering && filters == other.filters;
    }

    constexpr bool operator!= (const OversamplingSettings& other) const noexcept { return !(*this == other); }
};
