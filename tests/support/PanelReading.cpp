#include "PanelReading.h"

#include "Components/TorvaUI.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int panelSize = 300;

/** The knob covers this box of the panel; its pointer turns about the box's centre. */
const juce::Rectangle<int> knobBox (40, 40, 220, 220);
const juce::Point<float> pivot (150.0f, 150.0f);

/** The version and the oversampling factor are written here, over the background. */
const juce::Rectangle<int> labelArea (250, 90, 50, 80);

/** The pointer's light line lies 33 to 74 pixels from the pivot; the body's tick marks, and
    Drive's readout under the knob while it shows, lie further out (83 pixels and more).
*/
constexpr float pointerInner = 25.0f, pointerOuter = 80.0f;

/** Red + green + blue above this is the pointer's line (609 and more): no pixel of the
    knob's body is that light (591 at most).
*/
constexpr int pointerLightness = 600;

/** The panel's background differs from the picture by less than this, summed over red,
    green and blue and averaged over the pixels compared, where the panel is.
*/
constexpr int backgroundMatch = 12;

struct Rgb
{
    int r, g, b;
};

Rgb colourAt (const juce::Image::BitmapData& data, int x, int y)
{
    const auto c = data.getPixelColour (x, y);
    return { c.getRed(), c.getGreen(), c.getBlue() };
}

int distance (Rgb a, Rgb b)
{
    return std::abs (a.r - b.r) + std::abs (a.g - b.g) + std::abs (a.b - b.b);
}

/** The glow's premultiplied colour: what it adds where it shines at full strength. */
juce::PixelARGB premultipliedAt (const juce::Image::BitmapData& data, int x, int y)
{
    if (data.pixelFormat == juce::Image::ARGB)
        return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));

    return data.getPixelColour (x, y).getPixelARGB();
}

bool outsideKnobAndLabel (int x, int y)
{
    return !knobBox.contains (x, y) && !labelArea.contains (x, y);
}

class PanelPaintings
{
public:
    PanelPaintings()
        : background (juce::ImageCache::getFromMemory (TorvaUI::torva_png, TorvaUI::torva_pngSize))
        , glow (juce::ImageCache::getFromMemory (TorvaUI::torva_light_png, TorvaUI::torva_light_pngSize))
        , backgroundData (background, juce::Image::BitmapData::readOnly)
        , glowData (glow, juce::Image::BitmapData::readOnly)
    {
        // Where the background shows alone, on a grid: enough to tell it anywhere.
        for (int y = 0; y < panelSize; y += 3)
            for (int x = 0; x < panelSize; x += 3)
                if (outsideKnobAndLabel (x, y) && premultipliedAt (glowData, x, y).getAlpha() == 0)
                    backgroundSamples.push_back ({ x, y });
    }

    /** Where the background lies in the picture, if anywhere. */
    std::optional<juce::Point<int>> findIn (const juce::Image::BitmapData& picture) const
    {
        const long limit = static_cast<long> (backgroundSamples.size()) * backgroundMatch;
        long best = limit;
        std::optional<juce::Point<int>> found;

        for (int top = 0; top + panelSize <= picture.height; ++top)
            for (int left = 0; left + panelSize <= picture.width; ++left)
            {
                long sum = 0;

                for (const auto p : backgroundSamples)
                {
                    sum += distance (colourAt (picture, left + p.x, top + p.y),
                                     colourAt (backgroundData, p.x, p.y));

                    if (sum >= best)
                        break;
                }

                if (sum < best)
                {
                    best = sum;
                    found = juce::Point<int> (left, top);
                }
            }

        return found;
    }

    /** The glow's opacity that best explains the panel's colours where it shines over the
        background alone: each there is the background plus the opacity times the glow's
        premultiplied colour less the background under the glow's own alpha.
    */
    float glowStrength (const juce::Image::BitmapData& picture, juce::Point<int> origin) const
    {
        double product = 0.0, square = 0.0;

        for (int y = 0; y < panelSize; ++y)
            for (int x = 0; x < panelSize; ++x)
            {
                const auto glowColour = premultipliedAt (glowData, x, y);

                if (!outsideKnobAndLabel (x, y) || glowColour.getAlpha() == 0)
                    continue;

                const auto under = colourAt (backgroundData, x, y);
                const auto seen = colourAt (picture, origin.x + x, origin.y + y);
                const double alpha = glowColour.getAlpha() / 255.0;
                const double added[] = { glowColour.getRed() - alpha * under.r,
                                         glowColour.getGreen() - alpha * under.g,
                                         glowColour.getBlue() - alpha * under.b };
                const int change[] = { seen.r - under.r, seen.g - under.g, seen.b - under.b };

                for (int channel = 0; channel < 3; ++channel)
                {
                    product += added[channel] * change[channel];
                    square += added[channel] * added[channel];
                }
            }

        return static_cast<float> (product / square);
    }

private:
    juce::Image background, glow;
    juce::Image::BitmapData backgroundData, glowData;
    std::vector<juce::Point<int>> backgroundSamples;
};

/** The Drive value that the pointer's bearing stands for: the bearing of the centre of its
    light line, seen from the pivot. NaN when no pointer shows.
*/
float knobPosition (const juce::Image::BitmapData& picture, juce::Point<int> origin)
{
    juce::Point<float> sum;
    int count = 0;

    for (int y = knobBox.getY(); y < knobBox.getBottom(); ++y)
        for (int x = knobBox.getX(); x < knobBox.getRight(); ++x)
        {
            const auto offset =
                juce::Point<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f) - pivot;
            const auto radius = offset.getDistanceFromOrigin();
            const auto seen = colourAt (picture, origin.x + x, origin.y + y);

            if (radius >= pointerInner && radius <= pointerOuter
                && seen.r + seen.g + seen.b > pointerLightness)
            {
                sum += offset;
                ++count;
            }
        }

    if (count == 0)
        return std::numeric_limits<float>::quiet_NaN();

    // Clockwise from straight up; the screen's y axis points down.
    const auto degrees = juce::radiansToDegrees (std::atan2 (sum.x, -sum.y));
    return degrees / 270.0f + 0.5f;
}
} // namespace

bool PanelReading::shows (float drive) const noexcept
{
    return std::abs (knob - drive) <= tolerance && std::abs (glow - drive) <= tolerance;
}

std::optional<PanelReading> readPanel (const juce::Image& picture)
{
    const PanelPaintings paintings;
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const auto origin = paintings.findIn (data);

    if (!origin.has_value())
        return std::nullopt;

    PanelReading reading;
    reading.origin = *origin;
    reading.knob = knobPosition (data, *origin);
    reading.glow = paintings.glowStrength (data, *origin);
    return reading;
}
