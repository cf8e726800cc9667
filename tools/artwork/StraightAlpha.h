#pragma once

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** Writes a pixel whose straight (unpremultiplied) colour survives the PNG file.

    JUCE keeps images premultiplied and its PNG writer unpremultiplies each channel as
    c * 255 / alpha, rounding down, while Image::setPixelAt premultiplies with its own
    rounding: a round trip can lose a level or two. This picks, channel by channel, the
    premultiplied value that the writer turns back into exactly the wanted level, where
    8 bits allow one.
*/
inline void setStraightPixel (juce::Image::BitmapData& pixels, int x, int y, juce::Colour colour) noexcept
{
    const int alpha = colour.getAlpha();

    const auto premultiplied = [alpha] (int level) -> juce::uint8
    {
        if (alpha == 0)
            return 0;

        const auto unpremultiplied = [alpha] (int p) { return std::min (255, p * 255 / alpha); };
        int best = 0;

        for (int p = 0; p <= alpha; ++p)
            if (std::abs (unpremultiplied (p) - level) < std::abs (unpremultiplied (best) - level))
                best = p;

        return static_cast<juce::uint8> (best);
    };

    auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
    pixel->setARGB (static_cast<juce::uint8> (alpha),
                    premultiplied (colour.getRed()),
                    premultiplied (colour.getGreen()),
                    premultiplied (colour.getBlue()));
}
} // namespace torva::artwork
