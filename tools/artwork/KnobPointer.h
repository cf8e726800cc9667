#pragma once

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** The 200 by 200 pointer: a 4 pixel off-white line pointing straight up from the
    centre (columns 98 to 101, rows 34 to 69), with dark one-pixel edges. The knob turns
    the bitmap about its centre.

    Positions are in the units of the 200 by 200 bitmap; paint (scale) paints the same
    line into a bitmap scale times as many pixels across.
*/
class KnobPointer final
{
public:
    static constexpr int size = 200;
    static constexpr int firstColumn = 98;
    static constexpr int lastColumn = 101;
    static constexpr int firstRow = 34;
    static constexpr int lastRow = 69;

    static juce::Image paint (int scale);
};
} // namespace torva::artwork
