// The editor as a host opens it: its parts and layout, and what it shows.

#include "EditorTestSupport.h"

#include "Components/PanelLettering.h"
#include "DSP/FloatBits.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** The background and the glow painted for screens with 1, 2 and 3 pixels to a point. */
struct PanelPaintings
{
    PngFile background, glow;
};

const PanelPaintings& panelPaintings (int scale)
{
    static const PanelPaintings paintings[] = {
        { decodeEmbedded (TorvaUI::torva_png, TorvaUI::torva_pngSize),
          decodeEmbedded (TorvaUI::torva_light_png, TorvaUI::torva_light_pngSize) },
        { decodeEmbedded (TorvaUI::torva_2x_png, TorvaUI::torva_2x_pngSize),
          decodeEmbedded (TorvaUI::torva_light_2x_png, TorvaUI::torva_light_2x_pngSize) },
        { decodeEmbedded (TorvaUI::torva_3x_png, TorvaUI::torva_3x_pngSize),
          decodeEmbedded (TorvaUI::torva_light_3x_png, TorvaUI::torva_light_3x_pngSize) },
    };
    return paintings[scale - 1];
}

/** The background with the glow drawn over it at the given opacity: the expected colour of
    a pixel that nothing else covers, on a screen with scale pixels to a point (x and y are
    that screen's pixels).
*/
juce::Colour seamUnderGlow (int x, int y, float opacity, int scale = 1)
{
    const auto& paintings = panelPaintings (scale);
    const auto b = paintings.background.at (x, y), g = paintings.glow.at (x, y);
    const float a = opacity * static_cast<float> (g.a) / 255.0f;
    const auto mix = [a] (int under, int over)
    {
        return static_cast<juce::uint8> (
            std::lround (static_cast<float> (under) * (1.0f - a) + static_cast<float> (over) * a));
    };
    return juce::Colour (mix (b.r, g.r), mix (b.g, g.g), mix (b.b, g.b));
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

juce::Image editorAtDrive (TorvaAudioProcessor& processor, OpenEditor& open, float drive, int scale = 1)
{
    juce::Image image;
    processor.getDriveParameter().setValue (drive);

    onMessageThread (
        [&]
        {
            open.panel->updateUI();
            image = snapshot (*open.editor, scale);
        });

    return image;
}
} // namespace

/** What the editor shows on screens with 1, 2 and 3 pixels to a point: the same picture,
    from the paintings made for each.
*/
class EditorOnScreen : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P (Editor,
                          EditorOnScreen,
                          ::testing::Values (1, 2, 3),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param) + "x"; });

TEST (Editor, ProcessorOffersAFixedSizeEditorWithoutKeyboardFocus)
{
    TorvaAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    OpenEditor open (processor);
    onMessageThread (
        [&]
        {
            EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
            EXPECT_FALSE (open.editor->isResizable());
            EXPECT_FALSE (open.editor->getWantsKeyboardFocus());
            EXPECT_EQ (open.panel->getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
            EXPECT_TRUE (open.panel->isVisible());
        });
}

TEST (Editor, PanelHoldsGlowLabelAndKnobBackToFront)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    onMessageThread (
        [&]
        {
            EXPECT_EQ (open.glow->getName(), "new button");
            EXPECT_EQ (open.glow->getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
            EXPECT_TRUE (open.glow->isVisible());

            // The glow looks the same in every state.
            const auto glowImage =
                juce::ImageCache::getFromMemory (TorvaUI::torva_light_png, TorvaUI::torva_light_pngSize);
            EXPECT_EQ (open.glow->getNormalImage(), glowImage);
            EXPECT_EQ (open.glow->getOverImage(), glowImage);
            EXPECT_EQ (open.glow->getDownImage(), glowImage);

            EXPECT_EQ (open.label->getName(), "new label");
            EXPECT_EQ (open.label->getBounds(), juce::Rectangle<int> (256, 96, 40, 48));
            EXPECT_EQ (open.label->getText(), TORVA_VERSION);
            EXPECT_EQ (open.label->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
            EXPECT_EQ (open.label->getFont().getHeight(), 11.0f);
            EXPECT_EQ (open.label->getFont().getStyleFlags(), juce::Font::plain);
            EXPECT_EQ (open.label->getJustificationType().getFlags(), 18);
            EXPECT_EQ (open.label->getBorderSize(), juce::BorderSize<int> (1, 5, 1, 5));
            EXPECT_FALSE (open.label->isEditable());
            EXPECT_EQ (open.label->findColour (juce::Label::textColourId),
                       juce::Colour (PanelLettering::inkTop));
            EXPECT_EQ (open.label->findColour (juce::Label::backgroundColourId).getAlpha(), 0);
            EXPECT_EQ (open.label->findColour (juce::Label::outlineColourId).getAlpha(), 0);

            EXPECT_TRUE (open.knob->getName().isEmpty());
            EXPECT_EQ (open.knob->getBounds(), juce::Rectangle<int> (40, 40, 220, 220));
            EXPECT_EQ (open.knob->getMinimum(), 0.0);
            EXPECT_EQ (open.knob->getMaximum(), 1.0);
            EXPECT_EQ (open.knob->getInterval(), 0.0);
            EXPECT_EQ (open.knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            EXPECT_EQ (open.knob->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (open.knob->getNumChildComponents(), 0);
            EXPECT_TRUE (open.knob->isDoubleClickReturnEnabled());
            EXPECT_EQ (open.knob->getDoubleClickReturnValue(), 0.2);

            EXPECT_EQ (open.panel->getTimerInterval (TorvaUI::pollTimerId), 50);
        });
}

TEST (Editor, MouseGoesToTheFrontMostChild)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    onMessageThread (
        [&]
        {
            open.editor->setVisible (true); // as the host's window shows it

            const struct
            {
                int x, y;
                juce::Component* expected;
            } targets[] = {
                { 150, 150, open.knob },
                { 40, 40, open.knob },
                { 259, 259, open.knob },
                // The strip that the label and the knob share belongs to the knob.
                { 256, 96, open.knob },
                { 259, 143, open.knob },
                { 260, 96, open.label },
                { 295, 143, open.label },
                { 5, 5, open.glow },
                { 299, 299, open.glow },
                { 20, 149, open.glow },
            };

            for (const auto& target : targets)
                EXPECT_EQ (open.editor->getComponentAt (target.x, target.y), target.expected)
                    << target.x << ", " << target.y;
        });

    // Invisible at Drive 0, the glow still takes the clicks, which change nothing.
    HostEventLog host (processor);
    processor.getDriveParameter().setValue (0.0f);

    onMessageThread (
        [&]
        {
            open.panel->updateUI();
            EXPECT_EQ (open.editor->getComponentAt (20, 149), open.glow);
            SimulatedMouse (*open.glow).click ({ 20.0f, 149.0f });
            EXPECT_EQ (open.glow->getAlpha(), 0.0f);
        });

    EXPECT_TRUE (host.events().empty());
    EXPECT_EQ (processor.getDriveParameter().getValue(), 0.0f);
}

TEST_P (EditorOnScreen, DrawsThePanelsPaintingsForTheScreenPixelForPixel)
{
    // The background and the glow are drawn one to one from the paintings made for the
    // screen's density: neither stretched from 1x nor squeezed from a denser one. (The
    // soft glow would look much the same stretched; this tells them apart.)
    const int scale = GetParam();
    TorvaAudioProcessor processor;
    OpenEditor open (processor);
    processor.getDriveParameter().setValue (1.0f); // the glow at full opacity

    const auto painting = [scale] (const char* oneX,
                                   int oneXSize,
                                   const char* twoX,
                                   int twoXSize,
                                   const char* threeX,
                                   int threeXSize)
    {
        const std::pair<const char*, int> files[] = { { oneX, oneXSize },
                                                      { twoX, twoXSize },
                                                      { threeX, threeXSize } };
        return juce::ImageCache::getFromMemory (files[scale - 1].first, files[scale - 1].second);
    };
    const auto background = painting (TorvaUI::torva_png,
                                      TorvaUI::torva_pngSize,
                                      TorvaUI::torva_2x_png,
                                      TorvaUI::torva_2x_pngSize,
                                      TorvaUI::torva_3x_png,
                                      TorvaUI::torva_3x_pngSize);
    const auto glow = painting (TorvaUI::torva_light_png,
                                TorvaUI::torva_light_pngSize,
                                TorvaUI::torva_light_2x_png,
                                TorvaUI::torva_light_2x_pngSize,
                                TorvaUI::torva_light_3x_png,
                                TorvaUI::torva_light_3x_pngSize);

    juce::Image panelAlone (juce::Image::ARGB, 300 * scale, 300 * scale, true, juce::SoftwareImageType());
    juce::Image glowAlone;

    onMessageThread (
        [&]
        {
            open.panel->updateUI();
            juce::Graphics g (panelAlone);
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
            open.panel->paint (g);
            glowAlone = snapshot (*open.glow, scale);
        });

    EXPECT_EQ (differingPixels (panelAlone, background), 0);
    EXPECT_EQ (differingPixels (glowAlone, glow), 0);
}

TEST_P (EditorOnScreen, ShowsNoWhiteWithAllItsPictures)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    for (float drive : { 0.0f, 0.2f, 0.5f, 1.0f })
    {
        const auto image = editorAtDrive (processor, open, drive, GetParam());
        int white = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                white += c.getRed() >= 250 && c.getGreen() >= 250 && c.getBlue() >= 250 ? 1 : 0;
            }

        EXPECT_EQ (white, 0) << "at Drive " << drive;
    }
}

TEST_P (EditorOnScreen, GlowShowsInProportionToDrive)
{
    const int scale = GetParam();
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    // Seam and halo points left and right of the knob's box and below the label, where
    // nothing else lies over the glow.
    const juce::Point<int> points[] = { { 8, 149 },  { 20, 150 },  { 30, 149 },  { 36, 140 },  { 25, 160 },
                                        { 12, 170 }, { 265, 150 }, { 275, 149 }, { 292, 150 }, { 285, 160 } };

    for (float drive : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto image = editorAtDrive (processor, open, drive, scale);

        // Every screen pixel of each point: both pictures are drawn one to one at every density.
        for (auto point : points)
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                {
                    const auto p = point * scale + juce::Point<int> (dx, dy);
                    const auto shown = image.getPixelAt (p.x, p.y);

                    if (drive == 0.0f)
                        EXPECT_EQ (shown, seamUnderGlow (p.x, p.y, 0.0f, scale))
                            << p.toString() << ": the bare background";
                    else
                        EXPECT_LE (channelDistance (shown, seamUnderGlow (p.x, p.y, drive, scale)), 3)
                            << p.toString() << " at Drive " << drive;
                }
    }

    // The glow really shows: at Drive 1 the seam's red is far stronger than at 0.
    const auto off = editorAtDrive (processor, open, 0.0f, scale).getPixelAt (30 * scale, 149 * scale);
    const auto full = editorAtDrive (processor, open, 1.0f, scale).getPixelAt (30 * scale, 149 * scale);
    EXPECT_GE (full.getRed() - off.getRed(), 60);
}

TEST (Editor, OutOfRangeDriveShowsTheNearerEnd)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);
    const auto atStart = editorAtDrive (processor, open, 0.0f);
    const auto atEnd = editorAtDrive (processor, open, 1.0f);

    constexpr float infinity = std::numeric_limits<float>::infinity();

    // Beyond about 8.4e6 and at the infinities, the raw value would overflow the glow's
    // 8-bit opacity and hide it; NaN would leave the knob without a pointer.
    const struct
    {
        float drive;
        double knob;
        float glow;
    } cases[] = {
        { -0.5f, 0.0, 0.0f },           { 1.5f, 1.0, 1.0f },
        { 0.5f, 0.5, 128.0f / 255.0f }, { 2.0f, 1.0, 1.0f },
        { 1.0e7f, 1.0, 1.0f },          { infinity, 1.0, 1.0f },
        { -infinity, 0.0, 0.0f },       { std::numeric_limits<float>::quiet_NaN(), 0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto image = editorAtDrive (processor, open, c.drive);

        onMessageThread (
            [&]
            {
                EXPECT_EQ (open.knob->getValue(), c.knob) << c.drive;
                EXPECT_FLOAT_EQ (open.glow->getAlpha(), c.glow) << c.drive;
            });

        // Only what is shown is clamped.
        EXPECT_EQ (torva::bitsOf (processor.getDriveParameter().getValue()), torva::bitsOf (c.drive))
            << c.drive;

        // The picture is the one at the nearer end: glow and pointer drawn as there.
        if (c.knob == 0.0 || c.knob == 1.0)
        {
            EXPECT_EQ (differingPixels (image, c.knob == 0.0 ? atStart : atEnd), 0) << c.drive;
        }
    }
}
