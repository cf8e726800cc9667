// The editor on dense screens: it draws the paintings made for the screen's density, and
// the result is sharper than the 1x picture enlarged, which is what such screens showed.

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
