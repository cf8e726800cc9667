/*
 * Checks oversampling settings against the choices on offer and reads factors and filter families
 * from text, falling back to defaults for anything not recognised.
 */
#include "Oversampling/OversamplingSettings.h"

#include <string>

OversamplingSettings OversamplingSettings::validated() const noexcept
{
    OversamplingSettings result;
    // Playback keeps only a factor offered for playback, else off. Rendering keeps only one of
    // factors, else sameAsPlayback. Filters other than low latency become linear phase.
    result.playback = isPlaybackFactor (playback) ? playback : off;
    result.rendering = isFactor (rendering) ? rendering : sameAsPlayback;
    result.filters =
        filters == torva::OversamplingFilters::lowLatency ? filters : torva::OversamplingFilters::linearPhase;
    return result;
}

bool OversamplingSettings::isFactor (int value) noexcept
{
    for (const int factor : factors)
        if (value == factor)
            return true;

    return false;
}

bool OversamplingSettings::isPlaybackFactor (int value) noexcept
{
    return isFactor (value) && value <= largestPlaybackFactor;
}

int OversamplingSettings::parseFactor (std::string_view text) noexcept
{
    // Exactly as written: no sign, spaces, leading zeros or fractions.
    for (const int factor : factors)
        if (text == std::to_string (factor))
            return factor;

    // Returns 0 when the text is none of the factors, as for "02" or "3".
    return 0;
}

torva::OversamplingFilters OversamplingSettings::parseFilters (std::string_view text) noexcept
{
    // Any text other than lowLatencyValue, an empty one included, gives linear phase.
    return text == lowLatencyValue ? torva::OversamplingFilters::lowLatency
                                   : torva::OversamplingFilters::linearPhase;
}
