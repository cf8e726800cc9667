#pragma once

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** The 300 by 300 face plate: brushed metal split by a lit seam, the knob's shadow,
    four screws, the title and the maker's logo. Opaque in every pixel.

    Positions are in the units of the 300 by 300 bitmap; paint (scale) paints the same
    plate into a bitmap scale times as many pixels across.
*/
class PanelBackground final
{
public:
    static constexpr int size = 300;

    static juce::Image paint (int scale);
};
} // namespace torva::artwork
