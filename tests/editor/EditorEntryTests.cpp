// The entry for a typed value: Return, a digit or the menu's item open it, focused and
// labelled; Return applies the text as the host reads it, in one gesture; Escape, a press
// elsewhere, the focus going and the editor closing change nothing; it keeps the keys typed
// into it.
//
// Focus, key and mouse events through a window and accessibility handlers need a window
// system: these cases skip without a display, and EditorAccess.UnderXvfb runs them on a
// virtual one.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Kind = HostEventLog::Kind;
using juce::KeyPress;
using juce::ModifierKeys;
using EditorEntry = OnDisplay;

/** Types the text into whatever has the window's keyboard focus, key by key. */
void typeInto (juce::ComponentPeer& peer, const juce::String& text)
{
    for (const auto character : text)
        peer.handleKeyPress (KeyPress (static_cast<int> (character), {}, character));
}

/** The knob focused from the keyboard, then Return: the entry open, holding Drive's text. */
DriveEntry& openEntryWithReturn (EditorSession& session, juce::ComponentPeer& peer)
{
    session.open.knob->grabKeyboardFocus();
    EXPECT_TRUE (peer.handleKeyPress (KeyPress (KeyPress::returnKey)));
    auto* entry = session.open.panel->getValueEntry();
    EXPECT_NE (entry, nullptr);
    return *entry;
}
} // namespace

TEST_F (EditorEntry, ReturnADigitOrTheMenuOpensItWithTheKeyboard)
{
    using Open = std::function<void (EditorSession&, juce::ComponentPeer&)>;
    const struct
    {
        const char* what;
        Open open;
        const char* holds;
        bool allSelected;
    } ways[] = {
        { "Return",
          [] (EditorSession&, juce::ComponentPeer& peer)
          { peer.handleKeyPress (KeyPress (KeyPress::returnKey)); },
          "20 %",
          true },
        { "a digit",
          [] (EditorSession&, juce::ComponentPeer& peer) { peer.handleKeyPress (KeyPress ('3', {}, '3')); },
          "3",
          false },
        { "the menu",
          [] (EditorSession& session, juce::ComponentPeer&)
          {
              const auto items = menuSection (*session.open.panel, "Drive");
              ASSERT_EQ (items.size(), 1u);
              EXPECT_EQ (items[0].text, juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6")));
              items[0].action();
          },
          "20 %",
          true },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        EditorSession session;

        onMessageThread (
            [&]
            {
                auto& peer = session.show();
                session.open.knob->grabKeyboardFocus();
                way.open (session, peer);

                auto* entry = session.open.panel->getValueEntry();
                ASSERT_NE (entry, nullptr);
                EXPECT_EQ (entry->getText(), way.holds);
                // All of it selected, or the caret after the digit.
                if (way.allSelected)
                {
                    EXPECT_EQ (entry->getHighlightedRegion(),
                               juce::Range<int> (0, entry->getTotalNumChars()));
                }
                else
                {
                    EXPECT_TRUE (entry->getHighlightedRegion().isEmpty());
                    EXPECT_EQ (entry->getCaretPosition(), entry->getTotalNumChars());
                }
                EXPECT_TRUE (entry->hasKeyboardFocus (false));
                EXPECT_TRUE (session.open.panel->getShownReadout().isEmpty()) << "the entry is in its place";

                // For a screen reader: a text field, labelled.
                auto* handler = entry->getAccessibilityHandler();
                ASSERT_NE (handler, nullptr);
                EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::editableText);
                EXPECT_EQ (handler->getTitle(), "Drive");
                const auto children = session.open.editor->getAccessibilityHandler()->getChildren();
                EXPECT_NE (std::find (children.begin(), children.end(), handler), children.end());
            });

        EXPECT_TRUE (session.host.events().empty());
    }
}

TEST_F (EditorEntry, ReturnAppliesTheTextAsTheHostReadsItInOneGestureAndRefusesTheRest)
{
    EditorSession session;
    const auto& parameter = session.processor.getDriveParameter();
    const float unchanged = -1.0f;
    juce::ComponentPeer* peer = nullptr;
    onMessageThread ([&] { peer = &session.show(); });

    const struct
    {
        const char* typed;
        float expected;
        bool refused;
    } cases[] = {
        { "35", parameter.getValueForText ("35"), false },
        { "35 %", parameter.getValueForText ("35"), false },
        { "35.5", parameter.getValueForText ("35.5"), false },
        { " +35 ", parameter.getValueForText ("35"), false },
        { "150", 1.0f, false },
        { "-5", 0.0f, false },
        { "20", unchanged, false }, // Drive as it is: nothing to tell the host
        { "loud", unchanged, true },
        { "35,5", unchanged, true },
        { "", unchanged, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.typed + "\"");
        session.setDrive (0.2f);
        const float expected = c.expected == unchanged ? 0.2f : c.expected;

        onMessageThread (
            [&]
            {
                auto& entry = openEntryWithReturn (session, *peer);

                // What is typed takes the selected text's place.
                peer->handleKeyPress (KeyPress (KeyPress::backspaceKey));
                typeInto (*peer, c.typed);
                EXPECT_EQ (entry.getText(), c.typed);
                EXPECT_FALSE (entry.isRefused());
                EXPECT_TRUE (peer->handleKeyPress (KeyPress (KeyPress::returnKey)));

                if (c.refused)
                {
                    // Said so, and kept for the next try: the entry stays with the keys, its
                    // outline in the refusal's colour and its text all selected, until what is
                    // typed changes it; Escape then leaves Drive as it was.
                    ASSERT_EQ (session.open.panel->getValueEntry(), &entry);
                    EXPECT_TRUE (entry.isRefused());
                    EXPECT_NE (entry.findColour (juce::TextEditor::focusedOutlineColourId),
                               juce::Colour (VeskSlider::focusColour));
                    EXPECT_TRUE (entry.hasKeyboardFocus (false));
                    EXPECT_EQ (entry.getHighlightedRegion(), juce::Range<int> (0, entry.getTotalNumChars()));

                    typeInto (*peer, "4");
                    EXPECT_EQ (entry.getText(), "4");
                    EXPECT_FALSE (entry.isRefused());
                    peer->handleKeyPress (KeyPress (KeyPress::escapeKey));
                }

                // Closed, and the keys are the knob's again, with its ring (the keyboard's).
                EXPECT_EQ (session.open.panel->getValueEntry(), nullptr);
                EXPECT_TRUE (session.open.knob->hasKeyboardFocus (false));
                EXPECT_TRUE (session.open.knob->isFocusRingShown());

                if (c.expected != unchanged)
                {
                    EXPECT_EQ (session.open.panel->getShownReadout(), parameter.getCurrentValueAsText());
                }
            });

        EXPECT_EQ (session.drive(), expected);
        const auto events = session.host.events();

        if (c.expected == unchanged)
        {
            EXPECT_TRUE (events.empty());
        }
        else
        {
            ASSERT_EQ (kinds (events), oneGesture);
            EXPECT_EQ (events[1].value, expected);
        }
    }
}

TEST_F (EditorEntry, EscapeAPressElsewhereTheFocusGoingOrTheEditorClosingChangeNothing)
{
    const struct
    {
        const char* what;
        std::function<void (EditorSession&, juce::ComponentPeer&)> leave;
        bool knobFocused, ringShown;
    } ways[] = {
        { "Escape",
          [] (EditorSession&, juce::ComponentPeer& peer)
          { peer.handleKeyPress (KeyPress (KeyPress::escapeKey)); },
          true,
          true },
        { "a click on the glow",
          [] (EditorSession&, juce::ComponentPeer& peer) {
              PeerMouse (peer).click ({ 5.0f, 5.0f });
          },
          true,
          true },
        { "a click on the knob",
          [] (EditorSession&, juce::ComponentPeer& peer) {
              PeerMouse (peer).click ({ 150.0f, 150.0f });
          },
          true,
          false },
        { "the focus going to no one",
          [] (EditorSession&, juce::ComponentPeer&) { juce::Component::unfocusAllComponents(); },
          false,
          false },
        { "the editor closing",
          [] (EditorSession& session, juce::ComponentPeer&)
          {
              session.open.editor->removeFromDesktop();
              session.open.editor.reset();
          },
          false,
          false },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        EditorSession session;

        onMessageThread (
            [&]
            {
                auto& peer = session.show();
                openEntryWithReturn (session, peer);
                typeInto (peer, "90");
                way.leave (session, peer);
            });

        // Closed, at once or once the focus's loss has been told.
        if (session.open.editor != nullptr)
        {
            EXPECT_TRUE (eventually ([&] { return session.open.panel->getValueEntry() == nullptr; }));
            onMessageThread (
                [&]
                {
                    EXPECT_EQ (session.open.knob->hasKeyboardFocus (false), way.knobFocused);
                    EXPECT_EQ (session.open.knob->isFocusRingShown(), way.ringShown);
                });
        }

        EXPECT_EQ (session.drive(), 0.2f);
        EXPECT_EQ (session.host.count (Kind::value), 0);
    }
}

TEST_F (EditorEntry, KeepsTheKeysTypedIntoIt)
{
    EditorSession session;

    onMessageThread (
        [&]
        {
            auto& peer = session.show();
            auto& entry = openEntryWithReturn (session, peer);
            const auto shift = ModifierKeys::shiftModifier, ctrl = ModifierKeys::ctrlModifier;

            // Typing, editing, and the keys that would move the focus or play: the entry's.
            for (const auto& key : { KeyPress (KeyPress::spaceKey, {}, ' '),
                                     KeyPress ('a', {}, 'a'),
                                     KeyPress ('5', {}, '5'),
                                     KeyPress (KeyPress::tabKey),
                                     KeyPress (KeyPress::tabKey, shift, 0),
                                     KeyPress (KeyPress::upKey),
                                     KeyPress (KeyPress::homeKey),
                                     KeyPress (KeyPress::deleteKey),
                                     KeyPress (KeyPress::endKey, shift, 0),
                                     KeyPress ('a', ctrl, 0) })
            {
                EXPECT_TRUE (peer.handleKeyPress (key)) << key.getTextDescription();
                EXPECT_TRUE (entry.hasKeyboardFocus (false)) << key.getTextDescription();
            }

            // A shortcut or a function key, which it has no use for, is still the host's.
            for (const auto& key : { KeyPress ('s', ctrl, 0),
                                     KeyPress (KeyPress::F5Key),
                                     KeyPress (KeyPress::F1Key, shift, 0),
                                     KeyPress (KeyPress::F12Key, ctrl, 0) })
                EXPECT_FALSE (peer.handleKeyPress (key)) << key.getTextDescription();

            EXPECT_EQ (session.open.panel->getValueEntry(), &entry);
            peer.handleKeyPress (KeyPress (KeyPress::escapeKey));
        });

    EXPECT_TRUE (session.host.events().empty());
    EXPECT_EQ (session.drive(), 0.2f);
}
