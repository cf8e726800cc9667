#pragma once

#include "Components/TorvaUI.h"

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** The face plate: brushed metal split by a lit seam, the knob's shadow, four screws, the
    title and the maker's logo. Opaque in every pixel.

    Positions are in the units of the size by size bitmap (the panel's); paint (scale) paints
    the same plate into a bitmap scale times as many pixels across.
*/
class PanelBackground final
{
public:
    static constexpr int size = TorvaUI::logicalSize;

    static juce::Image paint (int scale);
};
} // namespace torva::artwork
