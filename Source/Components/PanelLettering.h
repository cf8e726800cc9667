#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The lettering the panel shows values in, in the manner of its printed legend: light
    silver, brighter at the top, with a dark edge below that sets it off the brushed metal.

    Drawn from the glyphs' outlines, so that it is as sharp as the screen at every size of
    the editor and every density of display.
*/
namespace PanelLettering
{
/** The silver at the top and at the foot of the letters. */
constexpr juce::uint32 inkTop = 0xffe8e9eb;
constexpr juce::uint32 inkFoot = 0xffc4c6ca;

/** Bold sans serif, 15 points tall. */
juce::Font font();

/** Draws the text centred in the area, its top on a whole point. */
void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);
} // namespace PanelLettering
