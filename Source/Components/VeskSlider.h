#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The Drive knob: a rotary slider drawn from two bitmaps instead of the look-and-feel.

    The spun-metal body is stretched over the whole component; the pointer is fitted
    and centred in it and turned about the component's centre through 270 degrees,
    from -135 degrees at the value 0 to +135 degrees at 1, so it meets one of the body's
    tick marks at every tenth. Everything but the drawing is the plain JUCE slider.
*/
class VeskSlider final : public juce::Slider
{
public:
    /** The embedded PNG files of the body and the pointer, and their sizes in bytes. */
    static const char* const fond_png;
    static const int fond_pngSize;
    static const char* const marque_png;
    static const int marque_pngSize;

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
        out in the float and double steps that the drawing has always used.
    */
    static float pointerAngle (float value) noexcept;

private:
    juce::Image marqueImage;
    float paintedValue = 0.0f;
    juce::Image fondImage;
    bool contextClick = false; // from a context click's press to its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskSlider)
};
