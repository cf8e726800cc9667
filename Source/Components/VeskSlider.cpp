#include "VeskSlider.h"

#include <cmath>
#include <utility>

namespace
{
// The keys' steps, as parts of the range: a hundredth for the arrows, a tenth for the pages.
constexpr double keyStep = 0.01;
constexpr double pageStep = 0.1;

// With Shift, a drag and a wheel turn move the knob this much of their plain way.
constexpr double fineFactor = 0.1;

// The focus ring: 2 points wide.
constexpr float focusRingThickness = 2.0f;

// The Menu key as JUCE 7.0.5 codes it: X11's keysym XK_Menu (0xff67) and Windows's virtual
// key VK_APPS (0x5d), each with that platform's flag for keys without text. Neither
// platform's peer turns it into a key press, so it can only be seen held down.
#if JUCE_WINDOWS
constexpr int menuKey = 0x10000 | 0x5d;
#elif JUCE_LINUX || JUCE_BSD
constexpr int menuKey = 0x10000000 | 0x67;
#else
constexpr int menuKey = 0; // Mac keyboards have none; there the menu is Ctrl and click
#endif

/** The knob as screen readers see it. JUCE's own slider handler would give the value as a
    bare number and step by the slider's interval; this one gives the knob's text for the
    value, steps as the arrow keys do, and offers the panel's menu.
*/
class KnobAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibilityHandler (VeskSlider& knobToWrap)
        : AccessibilityHandler (
            knobToWrap,
            juce::AccessibilityRole::slider,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::showMenu,
                                                    [&knobToWrap]
                                                    {
                                                        if (knobToWrap.onMenuRequest != nullptr)
                                                            knobToWrap.onMenuRequest();
                                                    }),
            { std::make_unique<Value> (knobToWrap) })
    {
    }

private:
    class Value final : public juce::AccessibilityValueInterface
    {
    public:
        explicit Value (VeskSlider& knobToWrap)
            : knob (knobToWrap)
        {
        }

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return knob.getValue(); }
        juce::String getCurrentValueAsString() const override
        {
            return knob.getTextFromValue (knob.getValue());
        }
        void setValue (double newValue) override { knob.setValueByUser (newValue); }
        void setValueAsString (const juce::String& text) override
        {
            knob.setValueByUser (knob.getValueFromText (text));
        }

        AccessibleValueRange getRange() const override
        {
            return { { knob.getMinimum(), knob.getMaximum() }, keyStep * knob.getRange().getLength() };
        }

    private:
        VeskSlider& knob;
    };
};
} // namespace

// Shared through the image cache, so every open editor uses one decoded copy.
VeskSlider::VeskSlider (const juce::String&)
    : marqueImage ({ marque_png, marque_pngSize },
                   { marque_2x_png, marque_2x_pngSize },
                   { marque_3x_png, marque_3x_pngSize })
    , fondImage (
          { fond_png, fond_pngSize }, { fond_2x_png, fond_2x_pngSize }, { fond_3x_png, fond_3x_pngSize })
{
    paintedValue = 0.0f;
    setSize (200, 200); // the bitmaps' own size
    setWantsKeyboardFocus (true);

    // The drag is the knob's own (mouseDrag): no modifier switches the slider to its
    // velocity mode, whose steps would mix with Shift's.
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

VeskSlider::~VeskSlider() = default;

float VeskSlider::pointerAngle (float value) noexcept
{
    const float turns = (value - 0.5f) * 6.0f;
    return static_cast<float> (static_cast<double> (turns) * 3.141592653589793 / 4.0);
}

void VeskSlider::paint (juce::Graphics& g)
{
    // Opaque, so both bitmaps are drawn at full opacity in their own colours.
    g.setColour (juce::Colours::black);

    // The paintings for the density of the screen; the turn below does not change it.
    const auto body = fondImage.forContext (g);
    const auto pointer = marqueImage.forContext (g);

    g.drawImage (body,
                 0,
                 0,
                 proportionOfWidth (1.0f),
                 proportionOfHeight (1.0f),
                 0,
                 0,
                 body.getWidth(),
                 body.getHeight(),
                 false);

    paintedValue = static_cast<float> (getValue());

    const auto bounds = getLocalBounds();
    g.saveState();

    // Whole pixels: the pointer bitmap is centred on a pixel corner.
    const auto pivotX = static_cast<float> (bounds.getWidth() / 2);
    const auto pivotY = static_cast<float> (bounds.getHeight() / 2);

    g.addTransform (juce::AffineTransform().rotated (pointerAngle (paintedValue), pivotX, pivotY));
    g.drawImageWithin (pointer,
                       bounds.getX(),
                       bounds.getY(),
                       bounds.getWidth(),
                       bounds.getHeight(),
                       juce::RectanglePlacement::centred,
                       false);
    g.restoreState();

    if (isFocusRingShown())
    {
        // Round the body, beyond its ticks, where the panel is dark; the same pivot. Over the
        // pointer's travel only, as the ticks are: open below the knob, where Drive's readout
        // shows with it and the maker's mark is.
        const auto radius = 0.45f * static_cast<float> (juce::jmin (bounds.getWidth(), bounds.getHeight()));
        juce::Path arc;
        arc.addCentredArc (pivotX,
                           pivotY,
                           radius,
                           radius,
                           0.0f,
                           pointerAngle (0.0f),
                           pointerAngle (1.0f),
                           true);
        g.setColour (juce::Colour (focusColour));
        g.strokePath (arc,
                      juce::PathStrokeType (focusRingThickness,
                                            juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    }
}

void VeskSlider::resized()
{
    // Replaces the base slider's layout step on purpose: the knob has no text box and no
    // children, and its bitmaps fill whatever bounds the panel gives it.
}

void VeskSlider::mouseDown (const juce::MouseEvent& event)
{
    // Ctrl and click is the context click on a Mac, where Cmd and click resets instead.
    const auto keys = event.mods.withoutMouseButtons();
    const bool resetKeys = keys == juce::ModifierKeys (juce::ModifierKeys::commandModifier)
                           || keys == juce::ModifierKeys (juce::ModifierKeys::altModifier);

    lastPress = event.mods.isPopupMenu()                     ? Press::context
                : resetKeys && event.mods.isLeftButtonDown() ? Press::reset
                                                             : Press::drag;

    if (lastPress == Press::context)
        return;

    hideFocusRing();

    if (lastPress == Press::reset)
    {
        if (isDoubleClickReturnEnabled())
            setValueByUser (getDoubleClickReturnValue());

        return;
    }

    dragStart = { getValue(), event.position.y, event.mods.isShiftDown() };
    lastDragY = event.position.y;
    Slider::mouseDown (event);
}

void VeskSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (lastPress != Press::drag || getThumbBeingDragged() < 0)
        return;

    // Shift pressed or released: from here on at the other rate, from where the knob
    // stands and the pointer was, so that the knob does not jump.
    const bool fine = event.mods.isShiftDown();

    if (fine != dragStart.fine)
        dragStart = { getValue(), lastDragY, fine };

    lastDragY = event.position.y;

    // As the slider's own vertical drag reckons it, the distance scaled for Shift.
    const double perPixel = (fine ? fineFactor : 1.0) / getMouseDragSensitivity();
    const double proportion =
        valueToProportionOfLength (dragStart.value) + (dragStart.y - event.position.y) * perPixel;
    const double withinRange = juce::jlimit (0.0, 1.0, proportion);
    setValue (proportionOfLengthToValue (withinRange), juce::sendNotificationSync);

    // Past an end the drag starts afresh there, so that the knob moves as soon as the pointer
    // turns back, not only once it has come back past the end.
    if (withinRange != proportion)
        dragStart = { getValue(), event.position.y, fine };
}

void VeskSlider::mouseUp (const juce::MouseEvent& event)
{
    // The slider would close a drag that its press never opened.
    if (lastPress == Press::drag)
        Slider::mouseUp (event);
}

void VeskSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // After a context click or a reset click, the second press has done all there is to do.
    if (lastPress != Press::drag)
        return;

    hideFocusRing();
    Slider::mouseDoubleClick (event);
}

void VeskSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    hideFocusRing();
    auto turn = wheel;

    if (event.mods.isShiftDown())
    {
        turn.deltaX *= static_cast<float> (fineFactor);
        turn.deltaY *= static_cast<float> (fineFactor);
    }

    Slider::mouseWheelMove (event, turn);
}

bool VeskSlider::keyPressed (const juce::KeyPress& key)
{
    if (const auto request = requestForKey (key))
    {
        setFocusRingShown (true);
        request();
        return true;
    }

    const auto target = valueForKey (key);

    if (!target.has_value())
        return false;

    setFocusRingShown (true);
    setValueByUser (*target);
    return true;
}

std::function<void()> VeskSlider::requestForKey (const juce::KeyPress& key) const
{
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
        return onMenuRequest;

    if (onValueEntryRequest == nullptr)
        return {};

    if (key == juce::KeyPress::returnKey)
        return [request = onValueEntryRequest] { request ({}); };

    // A digit as typed, with Shift where the keyboard's layout needs it for digits; with
    // Ctrl, Alt or Cmd it is a shortcut, the host's.
    const auto typed = key.getTextCharacter();
    const auto mods = key.getModifiers();

    if (typed >= '0' && typed <= '9' && !(mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
        return [request = onValueEntryRequest, typed] { request (juce::String::charToString (typed)); };

    return {};
}

std::optional<double> VeskSlider::valueForKey (const juce::KeyPress& key) const
{
    // A key compared with a bare key code matches only without modifiers, which stay the
    // host's.
    const double value = getValue();
    const double range = getRange().getLength();

    const auto step = [this, value, range] (int hundredths)
    {
        return valueAfterSteps != nullptr ? valueAfterSteps (value, hundredths)
                                          : value + hundredths * keyStep * range;
    };
    const int pageHundredths = static_cast<int> (std::lround (pageStep / keyStep));

    if (key == juce::KeyPress::upKey || key == juce::KeyPress::rightKey)
        return step (1);

    if (key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey)
        return step (-1);

    if (key == juce::KeyPress::pageUpKey)
        return step (pageHundredths);

    if (key == juce::KeyPress::pageDownKey)
        return step (-pageHundredths);

    if (key == juce::KeyPress::homeKey)
        return getMinimum();

    if (key == juce::KeyPress::endKey)
        return getMaximum();

    if ((key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
        && isDoubleClickReturnEnabled())
        return getDoubleClickReturnValue();

    return std::nullopt;
}

bool VeskSlider::keyStateChanged (bool isKeyDown)
{
    if constexpr (menuKey != 0)
        if (isKeyDown && onMenuRequest != nullptr && juce::KeyPress::isKeyCurrentlyDown (menuKey))
        {
            setFocusRingShown (true);
            onMenuRequest();
            return true;
        }

    return false;
}

void VeskSlider::setValueByUser (double newValue)
{
    if (std::isnan (newValue))
        return;

    newValue = juce::jlimit (getMinimum(), getMaximum(), newValue);

    if (newValue == getValue())
        return;

    // Within a drag, the change belongs to the drag's gesture; a second one would close it.
    if (getThumbBeingDragged() >= 0)
    {
        setValue (newValue, juce::sendNotificationSync);
        return;
    }

    const ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

void VeskSlider::focusGained (FocusChangeType cause)
{
    // Given directly: by a screen reader, or back with the window after the user was in
    // another one, as it was then.
    const bool backWithWindow = cause == focusChangedDirectly && focusLeftWithWindow;

    if (cause == focusChangedByTabKey || (cause == focusChangedDirectly && !backWithWindow))
        ringWanted = true;
    else if (cause == focusChangedByMouseClick)
        ringWanted = false;

    repaint();

    if (backWithWindow && onFocusBackWithWindow != nullptr)
        onFocusBackWithWindow();
}

void VeskSlider::focusLost (FocusChangeType cause)
{
    // JUCE tells a window's loss of the keyboard as a click, the focus then with no one.
    focusLeftWithWindow = cause == focusChangedByMouseClick && getCurrentlyFocusedComponent() == nullptr;
    repaint();
}

void VeskSlider::setFocusRingShown (bool shouldShow)
{
    if (std::exchange (ringWanted, shouldShow) != shouldShow && hasKeyboardFocus (false))
        repaint();
}

bool VeskSlider::isFocusRingShown() const
{
    return ringWanted && hasKeyboardFocus (false);
}

void VeskSlider::hideFocusRing()
{
    setFocusRingShown (false);
}

std::unique_ptr<juce::AccessibilityHandler> VeskSlider::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibilityHandler> (*this);
}
