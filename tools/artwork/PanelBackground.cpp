#include "PanelBackground.h"

#include "Lettering.h"
#include "Noise.h"

#include <array>
#include <cmath>
#include <vector>

namespace torva::artwork
{
namespace
{
constexpr float centre = 150.0f;
constexpr int seamTop = 148; // dark edge; 149 and 150 are the lit rows; 151 the highlight
constexpr float cornerRadius = 14.0f;
const juce::String fontFolder = "/usr/share/fonts/opentype/urw-base35/";

/** A row of noise blurred along x, so each row carries long, soft streaks. The row is
    width pixels long; boxLength and pad count pixels of the same row.
*/
std::vector<float> streakRow (int row, std::uint32_t seed, int width, int boxLength, int pad)
{
    std::vector<float> values (static_cast<size_t> (width + 2 * pad));

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = hashNoise (static_cast<int> (i), row, seed);

    // Three box passes approximate a gaussian.
    for (int pass = 0; pass < 3; ++pass)
    {
        std::vector<float> blurred (values.size(), 0.0f);
        const int half = boxLength / 2;

        for (int i = half; i < static_cast<int> (values.size()) - half; ++i)
        {
            float sum = 0.0f;

            for (int k = -half; k <= half; ++k)
                sum += values[static_cast<size_t> (i + k)];

            blurred[static_cast<size_t> (i)] = sum / static_cast<float> (2 * half + 1);
        }

        values.swap (blurred);
    }

    return { values.begin() + pad, values.begin() + pad + width };
}

void normalise (std::vector<std::vector<float>>& rows)
{
    double sum = 0.0, squares = 0.0, count = 0.0;

    for (auto& row : rows)
        for (auto v : row)
        {
            sum += v;
            squares += static_cast<double> (v) * v;
            count += 1.0;
        }

    const double mean = sum / count;
    const auto deviation = static_cast<float> (std::sqrt (squares / count - mean * mean));

    for (auto& row : rows)
        for (auto& v : row)
            v = (v - static_cast<float> (mean)) / deviation;
}

/** Grey level of the bare brushed plate, before anything is drawn on it. Streaks and
    scratches keep their lengths and places at every scale; the brushing's hairlines and
    grain are one pixel fine at each.
*/
void paintBrushedPlate (juce::Image& image, int scale)
{
    const int size = PanelBackground::size * scale;
    const auto s = static_cast<float> (scale);
    std::vector<std::vector<float>> longStreaks, fineStreaks;

    for (int y = 0; y < size; ++y)
    {
        longStreaks.push_back (streakRow (y, 11u, size, 41 * scale, 96 * scale));
        fineStreaks.push_back (streakRow (y, 23u, size, 9 * scale, 96 * scale));
    }

    normalise (longStreaks);
    normalise (fineStreaks);

    // Neighbouring rows share a little of their streaks, as a real brush is wider
    // than one pixel.
    for (int y = 1; y < size; ++y)
        for (int x = 0; x < size; ++x)
            longStreaks[static_cast<size_t> (y)][static_cast<size_t> (x)] =
                0.7f * longStreaks[static_cast<size_t> (y)][static_cast<size_t> (x)]
                + 0.45f * longStreaks[static_cast<size_t> (y - 1)][static_cast<size_t> (x)];

    // A few long scratches, brighter or darker than the plate.
    std::vector<float> scratches (static_cast<size_t> (size * size), 0.0f);

    // Pixel centres in columns and rows of the 300 pixel grid: whole numbers at 1x.
    const auto inGrid = [s] (int pixel) { return (static_cast<float> (pixel) + 0.5f) / s - 0.5f; };

    for (int i = 0; i < 70; ++i)
    {
        constexpr int unscaledSize = PanelBackground::size;
        const auto seedValue = [i] (int k) { return 0.5f + 0.5f * hashNoise (i, k, 97u); };
        const int row = static_cast<int> (seedValue (0) * (unscaledSize - 1));
        const float start = seedValue (1) * unscaledSize * 1.2f - unscaledSize * 0.1f;
        const float length = 25.0f + seedValue (2) * 150.0f;
        const float strength = (seedValue (3) < 0.7f ? 1.0f : -1.0f) * (4.0f + 8.0f * seedValue (4));

        for (int y = row * scale; y < (row + 1) * scale; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float t = (inGrid (x) - start) / length;

                if (t > 0.0f && t < 1.0f)
                    scratches[static_cast<size_t> (y * size + x)] += strength * std::sin (t * 3.14159265f);
            }
    }

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < size; ++y)
    {
        const float rowShift = 2.6f * hashNoise (y, 5, 31u);
        const float fy = inGrid (y);
        const bool upper = fy < static_cast<float> (seamTop);

        // Light from above: the upper half is brighter, each half darkens downwards.
        const float base = upper ? 76.0f - 10.0f * fy / 148.0f : 61.0f - 8.0f * (fy - 152.0f) / 148.0f;

        for (int x = 0; x < size; ++x)
        {
            const float fx = inGrid (x);

            // Brushing scatters light across the grain: a broad, soft vertical sheen.
            const float sheenCentre = upper ? 92.0f + 0.25f * fy : 200.0f - 0.2f * fy;
            const float sheen =
                (upper ? 9.0f : 6.0f) * std::exp (-std::pow ((fx - sheenCentre) / 70.0f, 2.0f));

            const float level =
                base + sheen + rowShift + 4.2f * longStreaks[static_cast<size_t> (y)][static_cast<size_t> (x)]
                + 2.4f * fineStreaks[static_cast<size_t> (y)][static_cast<size_t> (x)]
                + 1.3f * hashNoise (x, y, 41u) + scratches[static_cast<size_t> (y * size + x)];

            // Faintly bluish, as anodised steel-grey aluminium.
            const auto channel = [] (float v)
            { return static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, std::round (v))); };
            pixels.setPixelColour (x,
                                   y,
                                   juce::Colour (channel (level * 0.965f),
                                                 channel (level * 0.99f),
                                                 channel (level * 1.05f + 1.0f)));
        }
    }
}

/** The engraved seam and its two dim red lit lines. */
void paintSeam (juce::Graphics& g)
{
    const auto width = static_cast<float> (PanelBackground::size);

    // A soft shade above the cut and a bright lip below it.
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRect (0.0f, static_cast<float> (seamTop - 1), width, 1.0f);
    g.setColour (juce::Colour (17, 18, 21));
    g.fillRect (0.0f, static_cast<float> (seamTop), width, 1.0f);
    g.setColour (juce::Colour (30, 30, 34));
    g.fillRect (0.0f, static_cast<float> (seamTop + 1), width, 2.0f);
    g.setColour (juce::Colour (128, 131, 138));
    g.fillRect (0.0f, static_cast<float> (seamTop + 3), width, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (0.0f, static_cast<float> (seamTop + 4), width, 1.0f);

    // Light guides in the groove, full at the outer end and fading towards the knob.
    struct LitLine
    {
        float outerX, innerX;
    };

    for (auto line : { LitLine{ 32.0f, 81.0f }, LitLine{ 269.0f, 230.0f } })
    {
        const auto lit = juce::Colour (150, 22, 16);
        const float direction = line.innerX > line.outerX ? 1.0f : -1.0f;
        juce::ColourGradient gradient (lit.withAlpha (0.0f),
                                       line.outerX,
                                       0.0f,
                                       lit.withAlpha (0.0f),
                                       line.innerX,
                                       0.0f,
                                       false);
        gradient.addColour (0.08, lit);
        gradient.addColour (0.45, lit);
        gradient.addColour (0.8, lit.withAlpha (0.35f));
        g.setGradientFill (gradient);

        const float left = direction > 0.0f ? line.outerX : line.innerX;
        g.fillRect (left, static_cast<float> (seamTop + 1), std::abs (line.innerX - line.outerX), 1.0f);

        g.setGradientFill (gradient);
        g.setOpacity (0.75f);
        g.fillRect (left, static_cast<float> (seamTop + 2), std::abs (line.innerX - line.outerX), 1.0f);
        g.setOpacity (1.0f);
    }
}

/** A radial fill from opaque black at coreRadius to nothing at outerRadius. */
void fillSoftShadow (
    juce::Graphics& g, juce::Point<float> at, float coreRadius, float outerRadius, float opacity)
{
    juce::ColourGradient gradient (juce::Colours::black.withAlpha (opacity),
                                   at,
                                   juce::Colours::transparentBlack,
                                   at.translated (outerRadius, 0.0f),
                                   true);

    for (int i = 0; i <= 12; ++i)
    {
        const float t = static_cast<float> (i) / 12.0f;
        const float radius = coreRadius + (outerRadius - coreRadius) * t;
        gradient.addColour (radius / outerRadius,
                            juce::Colours::black.withAlpha (opacity * (1.0f - smoothStep (0.0f, 1.0f, t))));
    }

    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (2.0f * outerRadius, 2.0f * outerRadius).withCentre (at));
}

void paintKnobShadow (juce::Graphics& g)
{
    fillSoftShadow (g, { centre, centre }, 55.0f, 90.0f, 1.0f);
    // Cast by light from the upper left: it reaches further towards the lower right.
    fillSoftShadow (g, { centre + 7.0f, centre + 8.0f }, 50.0f, 98.0f, 0.55f);

    // The centre mark, hidden under the knob.
    g.setColour (juce::Colour (205, 207, 212));
    g.drawLine (centre - 5.5f, centre - 5.5f, centre + 5.5f, centre + 5.5f, 1.3f);
    g.drawLine (centre - 5.5f, centre + 5.5f, centre + 5.5f, centre - 5.5f, 1.3f);
}

void paintScrew (juce::Graphics& g, juce::Point<float> at, float slotAngle)
{
    constexpr float radius = 6.0f;

    // The countersink shadow, deeper on the lower right.
    juce::ColourGradient recess (juce::Colours::black.withAlpha (0.75f),
                                 at.translated (0.6f, 0.8f),
                                 juce::Colours::transparentBlack,
                                 at.translated (0.6f + radius + 2.6f, 0.8f),
                                 true);
    recess.addColour (radius / (radius + 2.6f), juce::Colours::black.withAlpha (0.6f));
    g.setGradientFill (recess);
    g.fillEllipse (juce::Rectangle<float> (2.0f * (radius + 2.6f), 2.0f * (radius + 2.6f))
                       .withCentre (at.translated (0.6f, 0.8f)));

    // A domed head lit from the upper left.
    juce::ColourGradient dome (juce::Colour (196, 199, 205),
                               at.translated (-2.2f, -2.6f),
                               juce::Colour (58, 60, 66),
                               at.translated (radius + 2.0f, radius + 2.0f),
                               true);
    dome.addColour (0.45, juce::Colour (128, 131, 138));
    g.setGradientFill (dome);
    const auto head = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (at);
    g.fillEllipse (head);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (head.reduced (0.3f), 0.7f);

    // Cross recess: dark cuts with a lit far wall.
    for (float angle : { slotAngle, slotAngle + juce::MathConstants<float>::halfPi })
    {
        const auto rotation = juce::AffineTransform::rotation (angle, at.x, at.y);
        juce::Path slot;
        slot.addRoundedRectangle (at.x - 4.0f, at.y - 0.8f, 8.0f, 1.6f, 0.5f);

        juce::Path wall;
        wall.addRectangle (at.x - 3.6f, at.y + 0.45f, 7.2f, 0.55f);

        g.setColour (juce::Colour (16, 17, 20));
        g.fillPath (slot, rotation);
        g.setColour (juce::Colour (170, 173, 180).withAlpha (0.55f));
        g.fillPath (wall, rotation);
    }

    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillEllipse (juce::Rectangle<float> (2.2f, 1.6f).withCentre (at.translated (-2.6f, -3.0f)));
}

void paintTitle (juce::Graphics& g)
{
    const auto font = Lettering::loadFont (fontFolder + "URWGothic-Demi.otf");
    // Capitals from row 25 to the baseline at 46: "Torva" in x 102 to 197.
    const auto title = Lettering::line (font, "Torva", 21.0f, 150.0f, 46.0f, 0.1f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillPath (title, juce::AffineTransform::translation (0.0f, 1.0f));

    juce::ColourGradient
        ink (juce::Colour (232, 233, 235), 0.0f, 25.0f, juce::Colour (196, 198, 202), 0.0f, 46.0f, false);
    g.setGradientFill (ink);
    g.fillPath (title);
}

void paintLogo (juce::Graphics& g)
{
    const auto heavy = Lettering::loadFont (fontFolder + "URWGothic-Demi.otf");
    const auto light = Lettering::loadFont (fontFolder + "URWGothic-Book.otf");

    // Raised dark lettering: lit on its upper edge, shadowed below.
    const auto maker = Lettering::line (heavy, "VESK", 19.0f, 149.5f, 273.0f, 0.09f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillPath (maker, juce::AffineTransform::translation (0.6f, 1.1f));
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillPath (maker, juce::AffineTransform::translation (-0.3f, -0.8f));
    juce::ColourGradient
        body (juce::Colour (40, 41, 45), 0.0f, 254.0f, juce::Colour (20, 20, 23), 0.0f, 273.0f, false);
    g.setGradientFill (body);
    g.fillPath (maker);

    // The red bar, rows 277 to 280 and x 117 to 182.
    g.setColour (juce::Colour (255, 0, 0));
    g.fillRect (117, 277, 66, 4);
    g.setColour (juce::Colour (255, 96, 80).withAlpha (0.6f));
    g.fillRect (117, 277, 66, 1);
    g.setColour (juce::Colour (150, 0, 0).withAlpha (0.6f));
    g.fillRect (117, 280, 66, 1);

    // Outlined small capitals under the bar.
    const auto word = Lettering::line (heavy, "AUDIO", 10.0f, 149.5f, 293.0f, 0.36f);
    g.setColour (juce::Colour (180, 183, 190));
    g.strokePath (word, juce::PathStrokeType (0.7f));
}

void paintEdges (juce::Graphics& g)
{
    const auto size = static_cast<float> (PanelBackground::size);
    const auto plate = juce::Rectangle<float> (size, size);

    // Bevel: a light line along the top edge, a dark one along the bottom.
    juce::Path outline;
    outline.addRoundedRectangle (plate.reduced (0.6f), cornerRadius - 0.6f);
    juce::ColourGradient bevel (juce::Colours::white.withAlpha (0.5f),
                                0.0f,
                                0.0f,
                                juce::Colours::black.withAlpha (0.45f),
                                0.0f,
                                size,
                                false);
    bevel.addColour (0.06, juce::Colours::white.withAlpha (0.1f));
    bevel.addColour (0.5, juce::Colours::white.withAlpha (0.04f));
    bevel.addColour (0.94, juce::Colours::black.withAlpha (0.12f));
    g.setGradientFill (bevel);
    g.strokePath (outline, juce::PathStrokeType (1.2f));

    juce::Path inner;
    inner.addRoundedRectangle (plate.reduced (1.6f), cornerRadius - 1.6f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.strokePath (inner, juce::PathStrokeType (0.8f), juce::AffineTransform());

    // Near black outside the rounded corners.
    juce::Path outside;
    outside.addRectangle (plate.expanded (1.0f));
    outside.addRoundedRectangle (plate, cornerRadius);
    outside.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (6, 6, 7));
    g.fillPath (outside);
}
} // namespace

juce::Image PanelBackground::paint (int scale)
{
    // ARGB, although opaque: JUCE writes an RGB image as a PNG without alpha.
    juce::Image image (juce::Image::ARGB, size * scale, size * scale, true, juce::SoftwareImageType());
    paintBrushedPlate (image, scale);

    // Everything else is drawn in the units of the 300 pixel plate.
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintSeam (g);
    paintKnobShadow (g);

    const std::array<float, 4> slotAngles{ 0.35f, 1.1f, -0.2f, 0.75f };
    int screw = 0;

    for (float y : { 17.0f, 283.0f })
        for (float x : { 17.0f, 283.0f })
            paintScrew (g, { x, y }, slotAngles[static_cast<size_t> (screw++)]);

    paintTitle (g);
    paintLogo (g);
    paintEdges (g);
    return image;
}
} // namespace torva::artwork
