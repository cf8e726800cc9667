#pragma once

#include "MultiResolutionImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** The Drive knob: a rotary slider drawn from two bitmaps instead of the look-and-feel.

    The spun-metal body is stretched over the whole component; the pointer is fitted
    and centred in it and turned about the component's centre through 270 degrees,
    from -135 degrees at the value 0 to +135 degrees at 1, so it meets one of the body's
    tick marks at every tenth. Besides the drawing, only the keys and what screen readers
    see differ from the plain JUCE slider.

    Both bitmaps are drawn from the paintings made for the density of the screen (1x, 2x
    or 3x); the geometry is the same for all, so the knob turns and sits alike at every scale.

    The mouse: a vertical drag of getMouseDragSensitivity() pixels (250) spans the range,
    ten times as many with Shift held (pressed or released mid-drag, the drag carries on from
    where the knob stands); the wheel, a tenth as far with Shift; a double-click, or a click
    with Ctrl (Cmd on a Mac) or Alt, returns to the double-click value (the docs name Ctrl's:
    many Linux window managers take Alt and a drag for moving windows). A context click is
    left to the panel.

    The knob takes the keyboard focus (on Tab or a click) and then the keys: the arrows move it by
    a hundredth of its range, Page Up and Page Down by a tenth, Home and End to either end,
    and Delete and Backspace to its double-click value; Shift+F10 and the Menu key ask for
    the panel's menu, Return and a typed digit for a typed value. A ring around the body,
    over the pointer's 270 degrees of travel, shows the focus while the knob has it from the keyboard: Tab and
   every key the knob uses show it, a mouse press, drag, wheel turn or double-click hides it, and a click
   gives the focus without it. Screen readers see a slider with the knob's title, its value as
    getTextFromValue gives it, and the same steps. Every change made by a key or a screen
    reader is a drag of its own for the listeners (begin, value, end), as a double-click is.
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

    /** The ring's amber, plain to see against the dark plate; what else takes the keys on
        the panel wears it too.
    */
    static constexpr juce::uint32 focusColour = 0xffffb833;

    /** The name is taken for the creator's sake only; the component name stays empty. */
    explicit VeskSlider (const juce::String& name);
    ~VeskSlider() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A context click (right button, or Ctrl and click on a Mac) is the panel's, for
        its menu: the knob neither moves nor opens a gesture for it. A click with Ctrl (Cmd
        on a Mac) or Alt alone returns to the double-click value, as a change of its own;
        any other press starts a drag.
    */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Vertical, from where the knob stood at the press: up raises it. With Shift, ten times
        finer; a change of Shift starts afresh from where the knob stands and the pointer was,
        and so does a drag past an end, from the end, so that turning back moves it at once.
    */
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** The slider's wheel step, a tenth of it with Shift. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The value keys without modifiers, Shift+F10 while a menu can be asked for, and Return
        or a digit while a typed value can be. Every other key is left unused, for the host's
        shortcuts.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The Menu key, which JUCE 7.0.5 reports only as a key held down. */
    bool keyStateChanged (bool isKeyDown) override;

    /** By Tab the ring shows, by a click it does not. Given directly, it shows too (a screen
        reader's focus), unless the focus only comes back with the window, after the user was
        in another one: then the ring is as it was.
    */
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Whether the ring shows while the knob has the focus, until the next key or mouse
        press changes it; for those who give the knob the focus on the user's behalf (after
        grabKeyboardFocus).
    */
    void setFocusRingShown (bool shouldShow);

    /** Whether the ring is drawn now: the knob has the focus, and the keyboard's kind of it. */
    bool isFocusRingShown() const;

    /** Sets the value as the user does, within the range: a change of its own for the
        listeners, or part of the drag under way. No change, no notification.
    */
    void setValueByUser (double newValue);

    /** What Shift+F10, the Menu key and a screen reader's "show menu" ask for: the panel's
        menu. Without it, those keys are left unused.
    */
    std::function<void()> onMenuRequest;

    /** What Return (with no text) and a typed digit (with that digit) ask for: an entry for
        a typed value, starting with the text. Without it, those keys are left unused.
    */
    std::function<void (const juce::String& firstText)> onValueEntryRequest;

    /** What the knob does when the keyboard's focus comes back to it with its window: the
        window system gave the window the focus again, and JUCE the knob, which had it when the
        window lost it. The panel passes it on to its entry for a typed value where one is open:
        JUCE gives the knob the focus even when the entry took it meanwhile (opened from a menu
        that had the window's focus), without telling the entry.
    */
    std::function<void()> onFocusBackWithWindow;

    /** Where the arrow keys (1) and the page keys (10) take the knob from a value, in
        hundredths of the range up or down. Without it, that many hundredths of the range.
    */
    std::function<double (double value, int hundredths)> valueAfterSteps;

    /** The pointer's clockwise turn in radians for a value: 1.5 pi (value - 0.5), worked
        out in a fixed order of float and double steps, so that the pointer lands on the same
        pixels in every build (the knob's tests compare them).
    */
    static float pointerAngle (float value) noexcept;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Where a value key takes the knob; nothing for other keys. */
    std::optional<double> valueForKey (const juce::KeyPress& key) const;

    /** What the key asks for besides a value (the menu, or the entry for a typed value);
        nothing for other keys, or while nothing is there to ask.
    */
    std::function<void()> requestForKey (const juce::KeyPress& key) const;

    /** What the last press was, until the next one. */
    enum class Press
    {
        drag,
        context, // the panel's menu
        reset    // Ctrl (Cmd) or Alt and click
    };

    /** Where the drag's current stretch began: the knob's value and the pointer's height
        then, and whether Shift was down for it.
    */
    struct DragStart
    {
        double value;
        float y;
        bool fine;
    };

    void hideFocusRing();

    MultiResolutionImage marqueImage;
    float paintedValue = 0.0f;
    MultiResolutionImage fondImage;
    Press lastPress = Press::drag;
    DragStart dragStart{ 0.0, 0.0f, false };
    float lastDragY = 0.0f;
    bool ringWanted = true; // the ring's state while focused: the keyboard's, until the mouse's
    bool focusLeftWithWindow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskSlider)
};
