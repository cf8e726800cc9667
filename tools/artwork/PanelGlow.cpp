#include "PanelGlow.h"

#include "Noise.h"
#include "StraightAlpha.h"

#include <cmath>
#include <cstdlib>

namespace torva::artwork
{
namespace
{
constexpr int centreColumn = 150;
constexpr int plateauHalfWidth = 4; // fully opaque in columns 146 to 154
constexpr float edgeAlpha = 67.0f;
constexpr float hotSpotAlpha = 237.0f;

/** 1 at the plateau's edge, 0 at the image's edge: it leaves the plateau with a
    gentle slope and falls fastest halfway out, so the glow stays strong where it
    shows beside the knob. Columns are those of the 300 pixel grid, in between too.
*/
float horizontalFall (float column) noexcept
{
    const float distance =
        std::abs (column - static_cast<float> (centreColumn)) - static_cast<float> (plateauHalfWidth);

    if (distance <= 0.0f)
        return 1.0f;

    const auto shape = [] (float u) { return std::exp (-0.6f * u - 1.6f * u * u); };
    const float u = distance / static_cast<float> (centreColumn - plateauHalfWidth);
    return (shape (u) - shape (1.0f)) / (1.0f - shape (1.0f));
}

/** A thin bright core on the lit rows and a wider soft halo, 1 at distance 0. */
float verticalFall (float distance, int reach) noexcept
{
    const auto r = distance;
    const float core = std::exp (-(r / 2.0f) * (r / 2.0f));
    const float halo = std::pow (1.0f - r / static_cast<float> (reach + 1), 1.25f);
    return 0.3f * core + 0.7f * halo;
}

/** How much a hot spot lights this pixel: flat-topped along the seam, full on rows 149
    and 150, a quarter on the rows next to them, none further out.
*/
float hotSpot (float column, float distance) noexcept
{
    if (distance >= 1.5f)
        return 0.0f;

    float strength = 0.0f;

    for (float spotCentre : { 66.5f, 233.0f })
        strength += std::exp (-std::pow ((column - spotCentre) / 6.5f, 4.0f));

    const float acrossSeam = distance <= 1.0f ? 1.0f - 0.75f * distance : 0.5f * (1.5f - distance);
    return strength * acrossSeam;
}
} // namespace

juce::Image PanelGlow::paint (int scale)
{
    const int pixels = size * scale;
    const auto s = static_cast<float> (scale);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    // Pixel centres in columns and rows of the 300 pixel grid: whole numbers at 1x.
    const auto inGrid = [s] (int pixel) { return (static_cast<float> (pixel) + 0.5f) / s - 0.5f; };

    for (int x = 0; x < pixels; ++x)
    {
        const float column = inGrid (x);
        const float fall = horizontalFall (column);
        const float peak = edgeAlpha + (255.0f - edgeAlpha) * fall;

        // The band reaches 26 rows above and below the lit rows at the centre, 20 at the edges.
        const int reach = 20 + static_cast<int> (std::lround (6.0f * fall));

        for (int y = 0; y < pixels; ++y)
        {
            // Rows 149 and 150, and everything between them, lie at distance 0.
            const float distance = std::fmax (0.0f, std::abs (inGrid (y) - 149.5f) - 0.5f);

            // Whole rows within reach at 1x; above, the band ends halfway to the next row.
            if (distance > static_cast<float> (reach) + 0.5f)
                continue;

            const float hot = hotSpot (column, distance);
            const float base = peak * verticalFall (distance, reach);
            const float alpha = base + std::fmax (0.0f, hotSpotAlpha - base) * std::fmin (1.0f, hot);
            const auto pale = static_cast<juce::uint8> (std::lround (7.0f + 201.0f * std::fmin (1.0f, hot)));

            // Alpha 1 at least, so the band's extent is the same on every row it covers.
            const auto a = static_cast<juce::uint8> (juce::jlimit (1L, 255L, std::lround (alpha)));
            setStraightPixel (bitmap, x, y, juce::Colour (255, pale, pale, a));
        }
    }

    return image;
}
} // namespace torva::artwork
