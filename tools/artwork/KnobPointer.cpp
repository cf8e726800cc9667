#include "KnobPointer.h"

#include "StraightAlpha.h"

namespace torva::artwork
{
juce::Image KnobPointer::paint()
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // Enamel shaded across the line as if lit from the right: warm in the shadow,
    // nearly white on the lit side.
    const juce::Colour shades[] = { juce::Colour (207, 207, 195),
                                    juce::Colour (220, 220, 211),
                                    juce::Colour (233, 233, 227),
                                    juce::Colour (246, 246, 244) };
    const auto edge = juce::Colour (0, 0, 0).withAlpha (static_cast<juce::uint8> (87));

    for (int y = firstRow - 1; y <= lastRow + 1; ++y)
    {
        // The end rows are half covered, so the ends sit between pixels when turned.
        const bool endRow = y < firstRow || y > lastRow;
        const float cover = endRow ? 0.5f : 1.0f;

        setStraightPixel (pixels, firstColumn - 1, y, edge.withMultipliedAlpha (cover));
        setStraightPixel (pixels, lastColumn + 1, y, edge.withMultipliedAlpha (cover));

        for (int x = firstColumn; x <= lastColumn; ++x)
            setStraightPixel (pixels, x, y, shades[x - firstColumn].withMultipliedAlpha (cover));
    }

    return image;
}
} // namespace torva::artwork
