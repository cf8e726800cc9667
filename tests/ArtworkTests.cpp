// What any artwork for the editor must keep: the drawing code and the layout rely on
// these sizes, transparencies and positions, whatever the pictures show.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One embedded picture: its file name under Source/Components, the bytes compiled into the program
// with their length, and the pixel size the tests require of it.
struct EmbeddedArtwork
{
    const char* file;
    const char* data;
    int size;
    int width, height;
};

// Lets gtest print a parameter by its file name in failure messages instead of raw bytes.
std::ostream& operator<< (std::ostream& out, const EmbeddedArtwork& artwork)
{
    return out << artwork.file;
}

juce::File sourceFile (const char* name)
{
    // The path starts from the source tree, so the comparison is against the committed file and
    // not a copy in the build folder.
    return juce::File (TORVA_SOURCE_DIR).getChildFile ("Source/Components").getChildFile (name);
}

// Brightness as the integer mean of the three colour channels, alpha ignored: (255, 200, 100)
// gives 555 / 3 = 185.
int level (const PngFile::Pixel& p)
{
    return (p.r + p.g + p.b) / 3;
}

/** The pixel under the point at radius r and angle (degrees clockwise from up) about (100, 100). */
PngFile::Pixel onRay (const PngFile& png, float degrees, float radius)
{
    // Clockwise from up: at 90 degrees sin is 1 and cos 0, so the point is (100 + r, 100); y is
    // subtracted because rows run downward, and floor picks the pixel containing the point, so
    // radius 77 at 0 degrees reads (100, 23).
    const float angle = degrees * juce::MathConstants<float>::pi / 180.0f;
    const auto x = static_cast<int> (std::floor (100.0f + radius * std::sin (angle)));
    const auto y = static_cast<int> (std::floor (100.0f - radius * std::cos (angle)));
    return png.at (x, y);
}
} // namespace

class EmbeddedPng : public ::testing::TestWithParam<EmbeddedArtwork>
{
};

// Fails when the embedded bytes no longer match the file on disk, as after the picture is changed
// without the embedded data being regenerated.
TEST_P (EmbeddedPng, IsTheCommittedFileByteForByte)
{
    const auto& artwork = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (sourceFile (artwork.file).loadFileAsData (file))
        << sourceFile (artwork.file).getFullPathName();

    // The sizes are compared on their own first, so a length mismatch is reported plainly before
    // the byte comparison.
    EXPECT_EQ (static_cast<size_t> (artwork.size), file.getSize());
    EXPECT_EQ (file, juce::MemoryBlock (artwork.data, static_cast<size_t> (artwork.size)));
}

TEST_P (EmbeddedPng, IsEightBitRgbaOfItsSize)
{
    const auto& artwork = GetParam();
    // The test support decoder must report 8-bit RGBA without interlace and exactly one pixel per
    // position; JUCE's loader must then agree on the bounds.
    const auto png = decodeEmbedded (artwork.data, artwork.size);

    EXPECT_EQ (png.width, artwork.width);
    EXPECT_EQ (png.height, artwork.height);
    EXPECT_EQ (png.bitDepth, 8);
    EXPECT_EQ (png.colourType, 6) << "RGBA, with alpha";
    EXPECT_EQ (png.interlace, 0);
    EXPECT_EQ (png.pixels.size(), static_cast<size_t> (artwork.width * artwork.height));

    // JUCE's own decoder, which the editor uses, reads it too.
    const auto image = juce::ImageFileFormat::loadFrom (artwork.data, static_cast<size_t> (artwork.size));
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (artwork.width, artwork.height));
}

INSTANTIATE_TEST_SUITE_P (
    Artwork,
    EmbeddedPng,
    ::testing::Values (
        EmbeddedArtwork{ "torva.png", TorvaUI::torva_png, TorvaUI::torva_pngSize, 300, 300 },
        EmbeddedArtwork{
            "torva_light.png", TorvaUI::torva_light_png, TorvaUI::torva_light_pngSize, 300, 300 },
        EmbeddedArtwork{ "fond.png", VeskSlider::fond_png, VeskSlider::fond_pngSize, 200, 200 },
        EmbeddedArtwork{ "marque.png", VeskSlider::marque_png, VeskSlider::marque_pngSize, 200, 200 }),
    [] (const auto& testInfo)
    {
        // Test names come from file names without the underscores: torva_light.png runs as
        // torvalight.
        return juce::File (testInfo.param.file)
            .getFileNameWithoutExtension()
            .removeCharacters ("_")
            .toStdString();
    });

TEST (Artwork, BackgroundIsOpaqueInEveryPixel)
{
    // torva.png must be fully opaque: one pixel with alpha other than 255 fails.
    const auto png = decodeEmbedded (TorvaUI::torva_png, TorvaUI::torva_pngSize);
    int translucent = 0;

    for (const auto& p : png.pixels)
        translucent += p.a != 255 ? 1 : 0;

    EXPECT_EQ (translucent, 0);
}

TEST (Artwork, GlowIsABandAlongTheSeamPeakingOnTheLitRows)
{
    const auto png = decodeEmbedded (TorvaUI::torva_light_png, TorvaUI::torva_light_pngSize);
    ASSERT_EQ (png.pixels.size(), 300u * 300u);

    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const auto p = png.at (x, y);

            // The band is rows 123 to 176, 54 rows centred on the seam between rows 149 and 150;
            // every pixel outside it must be fully transparent.
            if (y < 123 || y > 176)
            {
                ASSERT_EQ (p.a, 0) << "outside the band at " << x << ", " << y;
                continue;
            }

            // One red throughout: the band's shape is in its alpha.
            if (p.a > 0)
            {
                // Any visible pixel in the band is strongly red, at least 200 and no weaker than
                // green or blue.
                ASSERT_GE (p.r, 200) << x << ", " << y;
                ASSERT_GE (p.r, p.g) << x << ", " << y;
                ASSERT_GE (p.r, p.b) << x << ", " << y;
            }
        }

    // In each column the peak is taken from rows 149 and 150; it must be above zero and no row of
    // the band may exceed it, and at the centre column it reaches 255.
    for (int x = 0; x < 300; ++x)
    {
        // Lit across the whole width, brightest on rows 149 and 150 of every column.
        const int peak = std::max (png.at (x, 149).a, png.at (x, 150).a);
        EXPECT_GT (peak, 0) << "column " << x;

        for (int y = 123; y <= 176; ++y)
            EXPECT_LE (png.at (x, y).a, peak) << x << ", " << y;
    }

    EXPECT_EQ (png.at (150, 149).a, 255);
    EXPECT_EQ (png.at (150, 150).a, 255);
}

TEST (Artwork, KnobBodyIsGreyWithAnOpaqueDiscAndClearCorners)
{
    // Every pixel is grey; alpha is checked only inside radius 68, where it must be 255, and from
    // radius 130 outward, where it must be 0, leaving the ring between for ticks and shadow.
    const auto png = decodeEmbedded (VeskSlider::fond_png, VeskSlider::fond_pngSize);
    ASSERT_EQ (png.pixels.size(), 200u * 200u);

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto p = png.at (x, y);
            ASSERT_TRUE (p.r == p.g && p.g == p.b) << "not grey at " << x << ", " << y;

            // Distance from the pixel's centre, hence the 0.5: the corner pixel (0, 0) is hypot
            // (99.5, 99.5), about 140.7, so it must be clear.
            const float radius =
                std::hypot (static_cast<float> (x) + 0.5f - 100.0f, static_cast<float> (y) + 0.5f - 100.0f);

            if (radius <= 68.0f)
            {
                ASSERT_EQ (p.a, 255) << "disc not opaque at " << x << ", " << y;
            }

            // The corners, well outside the disc, ticks and shadow.
            if (radius >= 130.0f)
            {
                ASSERT_EQ (p.a, 0) << "corner not clear at " << x << ", " << y;
            }
        }
}

TEST (Artwork, KnobBodyHasATickAtEveryTenthOfTheTurn)
{
    const auto png = decodeEmbedded (VeskSlider::fond_png, VeskSlider::fond_pngSize);
    ASSERT_EQ (png.pixels.size(), 200u * 200u);

    // Eleven ticks from -135 to +135 degrees in steps of 27, so tick 5 points straight up; they
    // are sampled at radii 74, 77 and 80, between the opaque disc and the clear corners. The
    // bottom check at 160 to 200 degrees lies outside that sweep.
    for (int tick = 0; tick <= 10; ++tick)
    {
        const float degrees = -135.0f + 27.0f * static_cast<float> (tick);

        for (float radius : { 74.0f, 77.0f, 80.0f })
        {
            const auto mark = onRay (png, degrees, radius);
            EXPECT_EQ (mark.a, 255) << "tick " << tick << " at radius " << radius;
            EXPECT_GE (level (mark), 100) << "tick " << tick << " at radius " << radius;

            // Halfway to the next position there is no mark.
            const auto gap = onRay (png, degrees + 13.5f, radius);
            // Half a step on, 13.5 degrees, the pixel must be either translucent or darker than
            // 60, so marks cannot run together.
            EXPECT_TRUE (gap.a < 255 || level (gap) < 60) << "mark after tick " << tick;
        }
    }

    // Nothing in the gap at the bottom, outside the sweep.
    for (float degrees : { 160.0f, 180.0f, 200.0f })
        EXPECT_LT (onRay (png, degrees, 77.0f).a, 255) << degrees;
}

TEST (Artwork, PointerIsOpaqueOnlyInItsColumnsAndRows)
{
    const auto png = decodeEmbedded (VeskSlider::marque_png, VeskSlider::marque_pngSize);
    ASSERT_EQ (png.pixels.size(), 200u * 200u);

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto alpha = png.at (x, y).a;
            // The opaque part is the 4 × 36 rectangle x 98 to 101, y 34 to 69; the one-pixel
            // border around it may be partly transparent, and everything farther out must be
            // clear.
            const bool inLine = x >= 98 && x <= 101 && y >= 34 && y <= 69;
            const bool nearLine = x >= 97 && x <= 102 && y >= 33 && y <= 70;

            // Opaque exactly on the rectangle, both ways: no gap inside it and no opaque pixel
            // outside.
            ASSERT_EQ (alpha == 255, inLine) << x << ", " << y;

            if (!nearLine)
            {
                ASSERT_EQ (alpha, 0) << x << ", " << y;
            }

            // Symmetric about x = 100, so the turn about the centre keeps it on its ticks.
            ASSERT_EQ (alpha, png.at (199 - x, y).a) << x << ", " << y;
        }

    // Light enough to read over the darkest and the brightest parts of the body.
    for (int x = 98; x <= 101; ++x)
        EXPECT_GE (level (png.at (x, 50)), 200) << x;
}
