#pragma once

#include "MultiResolutionImage.h"
#include "VeskSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DriveControl;
class EditorSizeControl;

/** The 300 by 300 face of the unit: the background picture, a full-size glow whose
    opacity is the Drive value, the version label and the Drive knob.

    The panel reaches Drive only through a DriveControl, never the processor's insides.
    It learns about Drive only by polling every 50 ms, and moves
    the knob without notification so that nothing is echoed back to the host. Knob
    changes go to the Drive parameter with host notification; drags, double-clicks and
    wheel steps are bracketed by change gestures.

    Its logical size is 300 by 300 at every display and editor scale; the background and
    the glow are drawn from the paintings made for the density of the screen they land on
    (1x, 2x or 3x), as is the knob.

    A right-click on the panel (outside the knob) opens its menu, which offers the sizes
    of the editor where the panel's holder can change them.
*/
class TorvaUI final : public juce::Component,
                      public juce::MultiTimer,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    /** The embedded background and glow PNG files and their sizes in bytes, painted for
        1x screens and, with _2x and _3x, for screens with 2 and 3 pixels to a point.
    */
    static const char* const torva_png;
    static const int torva_pngSize;
    static const char* const torva_light_png;
    static const int torva_light_pngSize;
    static const char* const torva_2x_png;
    static const int torva_2x_pngSize;
    static const char* const torva_light_2x_png;
    static const int torva_light_2x_pngSize;
    static const char* const torva_3x_png;
    static const int torva_3x_pngSize;
    static const char* const torva_light_3x_png;
    static const int torva_light_3x_pngSize;

    /** The panel's only timer, which polls Drive. */
    static constexpr int pollTimerId = 0;
    static constexpr int pollIntervalMs = 50;

    /** The control (the processor, or an LV2 host's port) outlives the panel. */
    explicit TorvaUI (DriveControl& driveToControl);
    ~TorvaUI() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback (int timerID) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** Moves the knob and the glow to the current Drive value, clamped into 0 to 1
        (NaN shows as 0), notifying no one.
    */
    void updateUI();

    /** Where the menu's size choices go; none (the default) leaves them out of the menu.
        The control outlives the panel.
    */
    void setSizeControl (EditorSizeControl* control) noexcept;

    /** The menu that a right-click on the panel opens, its items ready to act when picked. */
    juce::PopupMenu createContextMenu();

    /** From the glow and the label, which cover the panel: a right-click opens the menu. */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    /** Draws the glow button's picture from the painting for the context's density. The
        button itself holds the 1x picture, as it always has.
    */
    class GlowLook final : public juce::LookAndFeel_V4
    {
    public:
        explicit GlowLook (MultiResolutionImage& glowPaintings);

        void drawImageButton (juce::Graphics& g,
                              juce::Image* image,
                              int imageX,
                              int imageY,
                              int imageW,
                              int imageH,
                              const juce::Colour& overlayColour,
                              float imageOpacity,
                              juce::ImageButton& button) override;

    private:
        MultiResolutionImage& glow;
    };

    DriveControl& drive;
    EditorSizeControl* sizeControl = nullptr;
    MultiResolutionImage glowImage;
    GlowLook glowLook{ glowImage };
    std::unique_ptr<juce::ImageButton> glowButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<VeskSlider> driveKnob;
    MultiResolutionImage backgroundImage;

    /** Between the knob's drag start and drag end: the host has an open gesture. */
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaUI)
};
