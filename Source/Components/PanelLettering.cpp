#include "PanelLettering.h"

#include <cmath>

namespace PanelLettering
{
namespace
{
// The dark edge under the letters: how far below them, and how dark.
constexpr float edgeDrop = 1.0f;
constexpr juce::uint32 edgeColour = 0xe0101113;
} // namespace

juce::Font font()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold);
}

void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font(), text, 0.0f, 0.0f);
    juce::Path letters;
    glyphs.createPath (letters);

    if (letters.isEmpty())
        return;

    // Centred by the ink; the top on a whole point keeps the digits' tops crisp at 1x.
    const auto ink = letters.getBounds();
    const float top = std::round (area.getCentreY() - ink.getHeight() / 2.0f);
    letters.applyTransform (
        juce::AffineTransform::translation (area.getCentreX() - ink.getCentreX(), top - ink.getY()));

    g.setColour (juce::Colour (edgeColour));
    g.fillPath (letters, juce::AffineTransform::translation (0.0f, edgeDrop));

    const auto placed = letters.getBounds();
    g.setGradientFill (juce::ColourGradient (juce::Colour (inkTop),
                                             0.0f,
                                             placed.getY(),
                                             juce::Colour (inkFoot),
                                             0.0f,
                                             placed.getBottom(),
                                             false));
    g.fillPath (letters);
}
} // namespace PanelLettering
