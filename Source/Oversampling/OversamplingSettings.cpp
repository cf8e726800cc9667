#include "Oversampling/OversamplingSettings.h"

#include <string>

OversamplingSettings OversamplingSettings::validated() const noexcept
{
    OversamplingSettings result;
    result.playback = isFactor (playback) ? playback : off;
    result.rendering = isFactor (rendering) ? rendering : sameAsPlayback;
    return result;
}

bool OversamplingSettings::isFactor (int value) noexcept
{
    for (const int factor : factors)
        if (value == factor)
            return true;

    return false;
}

int OversamplingSettings::parseFactor (std::string_view text) noexcept
{
    // Exactly as written: no sign, spaces, leading zeros or fractions.
    for (const int factor : factors)
        if (text == std::to_string (factor))
            return factor;

    return 0;
}
