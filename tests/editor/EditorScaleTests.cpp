// The editor on dense screens: it draws the paintings made for the screen's density, and
// the result is sharper than the 1x picture enlarged, which is what such screens showed; so is
// Drive's readout, lettered from outlines.

#include "EditorTestSupport.h"

#include "Components/MultiResolutionImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Mean squared step between neighbouring pixels (grey levels, across and down) in an
    area: the energy of the finest detail. Blurring spreads each edge over more pixels in
    smaller steps, so it falls, while an area of smooth gradients has little either way.
*/
double detailEnergy (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto grey = [&image] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
    };

    double sum = 0.0;
    int count = 0;

    for (int y = area.getY(); y < area.getBottom() - 1; ++y)
        for (int x = area.getX(); x < area.getRight() - 1; ++x)
        {
            const double across = grey (x + 1, y) - grey (x, y), down = grey (x, y + 1) - grey (x, y);
            sum += across * across + down * down;
            ++count;
        }

    return sum / count;
}

/** The editor at Drive 0.2 on a screen with scale pixels to a point. */
juce::Image editorOnScreen (int scale)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);
    juce::Image image;

    onMessageThread (
        [&]
        {
            open.panel->updateUI();
            image = snapshot (*open.editor, scale);
        });

    return image;
}

/** The 1x picture enlarged scale times, with JUCE's default resampling: what a dense
    screen shows when a host or the system stretches a 1x editor.
*/
juce::Image enlarged (const juce::Image& oneX, int scale)
{
    juce::Image image (juce::Image::ARGB,
                       oneX.getWidth() * scale,
                       oneX.getHeight() * scale,
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.drawImage (oneX, 0, 0, image.getWidth(), image.getHeight(), 0, 0, oneX.getWidth(), oneX.getHeight());
    return image;
}
} // namespace

TEST (EditorScale, ChoosesThePaintingForTheScreensDensity)
{
    const struct
    {
        float physicalPixelsPerPixel;
        int resolution;
    } cases[] = {
        { 1.0f, 1 },
        { 0.5f, 1 },
        { 1.005f, 1 }, // 1x, smaller, and 1x with a little rounding
        { 1.25f, 2 },
        { 1.5f, 2 },
        { 2.0f, 2 },
        { 2.005f, 2 }, // scaled down from 2x, not up from 1x
        { 2.5f, 3 },
        { 3.0f, 3 },
        { 4.0f, 3 }, // the densest there is
        { 0.0f, 1 },
        { -2.0f, 1 },
        { std::numeric_limits<float>::quiet_NaN(), 1 },
        { std::numeric_limits<float>::infinity(), 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MultiResolutionImage::resolutionFor (c.physicalPixelsPerPixel), c.resolution)
            << c.physicalPixelsPerPixel;
}

TEST (EditorScale, APaintingThatDoesNotDecodeFallsBackToTheNextSmaller)
{
    const char notAPng[] = "not a PNG file";
    const MultiResolutionImage::EmbeddedPng broken{ notAPng, static_cast<int> (sizeof (notAPng)) };
    const MultiResolutionImage::EmbeddedPng empty{ notAPng, 0 };
    const MultiResolutionImage::EmbeddedPng oneX{ VeskSlider::marque_png, VeskSlider::marque_pngSize };
    const MultiResolutionImage::EmbeddedPng twoX{ VeskSlider::marque_2x_png, VeskSlider::marque_2x_pngSize };

    onMessageThread (
        [&]
        {
            MultiResolutionImage withoutDense (oneX, broken, empty);
            EXPECT_EQ (withoutDense.atResolution (2).getWidth(), 200);
            EXPECT_EQ (withoutDense.atResolution (3).getWidth(), 200);

            MultiResolutionImage without3x (oneX, twoX, broken);
            EXPECT_EQ (without3x.atResolution (3).getWidth(), 400);

            // Nothing decodes: a null image, which draws nothing.
            MultiResolutionImage nothing (broken, broken, empty);
            EXPECT_TRUE (nothing.atResolution (1).isNull());
            EXPECT_TRUE (nothing.atResolution (3).isNull());
        });
}

class EditorSharpness : public ::testing::TestWithParam<int>
{
};

TEST_P (EditorSharpness, IsSharperThanTheOneXPictureEnlarged)
{
    const int scale = GetParam();
    const auto dense = editorOnScreen (scale);
    const auto stretched = enlarged (editorOnScreen (1), scale);

    // The knob (body, rim, ticks and pointer: the knob's paintings) and the title and the
    // maker's logo (the background's), in the editor's 300 by 300 units.
    const struct
    {
        const char* name;
        juce::Rectangle<int> area;
    } areas[] = { { "knob", { 70, 70, 160, 160 } },
                  { "title", { 100, 22, 100, 28 } },
                  { "logo", { 112, 246, 76, 50 } } };

    for (const auto& [name, area] : areas)
    {
        const double sharp = detailEnergy (dense, area * scale);
        const double blurred = detailEnergy (stretched, area * scale);
        std::cout << "[ detail   ] " << name << " at " << scale << "x: " << sharp << " painted, " << blurred
                  << " enlarged, ratio " << sharp / blurred << "\n";
        // Painted: 2.7 to 8 times the enlargement's (2x and 3x). The 1x paintings stretched
        // at paint time would give 1 for the background's areas and 1.3 to 1.5 for the knob.
        EXPECT_GE (sharp / blurred, 2.0) << name;
    }
}

INSTANTIATE_TEST_SUITE_P (EditorScale,
                          EditorSharpness,
                          ::testing::Values (2, 3),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param) + "x"; });

namespace
{
/** Where two pictures differ, as grey levels of the difference, on black. */
juce::Image differenceOf (const juce::Image& a, const juce::Image& b)
{
    juce::Image difference (juce::Image::RGB, a.getWidth(), a.getHeight(), true, juce::SoftwareImageType());

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto level = static_cast<juce::uint8> ((std::abs (p.getRed() - q.getRed())
                                                          + std::abs (p.getGreen() - q.getGreen())
                                                          + std::abs (p.getBlue() - q.getBlue()))
                                                         / 3);
            difference.setPixelAt (x, y, juce::Colour (level, level, level));
        }

    return difference;
}
} // namespace

TEST_P (EditorSharpness, DrivesReadoutIsLetteredForTheScreensDensity)
{
    // The readout alone (the editor with it less the editor without it), lettered on a dense
    // screen, against the 1x lettering enlarged: drawn from the glyphs' outlines at every
    // density, it is as much sharper as the paintings are.
    const int scale = GetParam();
    EditorSession session (0.5f);
    juce::Image with[2], without[2];

    onMessageThread (
        [&]
        {
            session.open.knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
            session.open.panel->updateUI();
            ASSERT_EQ (session.open.panel->getShownReadout(), "51 %");
            with[0] = snapshot (*session.open.editor);
            with[1] = snapshot (*session.open.editor, scale);

            session.open.panel->timerCallback (TorvaUI::readoutTimerId);
            without[0] = snapshot (*session.open.editor);
            without[1] = snapshot (*session.open.editor, scale);
        });

    const juce::Rectangle<int> box (TorvaUI::readoutX,
                                    TorvaUI::readoutY,
                                    TorvaUI::readoutWidth,
                                    TorvaUI::readoutHeight);
    const double sharp = detailEnergy (differenceOf (with[1], without[1]), box * scale);
    const double blurred =
        detailEnergy (differenceOf (enlarged (with[0], scale), enlarged (without[0], scale)), box * scale);
    std::cout << "[ detail   ] readout at " << scale << "x: " << sharp << " lettered, " << blurred
              << " enlarged, ratio " << sharp / blurred << "\n";
    EXPECT_GE (sharp / blurred, 2.0);
}
