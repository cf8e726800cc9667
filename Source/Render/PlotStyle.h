#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** The look of Torva's measured pictures (the transfer curve that torva-render plots, the
    oversampling response in the documentation): one palette, one font, one legend.
*/
namespace torva::plot
{
inline const juce::Colour background (0xfffbfbfc);
inline const juce::Colour plotBackground (0xffffffff);
inline const juce::Colour gridColour (0xffe6e8ec);
inline const juce::Colour frameColour (0xffc9cdd3);
inline const juce::Colour textColour (0xff2b2f36);
inline const juce::Colour secondaryTextColour (0xff6b717a);

/** One colour a curve, cool to hot, as the unit's glow grows with Drive. */
inline const juce::Colour curveColours[] = { juce::Colour (0xff3b7dd8),
                                             juce::Colour (0xff1fa187),
                                             juce::Colour (0xffef9b20),
                                             juce::Colour (0xffd7263d),
                                             juce::Colour (0xff7b4fc4) };

juce::Font font (float height, bool bold = false);

/** A picture of width by height points at scale pixels to the point, filled with the
    background, and the graphics that paint it in points.
*/
struct Picture
{
    Picture (int width, int height, float scale);

    juce::Image image;
    juce::Graphics g;
};

/** A rounded box over the plot with a row for each entry, 24 points apart: a line in the
    entry's colour and its name beside it. The first row's middle lies firstRow below the
    box's top; names get textWidth points.
*/
void drawLegend (juce::Graphics& g,
                 juce::Rectangle<float> box,
                 float firstRow,
                 float textWidth,
                 const std::vector<std::pair<juce::Colour, juce::String>>& entries);
} // namespace torva::plot
