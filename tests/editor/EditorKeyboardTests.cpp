// The knob's keys: each sets Drive in one gesture as a drag does, a key during a drag belongs
// to the drag's, Shift+F10 opens the menu, Tab and clicks focus only the knob, and every key
// the knob does not use is left to the host.
//
// Focus and key events through a window need a window system: those cases skip without a
// display, and EditorAccess.UnderXvfb runs them on a virtual one.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Kind = HostEventLog::Kind;
using juce::KeyPress;
using juce::ModifierKeys;
} // namespace

TEST (EditorKeyboard, EachKeySetsDriveInOneGesture)
{
    EditorSession session;

    // The arrows and the page keys step by the whole percentages the host shows, so each
    // step shows the next one (0.53f shows "52 %": a plain 0.01 up from 0.52 would show "52 %"
    // again); the ends and the default are exact. A negative value stands for none to check.
    const struct
    {
        float drive;
        KeyPress key;
        const char* shows;
        float exactly;
    } cases[] = {
        { 0.2f, KeyPress (KeyPress::upKey), "21 %", -1.0f },
        { 0.2f, KeyPress (KeyPress::rightKey), "21 %", -1.0f },
        { 0.2f, KeyPress (KeyPress::downKey), "19 %", -1.0f },
        { 0.2f, KeyPress (KeyPress::leftKey), "19 %", -1.0f },
        { 0.2f, KeyPress (KeyPress::pageUpKey), "30 %", -1.0f },
        { 0.2f, KeyPress (KeyPress::pageDownKey), "10 %", -1.0f },
        { 0.52f, KeyPress (KeyPress::upKey), "53 %", -1.0f },
        { 0.53f, KeyPress (KeyPress::upKey), "53 %", -1.0f },
        { 0.54f, KeyPress (KeyPress::downKey), "53 %", -1.0f },
        { 0.7f, KeyPress (KeyPress::homeKey), "0 %", 0.0f },
        { 0.2f, KeyPress (KeyPress::endKey), "100 %", 1.0f },
        { 0.7f, KeyPress (KeyPress::deleteKey), "20 %", 0.2f },
        { 0.0f, KeyPress (KeyPress::backspaceKey), "20 %", 0.2f },
        // Never beyond 0 to 1.
        { 0.995f, KeyPress (KeyPress::upKey), "100 %", 1.0f },
        { 0.95f, KeyPress (KeyPress::pageUpKey), "100 %", 1.0f },
        { 0.004f, KeyPress (KeyPress::leftKey), "0 %", 0.0f },
        { 0.05f, KeyPress (KeyPress::pageDownKey), "0 %", 0.0f },
        // From where the knob shows a Drive that only a host can set.
        { 1.5f, KeyPress (KeyPress::downKey), "99 %", -1.0f },
        { -0.5f, KeyPress (KeyPress::upKey), "1 %", -1.0f },
        // Keys that change nothing tell the host nothing.
        { 1.0f, KeyPress (KeyPress::endKey), "100 %", 1.0f },
        { 1.0f, KeyPress (KeyPress::upKey), "100 %", 1.0f },
        { 0.0f, KeyPress (KeyPress::homeKey), "0 %", 0.0f },
        { 0.0f, KeyPress (KeyPress::pageDownKey), "0 %", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription() + " at " + juce::String (c.drive));
        session.setDrive (c.drive);

        // The knob is where a focused component's keys arrive first.
        bool used = false;
        onMessageThread ([&] { used = session.open.knob->keyPressed (c.key); });
        EXPECT_TRUE (used);
        EXPECT_EQ (session.processor.getDriveParameter().getCurrentValueAsText(), c.shows);

        if (c.exactly >= 0.0f)
        {
            EXPECT_EQ (session.drive(), c.exactly);
        }

        const auto events = session.host.events();

        if (session.drive() == c.drive)
        {
            EXPECT_TRUE (events.empty());
        }
        else
        {
            ASSERT_EQ (kinds (events), oneGesture);
            EXPECT_EQ (events[1].value, session.drive());
        }
    }
}

TEST (EditorKeyboard, AKeyDuringADragBelongsToTheDragsGesture)
{
    EditorSession session (0.5f);

    onMessageThread (
        [&]
        {
            SimulatedMouse mouse (*session.open.knob);
            mouse.press ({ 110.0f, 110.0f });
            mouse.dragTo ({ 110.0f, 100.0f });
            EXPECT_TRUE (session.open.knob->keyPressed (KeyPress (KeyPress::endKey)));
            mouse.release();
        });

    const auto events = session.host.events();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front().kind, Kind::begin);
    EXPECT_EQ (events.back().kind, Kind::end);
    EXPECT_EQ (session.host.count (Kind::begin), 1);
    EXPECT_EQ (session.host.count (Kind::end), 1);
    EXPECT_EQ (session.drive(), 1.0f);
}

TEST (EditorKeyboard, ShiftF10OnTheKnobOpensTheMenu)
{
    EditorSession session;
    int shown = 0;

    onMessageThread (
        [&]
        {
            session.open.panel->setMenuPresenter ([&] (juce::PopupMenu) { ++shown; });
            EXPECT_TRUE (
                session.open.knob->keyPressed (KeyPress (KeyPress::F10Key, ModifierKeys::shiftModifier, 0)));
            EXPECT_EQ (shown, 1);

            // F10 alone, or with more than Shift, stays the host's.
            for (const auto& key :
                 { KeyPress (KeyPress::F10Key),
                   KeyPress (KeyPress::F10Key, ModifierKeys::ctrlModifier, 0),
                   KeyPress (KeyPress::F10Key, ModifierKeys::shiftModifier | ModifierKeys::altModifier, 0) })
                EXPECT_FALSE (session.open.knob->keyPressed (key)) << key.getTextDescription();

            EXPECT_EQ (shown, 1);
        });

    EXPECT_TRUE (session.host.events().empty());
}

TEST (EditorKeyboard, TabAndClicksFocusOnlyTheKnob)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    EditorSession session;

    onMessageThread (
        [&]
        {
            auto& peer = session.show();
            auto* const knob = session.open.knob;

            // The panel's one stop for Tab: not the glow, the version or the panel.
            EXPECT_EQ (session.open.editor->createKeyboardFocusTraverser()->getAllComponents (
                           session.open.editor.get()),
                       std::vector<juce::Component*>{ knob });

            // The editor takes no focus when it opens; from a window where nothing has it,
            // Tab and Shift+Tab reach the knob.
            EXPECT_FALSE (session.open.editor->hasKeyboardFocus (true));

            for (const auto& tab :
                 { KeyPress (KeyPress::tabKey), KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0) })
            {
                juce::Component::unfocusAllComponents();
                EXPECT_TRUE (peer.handleKeyPress (tab)) << tab.getTextDescription();
                EXPECT_TRUE (knob->hasKeyboardFocus (false)) << tab.getTextDescription();
            }

            // A click on the glow or the version leaves the focus as it is; one on the knob
            // takes it.
            PeerMouse mouse (peer);
            juce::Component::unfocusAllComponents();
            mouse.click ({ 5.0f, 5.0f });
            mouse.click ({ 280.0f, 120.0f });
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

            mouse.click ({ 150.0f, 150.0f });
            EXPECT_TRUE (knob->hasKeyboardFocus (false));
        });
}

TEST (EditorKeyboard, KeysItDoesNotUseAreLeftToTheHost)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    EditorSession session (0.5f);

    onMessageThread (
        [&]
        {
            auto& peer = session.show();
            session.open.knob->grabKeyboardFocus();
            ASSERT_TRUE (session.open.knob->hasKeyboardFocus (false));

            // What the window does not use goes back to the host: space to play, its
            // shortcuts, and the knob's own keys with modifiers.
            const auto shift = ModifierKeys::shiftModifier, ctrl = ModifierKeys::ctrlModifier,
                       alt = ModifierKeys::altModifier;

            for (const auto& key : { KeyPress (KeyPress::spaceKey, {}, ' '),
                                     KeyPress ('a', {}, 'a'),
                                     KeyPress ('s', ctrl, 0),
                                     KeyPress ('5', ctrl, '5'),
                                     KeyPress ('5', alt, '5'),
                                     KeyPress (KeyPress::returnKey, ctrl, 0),
                                     KeyPress (KeyPress::escapeKey),
                                     KeyPress (KeyPress::F5Key),
                                     KeyPress (KeyPress::upKey, shift, 0),
                                     KeyPress (KeyPress::downKey, ctrl, 0),
                                     KeyPress (KeyPress::endKey, alt, 0),
                                     KeyPress (KeyPress::homeKey, shift, 0),
                                     KeyPress (KeyPress::pageUpKey, ctrl, 0),
                                     KeyPress (KeyPress::deleteKey, ctrl, 0),
                                     KeyPress (KeyPress::backspaceKey, alt, 0) })
                EXPECT_FALSE (peer.handleKeyPress (key)) << key.getTextDescription();

            EXPECT_TRUE (session.open.knob->hasKeyboardFocus (false));
        });

    EXPECT_TRUE (session.host.events().empty());
    EXPECT_EQ (session.drive(), 0.5f);
}
