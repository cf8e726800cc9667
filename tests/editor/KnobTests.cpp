// The Drive knob: how far it turns for a value, the artwork it shows there at any size and
// screen density, and otherwise a plain rotary slider.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace
{
constexpr float degreesPerRadian = 180.0f / juce::MathConstants<float>::pi;

/** The knob's body as painted for a screen with scale pixels to a point. */
juce::Image bodyPainting (int scale)
{
    const std::pair<const char*, int> files[] = { { VeskSlider::fond_png, VeskSlider::fond_pngSize },
                                                  { VeskSlider::fond_2x_png, VeskSlider::fond_2x_pngSize },
                                                  { VeskSlider::fond_3x_png, VeskSlider::fond_3x_pngSize } };
    const auto [data, size] = files[scale - 1];
    return juce::ImageCache::getFromMemory (data, size);
}

/** The knob as the panel sets it up, at the given size and value, painted alone on a
    screen with scale pixels to a point.
*/
juce::Image paintKnob (int width, int height, double value, int scale = 1)
{
    juce::Image image;

    onMessageThread (
        [&]
        {
            VeskSlider knob ("new slider");
            knob.setRange (0.0, 1.0, 0.0);
            knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
            knob.setBounds (0, 0, width, height);
            knob.setValue (value, juce::dontSendNotification);
            image = snapshot (knob, scale);
        });

    return image;
}

/** The body alone, stretched over the same area: what the knob shows without its pointer. */
juce::Image paintBody (int width, int height, int scale = 1)
{
    const auto body = bodyPainting (scale);
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    g.setColour (juce::Colours::black);
    g.drawImage (body, 0, 0, width, height, 0, 0, body.getWidth(), body.getHeight(), false);
    return image;
}

/** Pixels where the knob differs clearly from its bare body: the pointer. */
struct PointerPixels
{
    std::vector<juce::Point<float>> centres;
    juce::Rectangle<int> bounds;

    juce::Point<float> centroid() const
    {
        juce::Point<float> sum;

        for (auto p : centres)
            sum += p;

        return sum / static_cast<float> (centres.size());
    }

    /** Pixels in each row (or column) that the pointer covers, at its widest. */
    int widestRun (bool alongRows) const
    {
        std::map<int, int> counts;

        for (auto p : centres)
            ++counts[static_cast<int> (alongRows ? p.y : p.x)];

        int widest = 0;

        for (auto [line, count] : counts)
            widest = std::max (widest, count);

        return widest;
    }
};

/** Pixels where the knob is lighter than its bare body: the pointer's off-white line,
    which is lighter than any part of the body, while its dark edges are left out.
*/
PointerPixels findPointer (const juce::Image& knob, const juce::Image& body)
{
    PointerPixels pointer;

    for (int y = 0; y < knob.getHeight(); ++y)
        for (int x = 0; x < knob.getWidth(); ++x)
        {
            const auto a = knob.getPixelAt (x, y), b = body.getPixelAt (x, y);
            const int lift =
                (a.getRed() - b.getRed()) + (a.getGreen() - b.getGreen()) + (a.getBlue() - b.getBlue());

            if (lift > 20)
            {
                pointer.centres.push_back ({ static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f });
                pointer.bounds = pointer.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                          : pointer.bounds.getUnion ({ x, y, 1, 1 });
            }
        }

    return pointer;
}

/** Clockwise from straight up, in degrees. */
float bearing (juce::Point<float> from, juce::Point<float> to)
{
    return std::atan2 (to.x - from.x, from.y - to.y) * degreesPerRadian;
}
} // namespace

TEST (Knob, TurnsThroughThreeQuartersOfACircle)
{
    // Exact float results of the float and double steps.
    EXPECT_EQ (VeskSlider::pointerAngle (0.0f), -2.3561945f);
    EXPECT_EQ (VeskSlider::pointerAngle (0.2f), -1.4137168f);
    EXPECT_EQ (VeskSlider::pointerAngle (0.5f), 0.0f);
    EXPECT_EQ (VeskSlider::pointerAngle (1.0f), 2.3561945f);

    // Every tenth of the range is 27 degrees further round, onto the next tick.
    for (int tenth = 0; tenth <= 10; ++tenth)
        EXPECT_NEAR (VeskSlider::pointerAngle (static_cast<float> (tenth) / 10.0f) * degreesPerRadian,
                     -135.0f + 27.0f * static_cast<float> (tenth),
                     1.0e-4f);
}

namespace
{
/** The knob's artwork as painted for screens with 1, 2 and 3 pixels to a point, decoded by
    the tests' own PNG reader.
*/
struct KnobArtwork
{
    PngFile body, pointer;
};

const KnobArtwork& knobArtwork (int scale)
{
    static const KnobArtwork artwork[] = {
        { decodeEmbedded (VeskSlider::fond_png, VeskSlider::fond_pngSize),
          decodeEmbedded (VeskSlider::marque_png, VeskSlider::marque_pngSize) },
        { decodeEmbedded (VeskSlider::fond_2x_png, VeskSlider::fond_2x_pngSize),
          decodeEmbedded (VeskSlider::marque_2x_png, VeskSlider::marque_2x_pngSize) },
        { decodeEmbedded (VeskSlider::fond_3x_png, VeskSlider::fond_3x_pngSize),
          decodeEmbedded (VeskSlider::marque_3x_png, VeskSlider::marque_3x_pngSize) },
    };
    return artwork[scale - 1];
}

/** Red, green, blue and alpha from 0 to 255, the colours multiplied by alpha. */
using Premultiplied = std::array<double, 4>;

Premultiplied premultiplied (PngFile::Pixel p)
{
    const double a = p.a / 255.0;
    return { p.r * a, p.g * a, p.b * a, static_cast<double> (p.a) };
}

/** The painting between its four pixels around (x, y), pixel centres at whole numbers; the
    edge pixels reach outwards.
*/
Premultiplied sample (const PngFile& painting, double x, double y)
{
    x = std::clamp (x, 0.0, painting.width - 1.0);
    y = std::clamp (y, 0.0, painting.height - 1.0);
    const int x0 = static_cast<int> (x), y0 = static_cast<int> (y);
    const int x1 = std::min (x0 + 1, painting.width - 1), y1 = std::min (y0 + 1, painting.height - 1);
    const double fx = x - x0, fy = y - y0;
    const auto p00 = premultiplied (painting.at (x0, y0)), p10 = premultiplied (painting.at (x1, y0)),
               p01 = premultiplied (painting.at (x0, y1)), p11 = premultiplied (painting.at (x1, y1));
    Premultiplied mix{};

    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = (p00[i] * (1.0 - fx) + p10[i] * fx) * (1.0 - fy) + (p01[i] * (1.0 - fx) + p11[i] * fx) * fy;

    return mix;
}

/** Where the knob should be at a value, as the artwork and the knob's description give it:
    the body stretched over the whole knob; the pointer fitted and centred in it and turned
    clockwise about the pivot through 270 degrees from -135 at the value 0 to +135 at 1.
*/
struct KnobGeometry
{
    int width, height;
    double value;
    juce::Point<double> pivot;
};

/** How far the painted knob is from the artwork placed by the geometry: the largest
    difference in any channel of any screen pixel (0 to 255), on a screen with scale pixels
    to a point, the artwork taken from the paintings made for paintingScale.
*/
double
distanceFromArtwork (const juce::Image& knob, const KnobGeometry& geometry, int scale, int paintingScale)
{
    const auto& body = knobArtwork (paintingScale).body;
    const auto& pointer = knobArtwork (paintingScale).pointer;
    const double w = geometry.width, h = geometry.height;
    const double fit = std::min (w / pointer.width, h / pointer.height); // points per pointer pixel
    const double left = (w - pointer.width * fit) / 2.0, top = (h - pointer.height * fit) / 2.0;
    const double angle = (geometry.value - 0.5) * 1.5 * juce::MathConstants<double>::pi;
    const double cosine = std::cos (angle), sine = std::sin (angle);

    const juce::Image::BitmapData pixels (knob, juce::Image::BitmapData::readOnly);
    double largest = 0.0;

    for (int y = 0; y < knob.getHeight(); ++y)
        for (int x = 0; x < knob.getWidth(); ++x)
        {
            // The pixel's centre in points, then where it lies in each painting.
            const double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
            auto expected = sample (body, px * body.width / w - 0.5, py * body.height / h - 0.5);

            // Turned back about the pivot: where the pointer's painting lies under this pixel.
            const double dx = px - geometry.pivot.x, dy = py - geometry.pivot.y;
            const double ux = (geometry.pivot.x + dx * cosine + dy * sine - left) / fit;
            const double uy = (geometry.pivot.y - dx * sine + dy * cosine - top) / fit;

            if (ux >= 0.0 && ux < pointer.width && uy >= 0.0 && uy < pointer.height)
            {
                const auto over = sample (pointer, ux - 0.5, uy - 0.5);

                for (size_t i = 0; i < expected.size(); ++i)
                    expected[i] = over[i] + expected[i] * (1.0 - over[3] / 255.0);
            }

            const auto shown = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const Premultiplied painted{ static_cast<double> (shown.getRed()),
                                         static_cast<double> (shown.getGreen()),
                                         static_cast<double> (shown.getBlue()),
                                         static_cast<double> (shown.getAlpha()) };

            for (size_t i = 0; i < expected.size(); ++i)
                largest = std::max (largest, std::abs (painted[i] - expected[i]));
        }

    return largest;
}

} // namespace

struct PaintCase
{
    int width, height;
    double value;
    int scale = 1;
};

std::ostream& operator<< (std::ostream& out, const PaintCase& c)
{
    return out << c.width << " by " << c.height << " at " << c.value << ", " << c.scale << "x";
}

class KnobPaint : public ::testing::TestWithParam<PaintCase>
{
};

TEST_P (KnobPaint, ShowsTheArtworkTurnedToTheValue)
{
    const auto [width, height, value, scale] = GetParam();
    const auto knob = paintKnob (width, height, value, scale);
    ASSERT_EQ (knob.getBounds(), juce::Rectangle<int> (width * scale, height * scale));

    // JUCE draws resampled pictures in steps of 1/256 of a pixel and of a level, so a few
    // levels apart is the same picture; a pointer half a point off is dozens apart.
    constexpr double sameWithinLevels = 4.0;

    // The pivot is the centre truncated to whole points: (110, 110) at 221 by 221.
    const KnobGeometry geometry{ width,
                                 height,
                                 value,
                                 { static_cast<double> (width / 2), static_cast<double> (height / 2) } };
    EXPECT_LE (distanceFromArtwork (knob, geometry, scale, scale), sameWithinLevels);

    // At odd sizes, turned about the exact centre, the pointer would be elsewhere.
    if (width % 2 != 0 && value != 0.5)
    {
        auto exactCentre = geometry;
        exactCentre.pivot = { width / 2.0, height / 2.0 };
        EXPECT_GT (distanceFromArtwork (knob, exactCentre, scale, scale), sameWithinLevels);
    }

    // On a dense screen, the 1x paintings stretched would look different too.
    if (scale > 1)
    {
        EXPECT_GT (distanceFromArtwork (knob, geometry, scale, 1), sameWithinLevels);
    }
}

INSTANTIATE_TEST_SUITE_P (Knob,
                          KnobPaint,
                          ::testing::Values (PaintCase{ 220, 220, 0.0 },
                                             PaintCase{ 220, 220, 0.2 },
                                             PaintCase{ 220, 220, 0.5 },
                                             PaintCase{ 220, 220, 1.0 },
                                             PaintCase{ 221, 221, 0.0 },
                                             PaintCase{ 221, 221, 0.7 },
                                             PaintCase{ 300, 200, 0.5 },
                                             PaintCase{ 300, 200, 0.9 },
                                             PaintCase{ 199, 301, 0.1 },
                                             // On screens with 2 and 3 pixels to a point.
                                             PaintCase{ 220, 220, 0.2, 2 },
                                             PaintCase{ 220, 220, 1.0, 3 },
                                             PaintCase{ 221, 221, 0.7, 2 },
                                             PaintCase{ 300, 200, 0.9, 3 }),
                          [] (const auto& testInfo)
                          {
                              const auto& c = testInfo.param;
                              return std::to_string (c.width) + "x" + std::to_string (c.height) + "_at_"
                                     + std::to_string (static_cast<int> (std::lround (c.value * 100.0)))
                                     + "percent"
                                     + (c.scale > 1 ? "_on_" + std::to_string (c.scale) + "x" : "");
                          });

TEST (Knob, PointerLiesOverTheTickForTheValue)
{
    // As in the editor: 220 by 220, pivot (110, 110); on screens of every density.
    for (int scale : { 1, 2, 3 })
    {
        const auto body = paintBody (220, 220, scale);
        const auto s = static_cast<float> (scale);
        const juce::Point<float> pivot (110.0f * s, 110.0f * s);

        for (double value : { 0.0, 0.2, 0.5, 1.0 })
        {
            SCOPED_TRACE (std::to_string (value) + " at " + std::to_string (scale) + "x");
            const auto pointer = findPointer (paintKnob (220, 220, value, scale), body);
            ASSERT_GT (pointer.centres.size(), 50u);

            const float measured = bearing (pivot, pointer.centroid());
            EXPECT_NEAR (measured, -135.0f + 270.0f * static_cast<float> (value), 1.0f);

            // Carried on outwards, the pointer's line runs into a light tick of the body.
            const float angle = measured / degreesPerRadian;
            const auto tick = body.getPixelAt (static_cast<int> (pivot.x + 85.0f * s * std::sin (angle)),
                                               static_cast<int> (pivot.y - 85.0f * s * std::cos (angle)));
            EXPECT_EQ (tick.getAlpha(), 255);
            EXPECT_GE (tick.getBrightness(), 0.45f);
        }
    }
}

TEST (Knob, NonSquareKnobKeepsThePointersProportions)
{
    // At 300 by 200 the 200 by 200 pointer is drawn at its own size from x = 50: its line
    // covers columns 148 to 151 and rows 33 to 70, half-covered end rows included.
    const auto upright = findPointer (paintKnob (300, 200, 0.5), paintBody (300, 200));
    EXPECT_EQ (upright.widestRun (true), 4);
    EXPECT_EQ (upright.bounds, juce::Rectangle<int> (148, 33, 4, 38));

    // Turned a quarter about (150, 100): still 4 pixels thick, lying right of the pivot.
    const auto level = findPointer (paintKnob (300, 200, 5.0 / 6.0), paintBody (300, 200));
    EXPECT_LE (level.widestRun (false), 5);
    EXPECT_NEAR (level.bounds.getX(), 179, 1);
    EXPECT_NEAR (level.bounds.getRight(), 217, 1);
    EXPECT_NEAR (level.bounds.getCentreY(), 100, 1);
}

TEST (Knob, PaintLeavesTheContextAsItFoundIt)
{
    onMessageThread (
        []
        {
            VeskSlider knob ("new slider");
            knob.setRange (0.0, 1.0, 0.0);
            knob.setBounds (0, 0, 220, 220);
            knob.setValue (0.9, juce::dontSendNotification);

            juce::Image image (juce::Image::ARGB, 300, 300, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.setOrigin (30, 20);
            const auto clipBefore = g.getClipBounds();

            knob.paint (g);
            EXPECT_EQ (g.getClipBounds(), clipBefore);

            // Drawn after the knob: must land unturned where it was asked to go.
            g.setColour (juce::Colours::red);
            g.fillRect (0, 0, 4, 4);

            for (int y = 18; y < 26; ++y)
                for (int x = 28; x < 36; ++x)
                {
                    const bool inside = x >= 30 && x < 34 && y >= 20 && y < 24;
                    EXPECT_EQ (image.getPixelAt (x, y) == juce::Colours::red, inside) << x << ", " << y;
                }
        });
}

TEST (Knob, IsAPlainRotarySliderOfTheBitmapsSize)
{
    onMessageThread (
        []
        {
            VeskSlider knob ("new slider");
            EXPECT_TRUE (knob.getName().isEmpty());
            EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 200, 200));
            EXPECT_EQ (knob.getValue(), 0.0);
            EXPECT_FALSE (knob.isOpaque());
        });
}
