#pragma once

#include "DriveEntry.h"
#include "MultiResolutionImage.h"
#include "VeskSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DriveControl;
class EditorSizeControl;
class SettingsControl;

/** The face of the unit: the background picture, a full-size glow whose
    opacity is the Drive value, the version label and the Drive knob.

    The panel reaches Drive only through a DriveControl, and the settings only through a
    SettingsControl, never the processor's insides. It learns about
    both only by polling every 50 ms, and moves the knob without notification so that
    nothing is echoed back to the host. Knob changes go to the Drive parameter with host
    notification; drags, double-clicks and wheel steps are bracketed by change gestures.

    A context click anywhere on the panel (the right button, or Ctrl and click on a Mac)
    opens the panel's menu, with an item to type Drive's value, the settings that the table
    puts in it and, where the panel's holder can change it, the editor's size. While
    oversampling is on, the factor shows in small type under the version.

    Its logical size is logicalSize square at every display and editor scale; the background
    and the glow are drawn from the paintings made for the density of the screen they land
    on (1x, 2x or 3x), as is the knob.

    The knob is the panel's one stop for the keyboard: Tab reaches it, also from a window
    that holds the focus itself, and its keys change Drive in gestures as a drag does;
    Shift+F10 or the Menu key open the menu beside it.

    While Drive is being changed by the user (a drag, the wheel, a key, a typed value) and
    while the pointer rests on the knob, its text as the host shows it ("52 %") is lettered
    on the plate under the knob, until readoutHoldMs after the last change or until the
    pointer leaves. Return or a digit on the focused knob, or the menu's "Type a value",
    open an entry in the same place for a typed value, read as the host reads typed text.

    Screen readers find the knob, titled "Drive" with the host's text for its value, the
    version label, whose description names the oversampling factor while it shows, and the
    entry while it is open; the glow and the artwork are not there for them.
*/
// The name the product's design gives the main panel, kept as it is.
class TorvaUI final : public juce::Component,
                      public juce::MultiTimer,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    // These names and the artwork's file names (torva.png, torva_light.png) are the product design's, kept.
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

    /** The panel's width and height in logical pixels, which every editor shows it at (at
        100 %) and the artwork is painted for at 1x.
    */
    static constexpr int logicalSize = 300;

    /** The panel's timers: the one that polls Drive, and the readout's, which runs from a
        change of Drive by the user for as long as the readout stays after it.
    */
    static constexpr int pollTimerId = 0;
    static constexpr int pollIntervalMs = 50;
    static constexpr int readoutTimerId = 1;
    static constexpr int readoutHoldMs = 1000;

    /** Where Drive's readout and the entry for a typed value show: on the plate between the
        knob's body (solid down to 227) and the maker's mark (from 253), clear of both by three
        points and more, where the knob's pointer never points and its focus ring does not go.
    */
    static constexpr int readoutX = 110, readoutY = 230, readoutWidth = 80, readoutHeight = 19;

    /** Where the playback factor shows while oversampling is on, under the version. */
    static constexpr int factorTextX = 256, factorTextY = 153, factorTextWidth = 40, factorTextHeight = 13;

    /** The controls (the processor, or an LV2 host's ports) outlive the panel. */
    TorvaUI (DriveControl& driveToControl, SettingsControl& settingsToControl);
    ~TorvaUI() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Receives the presses on every child as well: a context click opens the menu, and
        a press anywhere but in the open entry closes it, changing nothing.
    */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The pointer coming onto the knob and leaving it, for the readout. */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** The panel's menu, built here and nowhere else: Drive's section with "Type a value",
        which opens the entry; a section for each setting of the table that is in the menu
        (torva::settings: "Oversampling", "When rendering", "Filters", "DC filter") and, with
        a size control, "Size" (100 %, 150 %, 200 %), each a group of ticked items whose
        actions change the setting.
    */
    juce::PopupMenu createContextMenu();

    /** Shows createContextMenu() through the menu presenter: JUCE's pop-up opens at the
        mouse, or next to the component given (the knob, when the keyboard asks).
    */
    void showContextMenu (juce::Component* nextTo = nullptr);

    /** What shows the menu: by default JUCE's pop-up at the mouse, which runs the chosen
        item's action. Headless tests, which have no screen to show it on, put their own.
    */
    using MenuPresenter = std::function<void (juce::PopupMenu menu)>;
    void setMenuPresenter (MenuPresenter newPresenter);

    void timerCallback (int timerID) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** Moves the knob and the glow to the current Drive value, clamped into 0 to 1
        (NaN shows as 0), notifying no one, and shows the current oversampling factor.
    */
    void updateUI();

    /** The oversampling factor the panel shows: 1 when off. */
    int getShownOversamplingFactor() const noexcept { return shownFactor; }

    /** The text of Drive's readout as the panel shows it; empty while it shows none. */
    juce::String getShownReadout() const { return shownReadout; }

    /** Opens the entry for a typed value (if it is not open) with the keyboard's focus:
        with no text, holding Drive's text, all selected; else holding the text, the caret
        after it. Return applies it as the host reads typed text, within 0 to 1, as one
        gesture; Escape, a press elsewhere on the panel or the focus going elsewhere closes
        it without a change; text that is not a number stays, refused. Closed by a key or a
        press, it gives the focus to the knob.
    */
    void showValueEntry (const juce::String& firstText = {});

    /** The open entry, or none. */
    DriveEntry* getValueEntry() const noexcept { return valueEntry.get(); }

    /** Where the menu's size choices go; none (the default) leaves them out of the menu.
        The control outlives the panel.
    */
    void setSizeControl (EditorSizeControl* control) noexcept;

    /** For a panel in a host's window: keys that nothing on the panel uses (a shortcut, the
        space bar, a function key) go on to the host's window, where the platform leaves that to
        the plug-in (windowSystem::passKeyToHostWindow). Off by default, as for the Standalone,
        whose window is the application's own.
    */
    void passUnusedKeysToHost (bool shouldPass) noexcept;

private:
    /** The panel itself is artwork and a frame for its children, which screen readers see
        in its place.
    */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The keys that reach the panel's window with nothing in it using them. Tab, while the
        window holds the keyboard focus itself (as the Standalone's does) or nothing does: the
        focus goes to the knob (without this, JUCE moves the focus only from a component inside
        the window). Any other key but Tab, which moves the focus, goes on to the host's window
        where the panel's holder asks for it.
    */
    class WindowKeys final : public juce::KeyListener
    {
    public:
        explicit WindowKeys (TorvaUI& panelToServe);
        ~WindowKeys() override;

        /** Listens on this window (the panel's top-level component), or on none. */
        void watch (juce::Component* window);

        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

        bool passToHost = false;

    private:
        TorvaUI& panel;
        juce::Component::SafePointer<juce::Component> watched;
    };

    /** Shows or hides Drive's readout, and follows Drive while it shows. */
    void updateReadout();

    /** Return in the open entry: its text as the host reads typed text, or, where the host
        reads no number in it, the entry stays, showing the refusal.
    */
    void applyValueEntry();

    /** Closes the open entry, applying its text or not; with the focus given to the knob
        (the ring as it was when the entry opened), unless it has gone elsewhere.
    */
    void closeValueEntry (bool apply, bool focusToKnob);

    /** Draws the glow button's picture from the painting for the context's density. The
        button itself holds the 1x picture, the one the product's design gives it.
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
    SettingsControl& settings;
    EditorSizeControl* sizeControl = nullptr;
    MultiResolutionImage glowImage;
    GlowLook glowLook{ glowImage };
    std::unique_ptr<juce::ImageButton> glowButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<VeskSlider> driveKnob;
    MultiResolutionImage backgroundImage;

    /** Between the knob's drag start and drag end: the host has an open gesture. */
    bool gestureOpen = false;

    int shownFactor = 1;
    juce::String shownReadout;
    bool pointerOnKnob = false;
    std::unique_ptr<DriveEntry> valueEntry;
    bool ringAfterEntry = false;
    MenuPresenter menuPresenter;
    WindowKeys windowKeys{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaUI)
};
