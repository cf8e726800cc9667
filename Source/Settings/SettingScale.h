#pragma once

#include "Settings/Setting.h"

/** A continuous setting's range as JUCE's formats see it: VST 3, VST 2 and JUCE's own
    parameters hold a value from 0 to 1, which spans the setting's range in a straight line.
    Plain C++, constexpr.

    A range of 0 to 1 is the hosts' own (Drive's): values pass unchanged either way, -0,
    values beyond the range and NaN included, as hosts have always stored Drive.
*/
namespace torva::settings
{
constexpr bool isHostScale (const Range& range) noexcept
{
    return range.minimum == 0.0f && range.maximum == 1.0f;
}

/** The host's 0 to 1 for a value in the range's unit: the minimum is exactly 0, the maximum
    exactly 1; values outside the range go beyond them, unclamped.
*/
constexpr float normalisedFrom (const Range& range, float value) noexcept
{
    if (isHostScale (range))
        return value;

    return (value - range.minimum) / (range.maximum - range.minimum);
}

/** The value in the range's unit for the host's 0 to 1: 0 is exactly the minimum, 1 exactly
    the maximum; values outside 0 to 1 go beyond them, unclamped.
*/
constexpr float valueFromNormalised (const Range& range, float normalised) noexcept
{
    if (isHostScale (range))
        return normalised;

    return (1.0f - normalised) * range.minimum + normalised * range.maximum;
}
} // namespace torva::settings
