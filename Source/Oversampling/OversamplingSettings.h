#pragma once

#include <array>
#include <iterator>
#include <string_view>

/** The two oversampling choices: one for playing in real time, one for the host's
    offline renders. They are settings, not host parameters: hosts cannot automate them,
    and they travel in the saved state only when they differ from their defaults.
*/
struct OversamplingSettings
{
    /** Playback factor of a plug-in that does not oversample. */
    static constexpr int off = 1;

    /** Rendering factor that follows the playback factor. */
    static constexpr int sameAsPlayback = 0;

    /** The factors on offer, lowest first. */
    static constexpr int factors[] = { 2, 4, 8, 16 };
    static constexpr int largestFactor = 16;

    /** Saved-state attributes, written after Drive when not default. Other tools write
        these names and the values 2, 4, 8 and 16: never change them.
    */
    static constexpr const char* playbackAttribute = "Oversampling";
    static constexpr const char* renderingAttribute = "RenderOversampling";

    /** off, or one of factors. */
    int playback = off;

    /** sameAsPlayback, or one of factors. */
    int rendering = sameAsPlayback;

    /** The factor to run: the rendering one while the host renders offline, unless it
        follows the playback one.
    */
    constexpr int factorFor (bool renderingOffline) const noexcept
    {
        return renderingOffline && rendering != sameAsPlayback ? rendering : playback;
    }

    /** One setting for each way to play: Off, then each factor. Tests that go through
        them all cover whatever the settings come to offer.
    */
    static constexpr std::array<OversamplingSettings, 1 + std::size (factors)> everyPlaybackChoice() noexcept
    {
        std::array<OversamplingSettings, 1 + std::size (factors)> choices{};

        for (size_t index = 0; index < std::size (factors); ++index)
            choices[index + 1].playback = factors[index];

        return choices;
    }

    /** These settings with anything that is not on offer put back to its default. */
    OversamplingSettings validated() const noexcept;

    static bool isFactor (int value) noexcept;

    /** The factor that exactly "2", "4", "8" or "16" names; 0 for any other text. */
    static int parseFactor (std::string_view text) noexcept;

    constexpr bool operator== (const OversamplingSettings& other) const noexcept
    {
        return playback == other.playback && rendering == other.rendering;
    }

    constexpr bool operator!= (const OversamplingSettings& other) const noexcept { return !(*this == other); }
};
