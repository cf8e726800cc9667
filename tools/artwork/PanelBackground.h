#pragma once

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** The 300 by 300 face plate: brushed metal split by a lit seam, the knob's shadow,
    four screws, the title and the maker's logo. Opaque in every pixel.
*/
class PanelBackground final
{
public:
    static constexpr int size = 300;

    static juce::Image paint();
};
} // namespace torva::artwork
