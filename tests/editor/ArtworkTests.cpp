// What any artwork for the editor must keep: the drawing code and the layout rely on
// these sizes, transparencies and positions, whatever the pictures show. The paintings for
// dense screens (2x and 3x) keep them too, at their scale.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
struct EmbeddedArtwork
{
    const char* file;
    const char* data;
    int size;
    int width, height;
};

std::ostream& operator<< (std::ostream& out, const EmbeddedArtwork& artwork)
{
    return out << artwork.file;
}

juce::File sourceFile (const char* name)
{
    return juce::File (TORVA_SOURCE_DIR).getChildFile ("Source/Components").getChildFile (name);
}

int level (const PngFile::Pixel& p)
{
    return (p.r + p.g + p.b) / 3;
}

/** The pixel under the point at radius r and angle (degrees clockwise from up) about (100, 100),
    in the units of the 200 pixel knob, of a knob painting with scale pixels to a unit.
*/
PngFile::Pixel onRay (const PngFile& png, float degrees, float radius, int scale)
{
    const float angle = degrees * juce::MathConstants<float>::pi / 180.0f;
    const auto s = static_cast<float> (scale);
    const auto x = static_cast<int> (std::floor ((100.0f + radius * std::sin (angle)) * s));
    const auto y = static_cast<int> (std::floor ((100.0f - radius * std::cos (angle)) * s));
    return png.at (x, y);
}

/** One picture's paintings at 1x, 2x and 3x. */
struct Paintings
{
    struct File
    {
        const char* data;
        int size;
    };

    const char* name;
    int width;
    std::array<File, 3> atScale;

    PngFile decode (int scale) const
    {
        const auto& file = atScale[static_cast<size_t> (scale - 1)];
        return decodeEmbedded (file.data, file.size);
    }
};

const Paintings background{ "torva",
                            300,
                            { { { TorvaUI::torva_png, TorvaUI::torva_pngSize },
                                { TorvaUI::torva_2x_png, TorvaUI::torva_2x_pngSize },
                                { TorvaUI::torva_3x_png, TorvaUI::torva_3x_pngSize } } } };
const Paintings glow{ "torva_light",
                      300,
                      { { { TorvaUI::torva_light_png, TorvaUI::torva_light_pngSize },
                          { TorvaUI::torva_light_2x_png, TorvaUI::torva_light_2x_pngSize },
                          { TorvaUI::torva_light_3x_png, TorvaUI::torva_light_3x_pngSize } } } };
const Paintings knobBody{ "fond",
                          200,
                          { { { VeskSlider::fond_png, VeskSlider::fond_pngSize },
                              { VeskSlider::fond_2x_png, VeskSlider::fond_2x_pngSize },
                              { VeskSlider::fond_3x_png, VeskSlider::fond_3x_pngSize } } } };
const Paintings pointer{ "marque",
                         200,
                         { { { VeskSlider::marque_png, VeskSlider::marque_pngSize },
                             { VeskSlider::marque_2x_png, VeskSlider::marque_2x_pngSize },
                             { VeskSlider::marque_3x_png, VeskSlider::marque_3x_pngSize } } } };
} // namespace

class EmbeddedPng : public ::testing::TestWithParam<EmbeddedArtwork>
{
};

TEST_P (EmbeddedPng, IsTheCommittedFileByteForByte)
{
    const auto& artwork = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (sourceFile (artwork.file).loadFileAsData (file))
        << sourceFile (artwork.file).getFullPathName();

    EXPECT_EQ (static_cast<size_t> (artwork.size), file.getSize());
    EXPECT_EQ (file, juce::MemoryBlock (artwork.data, static_cast<size_t> (artwork.size)));
}

TEST_P (EmbeddedPng, IsEightBitRgbaOfItsSize)
{
    const auto& artwork = GetParam();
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
        EmbeddedArtwork{ "marque.png", VeskSlider::marque_png, VeskSlider::marque_pngSize, 200, 200 },
        EmbeddedArtwork{ "torva_2x.png", TorvaUI::torva_2x_png, TorvaUI::torva_2x_pngSize, 600, 600 },
        EmbeddedArtwork{
            "torva_light_2x.png", TorvaUI::torva_light_2x_png, TorvaUI::torva_light_2x_pngSize, 600, 600 },
        EmbeddedArtwork{ "fond_2x.png", VeskSlider::fond_2x_png, VeskSlider::fond_2x_pngSize, 400, 400 },
        EmbeddedArtwork{
            "marque_2x.png", VeskSlider::marque_2x_png, VeskSlider::marque_2x_pngSize, 400, 400 },
        EmbeddedArtwork{ "torva_3x.png", TorvaUI::torva_3x_png, TorvaUI::torva_3x_pngSize, 900, 900 },
        EmbeddedArtwork{
            "torva_light_3x.png", TorvaUI::torva_light_3x_png, TorvaUI::torva_light_3x_pngSize, 900, 900 },
        EmbeddedArtwork{ "fond_3x.png", VeskSlider::fond_3x_png, VeskSlider::fond_3x_pngSize, 600, 600 },
        EmbeddedArtwork{
            "marque_3x.png", VeskSlider::marque_3x_png, VeskSlider::marque_3x_pngSize, 600, 600 }),
    [] (const auto& testInfo)
    {
        return juce::File (testInfo.param.file)
            .getFileNameWithoutExtension()
            .removeCharacters ("_")
            .toStdString();
    });

/** The geometry checks, for the paintings at 1x, 2x and 3x: positions are in the units of
    the 1x pictures, and each pixel of a painting at scale s covers 1/s of such a unit.
*/
class ArtworkAtScale : public ::testing::TestWithParam<int>
{
};

TEST_P (ArtworkAtScale, BackgroundIsOpaqueInEveryPixel)
{
    const auto png = background.decode (GetParam());
    int translucent = 0;

    for (const auto& p : png.pixels)
        translucent += p.a != 255 ? 1 : 0;

    EXPECT_EQ (translucent, 0);
}

TEST_P (ArtworkAtScale, GlowIsABandAlongTheSeamPeakingOnTheLitRows)
{
    const int s = GetParam();
    const int size = 300 * s;
    const auto png = glow.decode (s);
    ASSERT_EQ (png.pixels.size(), static_cast<size_t> (size * size));

    // The band covers rows 123 to 176, the lit rows 149 and 150.
    const int bandTop = 123 * s, bandBottom = 177 * s;
    const int litTop = 149 * s, litBottom = 151 * s;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto p = png.at (x, y);

            if (y < bandTop || y >= bandBottom)
            {
                ASSERT_EQ (p.a, 0) << "outside the band at " << x << ", " << y;
                continue;
            }

            // One red throughout: the band's shape is in its alpha.
            if (p.a > 0)
            {
                ASSERT_GE (p.r, 200) << x << ", " << y;
                ASSERT_GE (p.r, p.g) << x << ", " << y;
                ASSERT_GE (p.r, p.b) << x << ", " << y;
            }
        }

    for (int x = 0; x < size; ++x)
    {
        // Lit across the whole width, brightest on the lit rows of every column.
        int peak = 0;

        for (int y = litTop; y < litBottom; ++y)
            peak = std::max (peak, static_cast<int> (png.at (x, y).a));

        EXPECT_GT (peak, 0) << "column " << x;

        for (int y = bandTop; y < bandBottom; ++y)
            EXPECT_LE (png.at (x, y).a, peak) << x << ", " << y;
    }

    // Fully opaque at the centre, on both sides of the seam's middle line.
    EXPECT_EQ (png.at (150 * s, 150 * s - 1).a, 255);
    EXPECT_EQ (png.at (150 * s, 150 * s).a, 255);
}

TEST_P (ArtworkAtScale, KnobBodyIsGreyWithAnOpaqueDiscAndClearCorners)
{
    const int s = GetParam();
    const int size = 200 * s;
    const auto png = knobBody.decode (s);
    ASSERT_EQ (png.pixels.size(), static_cast<size_t> (size * size));

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto p = png.at (x, y);
            ASSERT_TRUE (p.r == p.g && p.g == p.b) << "not grey at " << x << ", " << y;

            // From the pixel's centre to the knob's centre, in units of the 200 pixel knob.
            const auto unit = static_cast<float> (s);
            const float radius = std::hypot ((static_cast<float> (x) + 0.5f) / unit - 100.0f,
                                             (static_cast<float> (y) + 0.5f) / unit - 100.0f);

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

TEST_P (ArtworkAtScale, KnobBodyHasATickAtEveryTenthOfTheTurn)
{
    const int s = GetParam();
    const auto png = knobBody.decode (s);
    ASSERT_EQ (png.pixels.size(), static_cast<size_t> (200 * s * 200 * s));

    for (int tick = 0; tick <= 10; ++tick)
    {
        const float degrees = -135.0f + 27.0f * static_cast<float> (tick);

        for (float radius : { 74.0f, 77.0f, 80.0f })
        {
            const auto mark = onRay (png, degrees, radius, s);
            EXPECT_EQ (mark.a, 255) << "tick " << tick << " at radius " << radius;
            EXPECT_GE (level (mark), 100) << "tick " << tick << " at radius " << radius;

            // Halfway to the next position there is no mark.
            const auto gap = onRay (png, degrees + 13.5f, radius, s);
            EXPECT_TRUE (gap.a < 255 || level (gap) < 60) << "mark after tick " << tick;
        }
    }

    // Nothing in the gap at the bottom, outside the sweep.
    for (float degrees : { 160.0f, 180.0f, 200.0f })
        EXPECT_LT (onRay (png, degrees, 77.0f, s).a, 255) << degrees;
}

TEST_P (ArtworkAtScale, PointerIsOpaqueOnlyInItsColumnsAndRows)
{
    const int s = GetParam();
    const int size = 200 * s;
    const auto png = pointer.decode (s);
    ASSERT_EQ (png.pixels.size(), static_cast<size_t> (size * size));

    // The line fills columns 98 to 101 and runs from halfway into row 33 to halfway into
    // row 70; its dark edges lie in columns 97 and 102. Opaque where a pixel lies wholly on it.
    const auto ends = [s] (float unitRow) { return unitRow * static_cast<float> (s); };
    const auto firstOpaqueRow = static_cast<int> (std::ceil (ends (33.5f)));
    const auto lastOpaqueRow = static_cast<int> (std::floor (ends (70.5f))) - 1;
    const auto firstRow = static_cast<int> (std::floor (ends (33.5f)));
    const auto lastRow = static_cast<int> (std::ceil (ends (70.5f))) - 1;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto alpha = png.at (x, y).a;
            const bool inLine = x >= 98 * s && x < 102 * s && y >= firstOpaqueRow && y <= lastOpaqueRow;
            const bool nearLine = x >= 97 * s && x < 103 * s && y >= firstRow && y <= lastRow;

            ASSERT_EQ (alpha == 255, inLine) << x << ", " << y;

            if (!nearLine)
            {
                ASSERT_EQ (alpha, 0) << x << ", " << y;
            }

            // Symmetric about the centre line, so the turn about the centre keeps it on its ticks.
            ASSERT_EQ (alpha, png.at (size - 1 - x, y).a) << x << ", " << y;
        }

    // Light enough to read over the darkest and the brightest parts of the body.
    for (int x = 98 * s; x < 102 * s; ++x)
        EXPECT_GE (level (png.at (x, 50 * s)), 200) << x;
}

INSTANTIATE_TEST_SUITE_P (Artwork,
                          ArtworkAtScale,
                          ::testing::Values (1, 2, 3),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param) + "x"; });

struct DensePainting
{
    const Paintings* picture;
    int scale;
    float tolerance;
};

std::ostream& operator<< (std::ostream& out, const DensePainting& painting)
{
    return out << painting.picture->name << " at " << painting.scale << "x";
}

class DenseArtwork : public ::testing::TestWithParam<DensePainting>
{
};

TEST_P (DenseArtwork, AveragedDownIsTheOneXPicture)
{
    // Each s by s square of a dense painting, averaged, shows what the 1x pixel there
    // shows: the same picture with the same things in the same places. Compared in
    // premultiplied levels over 10 by 10 blocks, where antialiasing and the plate's random
    // brushing (which differs in detail from one painting to the next) average out, while a
    // screw, a letter or a tick out of place stands out.
    const auto [picture, s, tolerance] = GetParam();
    const auto oneX = picture->decode (1);
    const auto dense = picture->decode (s);
    const int size = picture->width;
    ASSERT_EQ (dense.width, size * s);

    const auto premultiplied = [] (const PngFile::Pixel& p)
    {
        const float a = static_cast<float> (p.a) / 255.0f;
        return std::array<float, 4>{ static_cast<float> (p.r) * a,
                                     static_cast<float> (p.g) * a,
                                     static_cast<float> (p.b) * a,
                                     static_cast<float> (p.a) };
    };

    constexpr int block = 10;
    float worst = 0.0f;
    juce::Point<int> worstBlock;

    for (int blockY = 0; blockY < size; blockY += block)
        for (int blockX = 0; blockX < size; blockX += block)
        {
            std::array<float, 4> difference{};

            for (int y = blockY; y < blockY + block; ++y)
                for (int x = blockX; x < blockX + block; ++x)
                {
                    const auto expected = premultiplied (oneX.at (x, y));

                    for (int dy = 0; dy < s; ++dy)
                        for (int dx = 0; dx < s; ++dx)
                        {
                            const auto shown = premultiplied (dense.at (x * s + dx, y * s + dy));

                            for (size_t c = 0; c < 4; ++c)
                                difference[c] += (shown[c] - expected[c]) / static_cast<float> (s * s);
                        }
                }

            for (auto d : difference)
                if (std::abs (d) / (block * block) > worst)
                {
                    worst = std::abs (d) / (block * block);
                    worstBlock = { blockX, blockY };
                }
        }

    EXPECT_LE (worst, tolerance) << "in the block at " << worstBlock.toString();
}

INSTANTIATE_TEST_SUITE_P (
    Artwork,
    DenseArtwork,
    ::testing::Values (DensePainting{ &background, 2, 10.0f },
                       DensePainting{ &background, 3, 10.0f },
                       DensePainting{ &glow, 2, 2.0f },
                       DensePainting{ &glow, 3, 2.0f },
                       DensePainting{ &knobBody, 2, 2.0f },
                       DensePainting{ &knobBody, 3, 2.0f },
                       DensePainting{ &pointer, 2, 2.0f },
                       DensePainting{ &pointer, 3, 2.0f }),
    [] (const auto& testInfo)
    {
        return juce::String (testInfo.param.picture->name).removeCharacters ("_").toStdString() + "_"
               + std::to_string (testInfo.param.scale) + "x";
    });
