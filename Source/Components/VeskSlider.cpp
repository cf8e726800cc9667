#include "VeskSlider.h"

#include <utility>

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
}

void VeskSlider::resized()
{
    // Replaces the base slider's layout step on purpose: the knob has no text box and no
    // children, and its bitmaps fill whatever bounds the panel gives it.
}

void VeskSlider::mouseDown (const juce::MouseEvent& event)
{
    contextClick = event.mods.isPopupMenu();

    if (!contextClick)
        Slider::mouseDown (event);
}

void VeskSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!contextClick)
        Slider::mouseDrag (event);
}

void VeskSlider::mouseUp (const juce::MouseEvent& event)
{
    // The slider would close a drag that its press never opened.
    if (!std::exchange (contextClick, false))
        Slider::mouseUp (event);
}

void VeskSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        Slider::mouseDoubleClick (event);
}
