#include "DriveEntry.h"

#include "PanelLettering.h"
#include "Settings/SettingsTable.h"
#include "VeskSlider.h"

namespace
{
/** F1 to F35, with or without modifiers: the host's, as a text field has no use for them. */
bool isFunctionKey (const juce::KeyPress& key)
{
    using K = juce::KeyPress;
    const int code = key.getKeyCode();

    for (const int functionKey :
         { K::F1Key,  K::F2Key,  K::F3Key,  K::F4Key,  K::F5Key,  K::F6Key,  K::F7Key,  K::F8Key,  K::F9Key,
           K::F10Key, K::F11Key, K::F12Key, K::F13Key, K::F14Key, K::F15Key, K::F16Key, K::F17Key, K::F18Key,
           K::F19Key, K::F20Key, K::F21Key, K::F22Key, K::F23Key, K::F24Key, K::F25Key, K::F26Key, K::F27Key,
           K::F28Key, K::F29Key, K::F30Key, K::F31Key, K::F32Key, K::F33Key, K::F34Key, K::F35Key })
        if (code == functionKey)
            return true;

    return false;
}

// Longer than any value anyone types; the reading copes with anything regardless.
constexpr int maximumLength = 32;

constexpr float cornerRadius = 3.0f;
constexpr juce::uint32 slotColour = 0xff111214;
} // namespace

DriveEntry::DriveEntry()
{
    setLookAndFeel (&look);
    setTitle (torva::settings::drive.name);
    setHelpText ("Return sets " + juce::String (torva::settings::drive.name) + ", Escape leaves it");

    setMultiLine (false);
    setPopupMenuEnabled (false);
    setSelectAllWhenFocused (false);
    setInputRestrictions (maximumLength);
    setJustification (juce::Justification::centred);
    setIndents (2, 0);
    setBorder ({ 1, 2, 1, 2 });

    const auto amber = juce::Colour (VeskSlider::focusColour);
    setColour (textColourId, juce::Colour (PanelLettering::inkTop));
    showRefused (false);
    setColour (highlightColourId, amber.withAlpha (0.4f));
    setColour (highlightedTextColourId, juce::Colours::white);
    setColour (juce::CaretComponent::caretColourId, amber);
    setFont (PanelLettering::font());
}

DriveEntry::~DriveEntry()
{
    setLookAndFeel (nullptr);
}

bool DriveEntry::keyPressed (const juce::KeyPress& key)
{
    // Copies: the callee may delete the entry and its members with it.
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::escapeKey))
    {
        const auto close = key.isKeyCode (juce::KeyPress::returnKey) ? onApply : onCancel;

        if (close != nullptr)
            close();

        return true;
    }

    // Whatever is typed or pasted after a refusal is a new try.
    const auto before = getText();
    const bool used = TextEditor::keyPressed (key);

    if (refused && getText() != before)
        showRefused (false);

    const auto mods = key.getModifiers();
    return used || !(mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || isFunctionKey (key));
}

void DriveEntry::refuse()
{
    showRefused (true);
    selectAll();

    juce::AccessibilityHandler::postAnnouncement (
        "Not a value for " + juce::String (torva::settings::drive.name) + ": type a number from 0 to 100",
        juce::AccessibilityHandler::AnnouncementPriority::high);
}

void DriveEntry::showRefused (bool shouldShow)
{
    refused = shouldShow;

    // The knob's focus amber while it takes the keys, as the ring round the knob is; a
    // refusal's red, focused or not, until the text changes.
    setColour (focusedOutlineColourId, juce::Colour (refused ? refusedColour : VeskSlider::focusColour));
    setColour (outlineColourId,
               refused ? juce::Colour (refusedColour) : juce::Colours::black.withAlpha (0.5f));
    repaint();
}

void DriveEntry::Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // A slot milled into the plate: dark, in shade under its top edge, lit along its foot.
    const juce::Rectangle<float> slot (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
    g.setColour (juce::Colour (slotColour));
    g.fillRoundedRectangle (slot, cornerRadius);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f),
                                             0.0f,
                                             0.0f,
                                             juce::Colours::transparentBlack,
                                             0.0f,
                                             slot.getHeight() * 0.4f,
                                             false));
    g.fillRoundedRectangle (slot, cornerRadius);

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillRect (slot.withTop (slot.getBottom() - 1.0f).reduced (cornerRadius, 0.0f));
}

void DriveEntry::Look::drawTextEditorOutline (juce::Graphics& g,
                                              int width,
                                              int height,
                                              juce::TextEditor& editor)
{
    g.setColour (editor.findColour (editor.hasKeyboardFocus (true) ? juce::TextEditor::focusedOutlineColourId
                                                                   : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (
        juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height))
            .reduced (0.5f),
        cornerRadius,
        1.0f);
}
