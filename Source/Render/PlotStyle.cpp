/*
 * Drawing helpers for plots: one font face, an image-backed canvas whose graphics context is
 * pre-scaled so callers draw in unscaled units, and a legend box of colour swatches with labels.
 */
#include "Render/PlotStyle.h"

namespace torva::plot
{
juce::Font font (float height, bool bold)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

Picture::Picture (int width, int height, float scale)
    : image (juce::Image::ARGB,
             juce::roundToInt (static_cast<float> (width) * scale),
             juce::roundToInt (static_cast<float> (height) * scale),
             true,
             juce::SoftwareImageType())
    , g (image)
{
    // After this, drawing at (width, height) reaches the image's scaled corner; with scale 2, a
    // 400 by 300 picture is an 800 by 600 image.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (background);
}

void drawLegend (juce::Graphics& g,
                 juce::Rectangle<float> box,
                 float firstRow,
                 float textWidth,
                 const std::vector<std::pair<juce::Colour, juce::String>>& entries)
{
    g.setColour (plotBackground.withAlpha (0.94f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (frameColour);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
    g.setFont (font (13.5f));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Rows sit 24 units apart, starting at firstRow; with firstRow 20 the third row is at
        // box.getY() + 68.
        const float y = box.getY() + firstRow + 24.0f * static_cast<float> (i);
        g.setColour (entries[i].first);
        g.drawLine (box.getX() + 14.0f, y, box.getX() + 44.0f, y, 3.0f);
        g.setColour (textColour);
        // The label box is 20 tall, centred on the row's line, and starts 10 units to the right of
        // the swatch's end.
        g.drawText (entries[i].second,
                    juce::Rectangle<float> (box.getX() + 54.0f, y - 10.0f, textWidth, 20.0f),
                    juce::Justification::centredLeft);
    }
}
} // namespace torva::plot
