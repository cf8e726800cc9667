#include "Lettering.h"

#include <stdexcept>

namespace torva::artwork
{
juce::Font Lettering::loadFont (const juce::String& path)
{
    juce::MemoryBlock data;

    if (!juce::File (path).loadFileAsData (data) || data.isEmpty())
        throw std::runtime_error ("cannot read the font " + path.toStdString()
                                  + " (Debian package fonts-urw-base35)");

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    if (typeface == nullptr)
        throw std::runtime_error ("cannot load the font " + path.toStdString());

    return juce::Font (typeface);
}

juce::Path Lettering::line (const juce::Font& font,
                            const juce::String& text,
                            float capHeight,
                            float centreX,
                            float baselineY,
                            float tracking)
{
    // Measure a flat-topped capital at a large size, then scale: outlines come out the
    // same whatever the size, and the capitals land exactly on the pixel grid.
    const auto big = font.withHeight (200.0f).withExtraKerningFactor (tracking);

    juce::GlyphArrangement reference;
    reference.addLineOfText (big, "H", 0.0f, 0.0f);
    juce::Path capital;
    reference.createPath (capital);
    const float scale = capHeight / -capital.getBounds().getY();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (big, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    // Centred on the ink, not on the advance widths.
    path.applyTransform (juce::AffineTransform::translation (-path.getBounds().getCentreX(), 0.0f)
                             .scaled (scale)
                             .translated (centreX, baselineY));
    return path;
}
} // namespace torva::artwork
