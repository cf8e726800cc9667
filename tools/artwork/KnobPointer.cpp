#include "KnobPointer.h"

#include "StraightAlpha.h"

#include <cmath>

namespace torva::artwork
{
juce::Image KnobPointer::paint (int scale)
{
    const int pixels = size * scale;
    const auto s = static_cast<float> (scale);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    // Enamel shaded across the line as if lit from the right: warm in the shadow,
    // nearly white on the lit side. One shade a column at 1x, blended in between above.
    const juce::Colour shades[] = { juce::Colour (207, 207, 195),
                                    juce::Colour (220, 220, 211),
                                    juce::Colour (233, 233, 227),
                                    juce::Colour (246, 246, 244) };
    const auto shadeAt = [&shades] (float column)
    {
        const float t = juce::jlimit (0.0f, 3.0f, column - static_cast<float> (firstColumn));
        const auto below = static_cast<int> (std::floor (t));
        const auto above = std::min (3, below + 1);
        return shades[below].interpolatedWith (shades[above], t - static_cast<float> (below));
    };
    const auto edge = juce::Colour (0, 0, 0).withAlpha (static_cast<juce::uint8> (87));

    // The line's ends lie halfway into rows 33 and 70, so they sit between pixels when turned.
    const float top = (static_cast<float> (firstRow) - 0.5f) * s;
    const float bottom = (static_cast<float> (lastRow) + 1.5f) * s;

    for (int y = static_cast<int> (std::floor (top)); static_cast<float> (y) < bottom; ++y)
    {
        const auto fy = static_cast<float> (y);
        const float cover = std::fmin (fy + 1.0f, bottom) - std::fmax (fy, top);

        for (int x = (firstColumn - 1) * scale; x < (lastColumn + 2) * scale; ++x)
        {
            const int column = x / scale;
            const bool isEdge = column < firstColumn || column > lastColumn;

            // The pixel centre as a column of the 1x grid: x itself at 1x.
            const float at = (static_cast<float> (x) + 0.5f) / s - 0.5f;
            setStraightPixel (bitmap, x, y, (isEdge ? edge : shadeAt (at)).withMultipliedAlpha (cover));
        }
    }

    return image;
}
} // namespace torva::artwork
