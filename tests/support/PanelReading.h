#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The panel as a picture of it shows Drive, read as a user reads it: where the knob's
    pointer points, and how strongly the glow shines. A panel that follows Drive shows the
    same value in both; one that has not repainted since it opened shows the knob at 0 and
    the glow at full strength whatever Drive is.
*/
struct PanelReading
{
    /** Where the panel's top left corner lies in the picture. */
    juce::Point<int> origin;

    /** The Drive value that the pointer's bearing stands for: 0 at 135 degrees left of
        straight up, 1 at 135 degrees right.
    */
    float knob = 0.0f;

    /** The glow's opacity, which is the Drive value, 0 to 1. */
    float glow = 0.0f;

    /** How far from the true value either reading may be. The pointer's bearing reads to
        within a degree (0.004); JUCE's software renderer draws a part-transparent glow about
        3/255 weaker than its opacity.
    */
    static constexpr float tolerance = 0.02f;

    /** Both readings are within the tolerance of the Drive value. */
    bool shows (float drive) const noexcept;
};

/** Finds the panel, drawn at 300 by 300 pixels, in a picture such as a screenshot of a
    window (title bar and other controls around it) and reads it. Nothing when no part of
    the picture is the panel's background.
*/
std::optional<PanelReading> readPanel (const juce::Image& picture);
