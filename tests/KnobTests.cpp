#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
constexpr float degreesPerRadian = 180.0f / juce::MathConstants<float>::pi;

/** The knob's paintings for a screen with scale pixels to a point. */
juce::Image bodyPainting (int scale)
{
    const std::pair<const char*, int> files[] = { { VeskSlider::fond_png, VeskSlider::fond_pngSize },
                                                  { VeskSlider::fond_2x_png, VeskSlider::fond_2x_pngSize },
                                                  { VeskSlider::fond_3x_png, VeskSlider::fond_3x_pngSize } };
    const auto [data, size] = files[scale - 1];
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image pointerPainting (int scale)
{
    const std::pair<const char*, int> files[] = {
        { VeskSlider::marque_png, VeskSlider::marque_pngSize },
        { VeskSlider::marque_2x_png, VeskSlider::marque_2x_pngSize },
        { VeskSlider::marque_3x_png, VeskSlider::marque_3x_pngSize }
    };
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
public:
    /** The drawing written out step by step: body stretched over the bounds, then the
        pointer fitted and centred, turned by 1.5 pi (v - 0.5) about (pivotX, pivotY); on a
        screen with scale pixels to a point, from the paintings made for paintingScale.
    */
    static juce::Image
    reference (int width, int height, double value, float pivotX, float pivotY, int scale, int paintingScale)
    {
        const auto body = bodyPainting (paintingScale);
        const auto pointer = pointerPainting (paintingScale);

        const float v = static_cast<float> (value);
        const float turns = (v - 0.5f) * 6.0f;
        const auto angle = static_cast<float> (static_cast<double> (turns) * 3.141592653589793 / 4.0);

        juce::Image image (juce::Image::ARGB, width * scale, height * scale, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        g.setColour (juce::Colours::black);
        g.drawImage (body, 0, 0, width, height, 0, 0, body.getWidth(), body.getHeight(), false);
        g.addTransform (juce::AffineTransform().rotated (angle, pivotX, pivotY));
        g.drawImageWithin (pointer, 0, 0, width, height, juce::RectanglePlacement::centred, false);
        return image;
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return a.getBounds() == b.getBounds();
    }
};

TEST_P (KnobPaint, MatchesTheDrawingStepByStep)
{
    const auto [width, height, value, scale] = GetParam();

    // The pivot is the centre truncated to whole pixels: (110, 110) at 221 by 221.
    const auto pivotX = static_cast<float> (width / 2);
    const auto pivotY = static_cast<float> (height / 2);
    const auto expected = reference (width, height, value, pivotX, pivotY, scale, scale);
    EXPECT_TRUE (samePixels (paintKnob (width, height, value, scale), expected));

    // At odd sizes the exact centre would draw differently, so the check above tells them apart.
    if (width % 2 != 0 && value != 0.5)
    {
        EXPECT_FALSE (
            samePixels (expected,
                        reference (width, height, value, width / 2.0f, height / 2.0f, scale, scale)));
    }

    // On a dense screen the 1x paintings, stretched, would draw differently too.
    if (scale > 1)
    {
        EXPECT_FALSE (samePixels (expected, reference (width, height, value, pivotX, pivotY, scale, 1)));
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
