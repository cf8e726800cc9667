#pragma once

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** The 200 by 200 knob body, in greys only: a spun-metal disc of radius 70 about
    (100, 100) with a dark rim, eleven tick marks every 27 degrees from -135 to +135,
    and a soft shadow that is denser below. Transparent corners.

    Positions are in the units of the 200 by 200 bitmap; paint (scale) paints the same
    knob into a bitmap scale times as many pixels across.
*/
class KnobBody final
{
public:
    static constexpr int size = 200;
    static constexpr float discRadius = 70.0f;
    static constexpr float tickInnerRadius = 71.0f;
    static constexpr float tickOuterRadius = 82.5f;
    static constexpr int numTicks = 11;
    static constexpr float firstTickDegrees = -135.0f;
    static constexpr float tickStepDegrees = 27.0f;

    static juce::Image paint (int scale);
};
} // namespace torva::artwork
