#pragma once

#include "Components/TorvaUI.h"

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** The red glow along the seam: one saturated red whose alpha carries the shape,
    brightest on the seam's lit rows 149 and 150 and in two hot spots over the lit
    lines. The panel draws it at an opacity equal to Drive.

    Positions are in the units of the size by size bitmap (the panel's); paint (scale) paints
    the same band into a bitmap scale times as many pixels across.
*/
class PanelGlow final
{
public:
    static constexpr int size = TorvaUI::logicalSize;

    static juce::Image paint (int scale);
};
} // namespace torva::artwork
