#pragma once

#include "VeskSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DriveControl;

/** The 300 by 300 face of the unit: the background picture, a full-size glow whose
    opacity is the Drive value, the version label and the Drive knob.

    The panel reaches Drive only through a DriveControl, never the processor's insides.
    It learns about Drive only by polling every 50 ms, and moves
    the knob without notification so that nothing is echoed back to the host. Knob
    changes go to the Drive parameter with host notification; drags, double-clicks and
    wheel steps are bracketed by change gestures.
*/
class TorvaUI final : public juce::Component,
                      public juce::MultiTimer,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    /** The embedded background and glow PNG files and their sizes in bytes. */
    static const char* const torva_png;
    static const int torva_pngSize;
    static const char* const torva_light_png;
    static const int torva_light_pngSize;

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

private:
    DriveControl& drive;
    std::unique_ptr<juce::ImageButton> glowButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<VeskSlider> driveKnob;
    juce::Image backgroundImage;

    /** Between the knob's drag start and drag end: the host has an open gesture. */
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaUI)
};
