#pragma once

#include "MultiResolutionImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The Drive knob: a rotary slider drawn from two bitmaps instead of the look-and-feel.

    The spun-metal body is stretched over the whole component; the pointer is fitted
    and centred in it and turned about the component's centre through 270 degrees,
    from -135 degrees at the value 0 to +135 degrees at 1, so it meets one of the body's
    tick marks at every tenth. Everything but the drawing is the plain JUCE slider.

    Both bitmaps are drawn from the paintings made for the density of the screen (1x, 2x
    or 3x); the geometry is the same for all, so the knob turns and sits alike at every scale.
*/
// The name the product's design gives the Drive knob, kept as it is.
class VeskSlider final : public juce::Slider
{
public:
    // These names and the artwork's file names (fond.png, marque.png) are the product design's, kept.
    /** The embedded PNG files of the body and the pointer, and their sizes in bytes,
        painted for 1x screens and, with _2x and _3x, for 2 and 3 pixels to a point.
    */
    static const char* const fond_png;
    static const int fond_pngSize;
    static const char* const marque_png;
    static const int marque_pngSize;
    static const char* const fond_2x_png;
    static const int fond_2x_pngSize;
    static const char* const marque_2x_png;
    static const int marque_2x_pngSize;
    static const char* const fond_3x_png;
    static const int fond_3x_pngSize;
    static const char* const marque_3x_png;
    static const int marque_3x_pngSize;

    /** The name is taken for the creator's sake only; the component name stays empty. */
    explicit VeskSlider (const juce::String& name);
    ~VeskSlider() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A context click (right button, or Ctrl and click on a Mac) is the panel's, for
        its menu: the knob neither moves nor opens a gesture for it.
    */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** The pointer's clockwise turn in radians for a value: 1.5 pi (value - 0.5), worked
        out in a fixed order of float and double steps, so that the pointer lands on the same
        pixels in every build (the knob's tests compare them).
    */
    static float pointerAngle (float value) noexcept;

private:
    MultiResolutionImage marqueImage;
    float paintedValue = 0.0f;
    MultiResolutionImage fondImage;
    bool contextClick = false; // from a context click's press to its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskSlider)
};
