#pragma once

#include "Oversampling/OversampledShaper.h"
#include "Oversampling/OversamplingFilters.h"
#include "Settings/SettingsTable.h"

#include <array>
#include <cstdint>
#include <iterator>

/** The values of the oversampling choices (torva::settings::lists): a factor for playing in
    real time, one for the host's offline renders, and the family of filters both use. They
    are settings, not host parameters: hosts cannot automate them, and they travel in the
    saved state only when they differ from their defaults.
*/
struct OversamplingSettings
{
    /** Playback factor of a plug-in that does not oversample. */
    static constexpr int off = torva::settings::oversampling.choices.byDefault().value;

    /** Rendering factor that follows the playback factor. */
    static constexpr int sameAsPlayback = torva::settings::renderOversampling.choices.byDefault().value;

    /** Every factor on offer, lowest first: the engine's own list. Renders may take any. */
    static constexpr auto& factors = torva::OversampledShaper::factors;

    /** off, or a factor of the oversampling choices. */
    int playback = off;

    /** sameAsPlayback, or one of factors. */
    int rendering = sameAsPlayback;

    torva::OversamplingFilters filters =
        static_cast<torva::OversamplingFilters> (torva::settings::filters.choices.byDefault().value);

    /** The factor to run: the rendering one while the host renders offline, unless it
        follows the playback one.
    */
    constexpr int factorFor (bool renderingOffline) const noexcept
    {
        return renderingOffline && rendering != sameAsPlayback ? rendering : playback;
    }

    /** The value of one of torva::settings::lists (0 for any other setting). */
    constexpr int valueOf (const torva::settings::Setting& setting) const noexcept
    {
        if (&setting == &torva::settings::oversampling)
            return playback;

        if (&setting == &torva::settings::renderOversampling)
            return rendering;

        if (&setting == &torva::settings::filters)
            return static_cast<int> (filters);

        return 0;
    }

    /** Sets one of torva::settings::lists, as it is given (validated() puts what is not on
        offer back to its default); any other setting is ignored.
    */
    constexpr void setValue (const torva::settings::Setting& setting, int value) noexcept
    {
        if (&setting == &torva::settings::oversampling)
            playback = value;
        else if (&setting == &torva::settings::renderOversampling)
            rendering = value;
        else if (&setting == &torva::settings::filters)
            filters = static_cast<torva::OversamplingFilters> (value);
    }

    /** These settings with anything that is not on offer put back to its default. */
    constexpr OversamplingSettings validated() const noexcept { return unpacked (packed()); }

    /** All three in one word, a byte each for the index of its choice (what is not on
        offer as the default), so that the processor keeps them in one atomic and the audio
        thread reads them together.
    */
    constexpr std::uint32_t packed() const noexcept
    {
        std::uint32_t word = 0;
        std::uint32_t shift = 0;

        for (const auto* setting : torva::settings::lists)
        {
            const auto* choice = setting->choices.withValue (valueOf (*setting));
            const auto index =
                choice != nullptr ? static_cast<std::uint32_t> (choice - setting->choices.begin()) : 0u;
            word |= index << shift;
            shift += 8;
        }

        return word;
    }

    static constexpr OversamplingSettings unpacked (std::uint32_t word) noexcept
    {
        OversamplingSettings settings;
        std::uint32_t shift = 0;

        for (const auto* setting : torva::settings::lists)
        {
            const auto index = (word >> shift) & 0xffu;
            const auto& choices = setting->choices;
            settings.setValue (*setting,
                               (index < choices.count ? choices[index] : choices.byDefault()).value);
            shift += 8;
        }

        return settings;
    }

    /** One setting for each way to play: Off, then each playback factor with each family
        of filters. Tests that go through them all cover whatever the settings come to offer.
    */
    static constexpr auto everyPlaybackChoice() noexcept
    {
        constexpr auto& playbackChoices = torva::settings::oversampling.choices;
        constexpr auto& filterChoices = torva::settings::filters.choices;

        std::array<OversamplingSettings, 1 + (playbackChoices.count - 1) * filterChoices.count> choices{};
        std::size_t next = 1;

        for (const auto& family : filterChoices)
            for (const auto& factor : playbackChoices)
                if (factor.value != off)
                {
                    choices[next].playback = factor.value;
                    choices[next].filters = static_cast<torva::OversamplingFilters> (family.value);
                    ++next;
                }

        return choices;
    }

    /** One of factors: a rendering choice. */
    static constexpr bool isFactor (int value) noexcept
    {
        return value != sameAsPlayback
               && torva::settings::renderOversampling.choices.withValue (value) != nullptr;
    }

    /** A playback choice other than off. */
    static constexpr bool isPlaybackFactor (int value) noexcept
    {
        return value != off && torva::settings::oversampling.choices.withValue (value) != nullptr;
    }

    constexpr bool operator== (const OversamplingSettings& other) const noexcept
    {
        return playback == other.playback && rendering == other.rendering && filters == other.filters;
    }

    constexpr bool operator!= (const OversamplingSettings& other) const noexcept { return !(*this == other); }
};

static_assert (std::size (torva::settings::lists) <= 4, "one byte each in OversamplingSettings::packed()");
