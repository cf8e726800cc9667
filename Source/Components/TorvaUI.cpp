#include "TorvaUI.h"

#include "Controls/DriveControl.h"
#include "Controls/EditorSizeControl.h"
#include "Controls/SettingsControl.h"
#include "DSP/OverdriveCurve.h"
#include "PanelLettering.h"
#include "WindowSystem/WindowSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
/** The playback factor's label, as the menu shows it. */
juce::String factorText (int factor)
{
    const auto* choice = torva::settings::oversampling.choices.withValue (factor);
    return choice != nullptr ? juce::String (choice->label.c_str()) : juce::String();
}

/** What a screen reader finds for the factor under the version: the menu's words. */
juce::String factorDescription (int factor)
{
    return factor > 1 ? juce::String (torva::settings::oversampling.name) + " " + factorText (factor)
                      : juce::String();
}
} // namespace

TorvaUI::WindowKeys::WindowKeys (TorvaUI& panelToServe)
    : panel (panelToServe)
{
}

TorvaUI::WindowKeys::~WindowKeys()
{
    watch (nullptr);
}

void TorvaUI::WindowKeys::watch (juce::Component* window)
{
    if (watched.getComponent() == window)
        return;

    if (auto* previous = watched.getComponent())
        previous->removeKeyListener (this);

    watched = window;

    if (window != nullptr)
        window->addKeyListener (this);
}

bool TorvaUI::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Listening on the window, this hears a key after everything inside it has refused it.
    // JUCE itself takes every Tab that is left, to move the focus.
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return passToHost && watched != nullptr && windowSystem::passKeyToHostWindow (*watched, key);

    if (key.getModifiers().withoutFlags (juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
        return false;

    // Focus inside the window moves on as JUCE moves it; only a window that holds the focus
    // itself, or has none, would leave Tab unused.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && focused != watched.getComponent())
        return false;

    panel.driveKnob->grabKeyboardFocus();
    panel.driveKnob->setFocusRingShown (true);
    return panel.driveKnob->hasKeyboardFocus (false);
}

TorvaUI::GlowLook::GlowLook (MultiResolutionImage& glowPaintings)
    : glow (glowPaintings)
{
}

void TorvaUI::GlowLook::drawImageButton (juce::Graphics& g,
                                         juce::Image* image,
                                         int imageX,
                                         int imageY,
                                         int imageW,
                                         int imageH,
                                         const juce::Colour& overlayColour,
                                         float imageOpacity,
                                         juce::ImageButton& button)
{
    // Same place, same opacity; only the pixels behind it are denser where the screen is.
    auto sharpest = image != nullptr ? glow.forContext (g) : juce::Image();
    LookAndFeel_V4::drawImageButton (g,
                                     sharpest.isValid() ? &sharpest : image,
                                     imageX,
                                     imageY,
                                     imageW,
                                     imageH,
                                     overlayColour,
                                     imageOpacity,
                                     button);
}

TorvaUI::TorvaUI (DriveControl& driveToControl, SettingsControl& settingsToControl)
    : drive (driveToControl)
    , settings (settingsToControl)
    , glowImage ({ torva_light_png, torva_light_pngSize },
                 { torva_light_2x_png, torva_light_2x_pngSize },
                 { torva_light_3x_png, torva_light_3x_pngSize })
    , backgroundImage ({ torva_png, torva_pngSize },
                       { torva_2x_png, torva_2x_pngSize },
                       { torva_3x_png, torva_3x_pngSize })
{
    // Children are created back to front.
    // The child's name, "new button", is the product design's, kept as it is.
    glowButton = std::make_unique<juce::ImageButton> ("new button");
    addAndMakeVisible (glowButton.get(), -1);
    glowButton->addListener (this);
    glowButton->setLookAndFeel (&glowLook);

    // Decoration: no stop for Tab, nothing for a screen reader, and a click on it leaves
    // the focus where it is.
    glowButton->setWantsKeyboardFocus (false);
    glowButton->setMouseClickGrabsKeyboardFocus (false);
    glowButton->setAccessible (false);

    // The glow looks the same in every state, and its transparent pixels still take
    // clicks, which do nothing.
    const auto none = juce::Colours::transparentBlack;
    glowButton->setImages (false,
                           true,
                           true,
                           glowImage.atResolution (1),
                           1.0f,
                           none,
                           juce::Image(),
                           1.0f,
                           none,
                           juce::Image(),
                           1.0f,
                           none,
                           0.0f);

    // The child's name, "new label", is the product design's, kept as it is.
    versionLabel = std::make_unique<juce::Label> ("new label");
    addAndMakeVisible (versionLabel.get(), -1);
    versionLabel->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::plain));
    versionLabel->setJustificationType (juce::Justification::bottomRight);
    versionLabel->setEditable (false, false, false);
    // In the panel's lettering silver, as is the factor under it: black type, the product
    // design's first choice, is all but lost on the dark seam.
    versionLabel->setColour (juce::Label::textColourId, juce::Colour (PanelLettering::inkTop));
    versionLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    versionLabel->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    versionLabel->setMouseClickGrabsKeyboardFocus (false);

    driveKnob = std::make_unique<VeskSlider> ("new slider");
    addAndMakeVisible (driveKnob.get(), -1);
    driveKnob->setRange (0.0, 1.0, 0.0);
    driveKnob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    driveKnob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    driveKnob->addListener (this);

    // A double-click returns to the default Drive, as Delete and Backspace do.
    driveKnob->setDoubleClickReturnValue (true, torva::defaultDriveOnTheKnob);

    // For screen readers: the title (the component keeps its empty name), and the value
    // in the host's words, both ways.
    driveKnob->setTitle (torva::settings::drive.name);
    driveKnob->textFromValueFunction = [this] (double value)
    { return juce::String (drive.getTextForDrive (static_cast<float> (value))); };
    driveKnob->valueFromTextFunction = [this] (const juce::String& text)
    {
        const auto value = drive.getDriveForText (text.toStdString());
        return value.has_value() ? static_cast<double> (*value) : driveKnob->getValue();
    };
    driveKnob->onMenuRequest = [this] { showContextMenu (driveKnob.get()); };
    driveKnob->onValueEntryRequest = [this] (const juce::String& firstText) { showValueEntry (firstText); };

    // The entry keeps the keys while it is open, also when the window's focus comes back to
    // the knob that had it before (after a menu picked with the mouse opened the entry).
    driveKnob->onFocusBackWithWindow = [this]
    {
        if (valueEntry != nullptr)
            valueEntry->grabKeyboardFocus();
    };

    // The keys step by the host's whole percentages, so that each step shows the next one:
    // the text truncates, and 0.52 + 0.01 is a float that still shows "52 %".
    driveKnob->valueAfterSteps = [this] (double value, int hundredths)
    {
        const int shown = juce::String (drive.getTextForDrive (static_cast<float> (value))).getIntValue();
        const auto next = drive.getDriveForText (std::to_string (shown + hundredths));
        return next.has_value() ? static_cast<double> (*next) : value + hundredths * 0.01;
    };

    versionLabel->setText (JucePlugin_VersionString, juce::dontSendNotification);

    // The children cover the whole panel: their presses come here too, for the menu.
    glowButton->addMouseListener (this, false);
    versionLabel->addMouseListener (this, false);
    driveKnob->addMouseListener (this, false);

    setSize (logicalSize, logicalSize);

    // Up to date before the first paint: the knob and the glow show the current Drive from
    // the moment the editor opens, not from the first poll 50 ms later.
    updateUI();
}

TorvaUI::~TorvaUI()
{
    // Children go first, in creation order; the panel stays registered with them as
    // they are deleted before it. An open entry goes unapplied.
    valueEntry.reset();
    glowButton.reset();
    versionLabel.reset();
    driveKnob.reset();

    // Closed mid-drag: the knob's own drag end arrives while it is being deleted, when it
    // is no longer ours to recognise, so close the host's gesture here.
    if (gestureOpen)
        drive.endDriveGesture();
}

void TorvaUI::visibilityChanged()
{
    if (isVisible())
        startTimer (pollTimerId, pollIntervalMs);
    else
        stopTimer (pollTimerId);
}

void TorvaUI::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    windowKeys.watch (window != this ? window : nullptr);
}

std::unique_ptr<juce::AccessibilityHandler> TorvaUI::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void TorvaUI::paint (juce::Graphics& g)
{
    // White shows only if the background is missing: the picture is opaque.
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);

    // One to one at every density: each logical pixel from 1, 2 or 3 painted ones across.
    const auto background = backgroundImage.forContext (g);
    g.drawImage (background,
                 0,
                 0,
                 logicalSize,
                 logicalSize,
                 0,
                 0,
                 background.getWidth(),
                 background.getHeight(),
                 false);
}

void TorvaUI::paintOverChildren (juce::Graphics& g)
{
    // Nothing while it shows nothing: the idle panel is its artwork, pixel for pixel.
    if (shownReadout.isNotEmpty())
        PanelLettering::draw (
            g,
            shownReadout,
            juce::Rectangle<int> (readoutX, readoutY, readoutWidth, readoutHeight).toFloat());

    // Only while oversampling is on: off, the panel shows its artwork and the version alone.
    if (shownFactor <= 1)
        return;

    g.setColour (versionLabel->findColour (juce::Label::textColourId));
    g.setFont (versionLabel->getFont());
    g.drawText (factorText (shownFactor),
                factorTextX,
                factorTextY,
                factorTextWidth,
                factorTextHeight,
                juce::Justification::topRight,
                false);
}

void TorvaUI::resized()
{
    // Fixed layout, matching the artwork.
    glowButton->setBounds (0, 0, logicalSize, logicalSize);
    versionLabel->setBounds (256, 96, 40, 48);
    driveKnob->setBounds (40, 40, 220, 220);
}

void TorvaUI::timerCallback (int timerID)
{
    if (timerID == pollTimerId)
    {
        updateUI();

        // Whatever the window system has told JUCE and JUCE has yet to handle (a new size's
        // repaint, the focus coming back), handled now rather than at the user's next input.
        windowSystem::handleWaitingEvents();
    }
    else if (timerID == readoutTimerId)
    {
        stopTimer (readoutTimerId);
        updateReadout();
    }
}

void TorvaUI::updateUI()
{
    // A host may store any float in Drive. Show it within what the knob and the glow can
    // show: unclamped, a huge value or an infinity overflows the glow's 8-bit opacity and
    // hides it, and NaN leaves the knob without a pointer. Drive itself stays as it is.
    const float value = drive.getDrive();
    const float shown = std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 1.0f);

    // No notification: a polled value must never travel back to the host.
    driveKnob->setValue (static_cast<double> (shown), juce::dontSendNotification);
    glowButton->setAlpha (shown);

    if (const int factor = settings.getSettings().valueOf (torva::settings::oversampling);
        factor != shownFactor)
    {
        shownFactor = factor;
        repaint (factorTextX, factorTextY, factorTextWidth, factorTextHeight);
        versionLabel->setDescription (factorDescription (factor));
    }

    updateReadout();
}

void TorvaUI::updateReadout()
{
    const bool dragging = driveKnob->getThumbBeingDragged() >= 0;
    const bool show = valueEntry == nullptr && (pointerOnKnob || dragging || isTimerRunning (readoutTimerId));
    auto text = show ? driveKnob->getTextFromValue (driveKnob->getValue()) : juce::String();

    if (text != shownReadout)
    {
        shownReadout = std::move (text);
        repaint (readoutX, readoutY, readoutWidth, readoutHeight);
    }
}

void TorvaUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider != driveKnob.get())
        return;

    drive.setDriveByUser (static_cast<float> (driveKnob->getValue()));

    // Shown from now until a while after the last change.
    startTimer (readoutTimerId, readoutHoldMs);
    updateReadout();
}

void TorvaUI::sliderDragStarted (juce::Slider* slider)
{
    if (slider == driveKnob.get())
    {
        gestureOpen = true;
        drive.beginDriveGesture();
        updateReadout();
    }
}

void TorvaUI::sliderDragEnded (juce::Slider* slider)
{
    if (slider == driveKnob.get())
    {
        gestureOpen = false;
        drive.endDriveGesture();
        updateReadout();
    }
}

void TorvaUI::setSizeControl (EditorSizeControl* control) noexcept
{
    sizeControl = control;
}

void TorvaUI::passUnusedKeysToHost (bool shouldPass) noexcept
{
    windowKeys.passToHost = shouldPass;
}

void TorvaUI::buttonClicked (juce::Button*)
{
    // The glow is decoration; clicks on it do nothing.
}

void TorvaUI::mouseDown (const juce::MouseEvent& event)
{
    // The entry's own presses do not come here: this one is elsewhere.
    closeValueEntry (false, true);

    if (event.mods.isPopupMenu())
        showContextMenu();
}

void TorvaUI::mouseEnter (const juce::MouseEvent& event)
{
    if (event.eventComponent == driveKnob.get())
    {
        pointerOnKnob = true;
        updateReadout();
    }
}

void TorvaUI::mouseExit (const juce::MouseEvent& event)
{
    if (event.eventComponent == driveKnob.get())
    {
        // Gone with the pointer, whatever changed last.
        pointerOnKnob = false;
        stopTimer (readoutTimerId);
        updateReadout();
    }
}

void TorvaUI::showValueEntry (const juce::String& firstText)
{
    if (valueEntry != nullptr)
        return;

    // Given back as it was: a keyboard user's ring comes back with the focus.
    ringAfterEntry = driveKnob->isFocusRingShown();

    valueEntry = std::make_unique<DriveEntry>();
    valueEntry->setBounds (readoutX, readoutY, readoutWidth, readoutHeight);
    valueEntry->setText (firstText.isNotEmpty() ? firstText
                                                : driveKnob->getTextFromValue (driveKnob->getValue()),
                         false);
    valueEntry->onApply = [this] { applyValueEntry(); };
    valueEntry->onCancel = [this] { closeValueEntry (false, true); };

    // Told after the event, when the focus may have gone to the knob or another window.
    valueEntry->onFocusLost = [this]
    {
        if (valueEntry != nullptr && !valueEntry->hasKeyboardFocus (true))
            closeValueEntry (false, false);
    };

    addAndMakeVisible (*valueEntry);
    updateReadout();

    if (isShowing())
        valueEntry->grabKeyboardFocus();

    if (firstText.isEmpty())
        valueEntry->selectAll();
    else
        valueEntry->moveCaretToEnd();
}

void TorvaUI::applyValueEntry()
{
    if (valueEntry == nullptr)
        return;

    if (!drive.getDriveForText (valueEntry->getText().toStdString()).has_value())
    {
        valueEntry->refuse();
        return;
    }

    closeValueEntry (true, true);
}

void TorvaUI::closeValueEntry (bool apply, bool focusToKnob)
{
    if (valueEntry == nullptr)
        return;

    // Out of the member first: from here, the entry's loss of the focus closes nothing.
    const std::unique_ptr<DriveEntry> closing (std::move (valueEntry));
    const auto text = closing->getText();

    if (focusToKnob && isShowing() && !driveKnob->hasKeyboardFocus (false))
    {
        driveKnob->grabKeyboardFocus();
        driveKnob->setFocusRingShown (ringAfterEntry);
    }

    removeChildComponent (closing.get());

    // As a screen reader's typed value: the host's reading, within the range, one gesture;
    // text without a number leaves Drive where it is.
    if (apply)
        driveKnob->setValueByUser (driveKnob->getValueFromText (text));

    updateReadout();
}

juce::PopupMenu TorvaUI::createContextMenu()
{
    const auto current = settings.getSettings();

    // The actions run after the menu has gone, when the panel may have gone too.
    const juce::Component::SafePointer<TorvaUI> panel (this);
    juce::PopupMenu menu;

    // Drive itself, to the value the user types.
    menu.addSectionHeader (torva::settings::drive.name);
    menu.addItem (juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6")),
                  [panel]
                  {
                      if (panel != nullptr)
                          panel->showValueEntry();
                  });

    for (const auto* setting : torva::settings::all)
    {
        if (!setting->inMenu)
            continue;

        menu.addSectionHeader (setting->name);

        for (const auto& choice : setting->choices)
            menu.addItem (choice.label.c_str(),
                          true,
                          current.valueOf (*setting) == choice.value,
                          [panel, setting, value = choice.value]
                          {
                              if (panel == nullptr)
                                  return;

                              panel->settings.setChoiceByUser (*setting, value);
                              panel->updateUI();
                          });
    }

    // The editor's size, where the panel's holder can change it; kept per user, not in
    // the plug-in's state.
    if (sizeControl != nullptr)
    {
        menu.addSectionHeader ("Size");

        for (const int percent : EditorSizeControl::offeredSizes)
            menu.addItem (juce::String (percent) + " %",
                          true,
                          percent == sizeControl->getSizePercent(),
                          [panel, percent]
                          {
                              if (panel != nullptr && panel->sizeControl != nullptr)
                                  panel->sizeControl->setSizePercent (percent);
                          });
    }

    return menu;
}

void TorvaUI::showContextMenu (juce::Component* nextTo)
{
    if (menuPresenter != nullptr)
    {
        menuPresenter (createContextMenu());
        return;
    }

    auto options = juce::PopupMenu::Options().withDeletionCheck (*this);

    // Opened from the keyboard, the menu belongs beside the focused knob, not wherever the
    // mouse happens to be.
    if (nextTo != nullptr)
        options = options.withTargetComponent (nextTo);

    createContextMenu().showMenuAsync (options);
}

void TorvaUI::setMenuPresenter (MenuPresenter newPresenter)
{
    menuPresenter = std::move (newPresenter);
}
