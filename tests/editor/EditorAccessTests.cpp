// The panel without a mouse: Tab reaches the knob, its keys set Drive, each change one
// gesture as a drag is, Shift+F10 and the Menu key open the menu, and the focus shows as a
// ring, only when the keyboard gave it, that leaves no trace once gone. The entry for a typed
// value, and the readout while the pointer rests on the knob. For screen readers: the knob,
// titled "Drive" with the host's text for its value, the version with the oversampling
// factor, the entry while open, and nothing of the glow or the artwork. And all of it in
// JUCE's Standalone window, with real key and mouse events.
//
// Focus, key and mouse events through a window and accessibility handlers need a window
// system: those cases skip without a display, and EditorAccess.UnderXvfb runs them on a
// virtual one.

#include "EditorTestSupport.h"
#include "X11Keyboard.h"
#include "X11Pointer.h"

#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's Standalone window, header only, on the modules above.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Kind = HostEventLog::Kind;
using juce::KeyPress;
using juce::ModifierKeys;

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

const std::vector<Kind> oneGesture{ Kind::begin, Kind::value, Kind::end };

/** An editor session whose editor can be shown in a window of its own, as a host shows it. */
struct Session : EditorSession
{
    using EditorSession::EditorSession;

    ~Session()
    {
        onMessageThread (
            [this]
            {
                if (open.editor != nullptr && open.editor->isOnDesktop())
                    open.editor->removeFromDesktop();
            });
    }

    /** Message thread. */
    juce::ComponentPeer& show()
    {
        open.editor->addToDesktop (0);
        open.editor->setVisible (true);
        return *open.editor->getPeer();
    }
};

/** WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black and white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 level)
        {
            const double v = level / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

TEST (EditorKeyboard, EachKeySetsDriveInOneGesture)
{
    Session session;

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
            EXPECT_EQ (session.drive(), c.exactly);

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
    Session session (0.5f);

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
    Session session;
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

    Session session;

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

    Session session (0.5f);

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

TEST (EditorFocusRing, ShowsWhileTheKnobHasTheFocusAndLeavesNoTrace)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;

    onMessageThread (
        [&]
        {
            session.show();
            const auto before = snapshot (*session.open.editor);

            session.open.knob->grabKeyboardFocus();
            ASSERT_TRUE (session.open.knob->hasKeyboardFocus (false));
            const auto focused = snapshot (*session.open.editor);

            session.open.knob->giveAwayKeyboardFocus();
            EXPECT_EQ (differingPixels (snapshot (*session.open.editor), before), 0) << "a trace is left";

            // Only round the knob's body, beyond its ticks (which end 92 points from its
            // centre) and within its box.
            const juce::Point<float> centre (150.0f, 150.0f);
            const juce::Rectangle<int> knobBox (40, 40, 220, 220);
            int changed = 0;

            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 300; ++x)
                    if (focused.getPixelAt (x, y) != before.getPixelAt (x, y))
                    {
                        ++changed;
                        EXPECT_TRUE (knobBox.contains (x, y)) << x << ", " << y;
                        const auto pixelCentre =
                            juce::Point<int> (x, y).toFloat() + juce::Point<float> (0.5f, 0.5f);
                        EXPECT_GT (centre.getDistanceFrom (pixelCentre), 92.0f) << x << ", " << y;
                    }

            EXPECT_GT (changed, 0);

            // All the way round, and plain to see on the dark panel: along every ray, the
            // most changed pixel stands out from what was there by at least 3 to 1.
            for (int degrees = 0; degrees < 360; degrees += 5)
            {
                const auto angle = juce::degreesToRadians (static_cast<double> (degrees));
                double best = 1.0;

                for (double r = 92.0; r < 110.0; r += 0.5)
                {
                    const auto x = static_cast<int> (150.0 + r * std::sin (angle));
                    const auto y = static_cast<int> (150.0 - r * std::cos (angle));
                    best = std::max (best, contrast (focused.getPixelAt (x, y), before.getPixelAt (x, y)));
                }

                EXPECT_GE (best, 3.0) << degrees << " degrees";
            }
        });
}

TEST (EditorFocusRing, OnlyTheKeyboardShowsIt)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;

    onMessageThread (
        [&]
        {
            auto& peer = session.show();
            auto* const knob = session.open.knob;
            PeerMouse mouse (peer);
            const juce::Point<float> onKnob (150.0f, 150.0f), away (5.0f, 5.0f);
            mouse.moveTo (away);
            const auto idle = snapshot (*session.open.editor);

            // A click gives the focus silently: with the pointer off the knob again (which
            // takes its readout away), the panel is as it was.
            mouse.click (onKnob);
            EXPECT_TRUE (knob->hasKeyboardFocus (false));
            EXPECT_FALSE (knob->isFocusRingShown());
            mouse.moveTo (away);
            EXPECT_EQ (differingPixels (snapshot (*session.open.editor), idle), 0) << "the click left a ring";

            // Then each of these, one after the other: the keyboard's show it, the mouse's
            // hide it.
            const auto key = [&peer] (const KeyPress& k) { return [&peer, k] { peer.handleKeyPress (k); }; };
            const auto fromNowhere = [&peer] (const KeyPress& k)
            {
                return [&peer, k]
                {
                    juce::Component::unfocusAllComponents();
                    peer.handleKeyPress (k);
                };
            };
            const struct
            {
                const char* what;
                std::function<void()> act;
                bool shown;
            } steps[] = {
                { "an arrow key", key (KeyPress (KeyPress::upKey)), true },
                { "a click", [&] { mouse.click (onKnob); }, false },
                { "Delete", key (KeyPress (KeyPress::deleteKey)), true },
                { "a wheel turn", [&] { mouse.wheel (onKnob, 0.25f); }, false },
                { "Tab", fromNowhere (KeyPress (KeyPress::tabKey)), true },
                { "a drag",
                  [&]
                  {
                      mouse.press (onKnob);
                      mouse.dragTo (onKnob.translated (0.0f, -20.0f));
                      mouse.release();
                  },
                  false },
                { "Shift+Tab",
                  fromNowhere (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0)),
                  true },
                { "a double-click", [&] { mouse.doubleClick (onKnob); }, false },
                { "a screen reader's focus",
                  [&]
                  {
                      juce::Component::unfocusAllComponents();
                      knob->getAccessibilityHandler()->grabFocus();
                  },
                  true },
            };

            for (const auto& step : steps)
            {
                step.act();
                EXPECT_TRUE (knob->hasKeyboardFocus (false)) << step.what;
                EXPECT_EQ (knob->isFocusRingShown(), step.shown) << step.what;
            }
        });
}

TEST (EditorReadout, ShowsWhileThePointerRestsOnTheKnobAndGoesWhenItLeaves)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session (0.53f);

    onMessageThread (
        [&]
        {
            PeerMouse mouse (session.show());
            auto& panel = *session.open.panel;
            mouse.moveTo ({ 5.0f, 5.0f });
            const auto idle = snapshot (*session.open.editor);

            // The host's text, truncated as the host truncates it.
            mouse.moveTo ({ 150.0f, 150.0f });
            EXPECT_EQ (panel.getShownReadout(), "52 %");
            mouse.moveTo ({ 100.0f, 90.0f });
            EXPECT_EQ (panel.getShownReadout(), "52 %");

            mouse.moveTo ({ 5.0f, 5.0f });
            EXPECT_TRUE (panel.getShownReadout().isEmpty());
            EXPECT_EQ (differingPixels (snapshot (*session.open.editor), idle), 0);

            // A key's change shows it with the pointer elsewhere, until the pointer has been
            // on the knob and left.
            session.open.knob->grabKeyboardFocus();
            EXPECT_TRUE (session.open.knob->keyPressed (KeyPress (KeyPress::upKey)));
            EXPECT_EQ (panel.getShownReadout(), "53 %");
            mouse.moveTo ({ 150.0f, 150.0f });
            mouse.moveTo ({ 5.0f, 5.0f });
            EXPECT_TRUE (panel.getShownReadout().isEmpty());
        });
}

namespace
{
/** Types the text into whatever has the window's keyboard focus, key by key. */
void typeInto (juce::ComponentPeer& peer, const juce::String& text)
{
    for (const auto character : text)
        peer.handleKeyPress (KeyPress (static_cast<int> (character), {}, character));
}

/** The knob focused from the keyboard, then Return: the entry open, holding Drive's text. */
juce::TextEditor& openEntryWithReturn (Session& session, juce::ComponentPeer& peer)
{
    session.open.knob->grabKeyboardFocus();
    EXPECT_TRUE (peer.handleKeyPress (KeyPress (KeyPress::returnKey)));
    auto* entry = session.open.panel->getValueEntry();
    EXPECT_NE (entry, nullptr);
    return *entry;
}
} // namespace

TEST (EditorEntry, ReturnADigitOrTheMenuOpensItWithTheKeyboard)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    using Open = std::function<void (Session&, juce::ComponentPeer&)>;
    const struct
    {
        const char* what;
        Open open;
        const char* holds;
        bool allSelected;
    } ways[] = {
        { "Return",
          [] (Session&, juce::ComponentPeer& peer) { peer.handleKeyPress (KeyPress (KeyPress::returnKey)); },
          "20 %",
          true },
        { "a digit",
          [] (Session&, juce::ComponentPeer& peer) { peer.handleKeyPress (KeyPress ('3', {}, '3')); },
          "3",
          false },
        { "the menu",
          [] (Session& session, juce::ComponentPeer&)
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
        Session session;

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

TEST (EditorEntry, ReturnAppliesTheTextAsTheHostReadsItInOneGesture)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;
    const auto& parameter = session.processor.getDriveParameter();
    const float unchanged = -1.0f;
    juce::ComponentPeer* peer = nullptr;
    onMessageThread ([&] { peer = &session.show(); });

    const struct
    {
        const char* typed;
        float expected;
    } cases[] = {
        { "35", parameter.getValueForText ("35") },
        { "35 %", parameter.getValueForText ("35") },
        { "35.5", parameter.getValueForText ("35.5") },
        { " +35 ", parameter.getValueForText ("35") },
        { "150", 1.0f },
        { "-5", 0.0f },
        { "20", unchanged }, // Drive as it is: nothing to tell the host
        { "loud", unchanged },
        { "35,5", unchanged },
        { "", unchanged },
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
                EXPECT_TRUE (peer->handleKeyPress (KeyPress (KeyPress::returnKey)));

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

TEST (EditorEntry, EscapeAPressElsewhereTheFocusGoingOrTheEditorClosingChangeNothing)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    const struct
    {
        const char* what;
        std::function<void (Session&, juce::ComponentPeer&)> leave;
        bool knobFocused, ringShown;
    } ways[] = {
        { "Escape",
          [] (Session&, juce::ComponentPeer& peer) { peer.handleKeyPress (KeyPress (KeyPress::escapeKey)); },
          true,
          true },
        { "a click on the glow",
          [] (Session&, juce::ComponentPeer& peer) {
              PeerMouse (peer).click ({ 5.0f, 5.0f });
          },
          true,
          true },
        { "a click on the knob",
          [] (Session&, juce::ComponentPeer& peer) {
              PeerMouse (peer).click ({ 150.0f, 150.0f });
          },
          true,
          false },
        { "the focus going to no one",
          [] (Session&, juce::ComponentPeer&) { juce::Component::unfocusAllComponents(); },
          false,
          false },
        { "the editor closing",
          [] (Session& session, juce::ComponentPeer&)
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
        Session session;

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

TEST (EditorEntry, KeepsTheKeysTypedIntoIt)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;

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
                                     KeyPress (KeyPress::F5Key),
                                     KeyPress (KeyPress::upKey),
                                     KeyPress (KeyPress::homeKey),
                                     KeyPress (KeyPress::deleteKey),
                                     KeyPress (KeyPress::endKey, shift, 0),
                                     KeyPress ('a', ctrl, 0) })
            {
                EXPECT_TRUE (peer.handleKeyPress (key)) << key.getTextDescription();
                EXPECT_TRUE (entry.hasKeyboardFocus (false)) << key.getTextDescription();
            }

            // A shortcut it has no use for is still the host's.
            EXPECT_FALSE (peer.handleKeyPress (KeyPress ('s', ctrl, 0)));
            EXPECT_EQ (session.open.panel->getValueEntry(), &entry);
            peer.handleKeyPress (KeyPress (KeyPress::escapeKey));
        });

    EXPECT_TRUE (session.host.events().empty());
    EXPECT_EQ (session.drive(), 0.2f);
}

TEST (EditorAccessibility, TheKnobIsASliderTitledDriveWithTheHostsTextForItsValue)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;
    juce::AccessibilityHandler* knob = nullptr;

    onMessageThread (
        [&]
        {
            session.show();
            knob = session.open.knob->getAccessibilityHandler();
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->getRole(), juce::AccessibilityRole::slider);
            EXPECT_EQ (knob->getTitle(), "Drive");
            EXPECT_TRUE (session.open.knob->getName().isEmpty());

            const auto* value = knob->getValueInterface();
            ASSERT_NE (value, nullptr);
            EXPECT_FALSE (value->isReadOnly());
            EXPECT_EQ (value->getCurrentValueAsString(), "20 %");

            // The steps that a screen reader's increase and decrease take: the arrows'.
            const auto range = value->getRange();
            ASSERT_TRUE (range.isValid());
            EXPECT_EQ (range.getMinimumValue(), 0.0);
            EXPECT_EQ (range.getMaximumValue(), 1.0);
            EXPECT_EQ (range.getInterval(), 0.01);
        });

    ASSERT_NE (knob, nullptr);

    // Wherever Drive stands, the text the host shows for it.
    for (const float drive : { 0.0f, 0.53f, 0.999f, 1.0f })
    {
        session.setDrive (drive);
        onMessageThread (
            [&]
            {
                EXPECT_EQ (knob->getValueInterface()->getCurrentValueAsString(),
                           session.processor.getDriveParameter().getCurrentValueAsText())
                    << drive;
            });
    }
}

TEST (EditorAccessibility, ScreenReadersSetAndStepDriveInOneGestureEach)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;
    juce::AccessibilityValueInterface* value = nullptr;
    onMessageThread (
        [&]
        {
            session.show();

            if (auto* handler = session.open.knob->getAccessibilityHandler())
                value = handler->getValueInterface();
        });
    ASSERT_NE (value, nullptr);

    // What the platforms do: set a number or a text, and step by the range's interval.
    using Change = std::function<void (juce::AccessibilityValueInterface&)>;
    const auto set = [] (double v) { return Change ([v] (auto& i) { i.setValue (v); }); };
    const auto type = [] (const char* text)
    { return Change ([text] (auto& i) { i.setValueAsString (text); }); };
    const Change increase = [] (auto& i) { i.setValue (i.getCurrentValue() + i.getRange().getInterval()); };
    const Change decrease = [] (auto& i) { i.setValue (i.getCurrentValue() - i.getRange().getInterval()); };
    const auto& parameter = session.processor.getDriveParameter();

    const struct
    {
        const char* what;
        float drive;
        Change change;
        float expected, tolerance;
    } cases[] = {
        { "set 0.65", 0.2f, set (0.65), 0.65f, 0.0f },
        { "set 1.7", 0.2f, set (1.7), 1.0f, 0.0f },
        { "set -1", 0.2f, set (-1.0), 0.0f, 0.0f },
        { "set NaN", 0.4f, set (std::numeric_limits<double>::quiet_NaN()), 0.4f, 0.0f },
        { "increase", 0.2f, increase, 0.21f, 1.0e-6f },
        { "decrease", 0.2f, decrease, 0.19f, 1.0e-6f },
        { "increase at the end", 1.0f, increase, 1.0f, 0.0f },
        // As the host reads typed text: "53" is the float that shows as 53 %.
        { "type 35 %", 0.2f, type ("35 %"), parameter.getValueForText ("35 %"), 0.0f },
        { "type 53", 0.2f, type ("53"), parameter.getValueForText ("53"), 0.0f },
        { "type loud", 0.4f, type ("loud"), 0.4f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        session.setDrive (c.drive);
        onMessageThread ([&] { c.change (*value); });
        EXPECT_NEAR (session.drive(), c.expected, c.tolerance);

        const auto events = session.host.events();

        if (c.expected == c.drive)
        {
            EXPECT_TRUE (events.empty());
        }
        else
        {
            ASSERT_EQ (kinds (events), oneGesture);
            EXPECT_EQ (events[1].value, session.drive());
        }
    }

    EXPECT_EQ (parameter.getText (parameter.getValueForText ("53"), 0), "53 %");
}

TEST (EditorAccessibility, TheKnobOffersThePanelsMenu)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;
    int shown = 0;

    onMessageThread (
        [&]
        {
            session.show();
            session.open.panel->setMenuPresenter ([&] (juce::PopupMenu) { ++shown; });
            auto* knob = session.open.knob->getAccessibilityHandler();
            ASSERT_NE (knob, nullptr);
            EXPECT_TRUE (knob->getActions().invoke (juce::AccessibilityActionType::showMenu));
        });

    EXPECT_EQ (shown, 1);
    EXPECT_TRUE (session.host.events().empty());
}

TEST (EditorAccessibility, FindsTheKnobAndTheVersionWithItsFactorAndNothingElse)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    Session session;
    juce::AccessibilityHandler* version = nullptr;

    onMessageThread (
        [&]
        {
            session.show();
            EXPECT_EQ (session.open.glow->getAccessibilityHandler(), nullptr);
            ASSERT_NE (session.open.panel->getAccessibilityHandler(), nullptr);
            EXPECT_TRUE (session.open.panel->getAccessibilityHandler()->isIgnored());

            // The names stay as they are.
            EXPECT_EQ (session.open.glow->getName(), "new button");
            EXPECT_EQ (session.open.label->getName(), "new label");

            std::vector<const juce::Component*> found;

            for (auto* child : session.open.editor->getAccessibilityHandler()->getChildren())
                found.push_back (&child->getComponent());

            EXPECT_EQ (found, (std::vector<const juce::Component*>{ session.open.knob, session.open.label }));

            version = session.open.label->getAccessibilityHandler();
            ASSERT_NE (version, nullptr);
            EXPECT_EQ (version->getTitle(), TORVA_VERSION);
            EXPECT_TRUE (version->getDescription().isEmpty());
        });

    ASSERT_NE (version, nullptr);

    // The factor under the version, while it shows.
    const struct
    {
        int playback;
        const char* description;
    } factors[] = { { 8, "Oversampling 8x" }, { 2, "Oversampling 2x" }, { 1, "" } };

    for (const auto& f : factors)
    {
        session.processor.setChoices (
            torva::SettingsValues{}.with (torva::settings::oversampling, f.playback));
        onMessageThread (
            [&]
            {
                session.open.panel->updateUI();
                EXPECT_EQ (version->getDescription(), f.description) << f.playback;
            });
    }
}

namespace
{
/** JUCE's Standalone window, as EditorSize.StandaloneWindowFollowsThePickedSize opens it,
    with the keyboard's input (what a window manager gives a window the user opens), and its
    parts at hand. Built and destroyed on the message thread.
*/
struct StandaloneUnderTest
{
    StandaloneUnderTest()
    {
        onMessageThread (
            [this]
            {
                window = std::make_unique<juce::StandaloneFilterWindow> ("Torva",
                                                                         juce::Colours::black,
                                                                         nullptr,
                                                                         false);
                window->setVisible (true);
                processor = dynamic_cast<TorvaAudioProcessor*> (window->getAudioProcessor());
                ASSERT_NE (processor, nullptr);
                editor = processor->getActiveEditor();
                ASSERT_NE (editor, nullptr);
                panel = dynamic_cast<TorvaUI*> (editor->getChildComponent (0));
                ASSERT_NE (panel, nullptr);
                glow = panel->getChildComponent (0);
                knob = dynamic_cast<VeskSlider*> (panel->getChildComponent (2));
                ASSERT_NE (knob, nullptr);
                window->toFront (true);
            });
    }

    ~StandaloneUnderTest()
    {
        onMessageThread ([this] { window.reset(); });
    }

    /** The X window, and where a point of the panel lies in it. */
    Window xWindow() const
    {
        return static_cast<Window> (
            reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle()));
    }

    juce::Point<int> inWindow (juce::Point<int> onPanel) const
    {
        return window->getLocalPoint (panel, onPanel);
    }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
    TorvaAudioProcessor* processor = nullptr;
    juce::AudioProcessorEditor* editor = nullptr;
    TorvaUI* panel = nullptr;
    juce::Component* glow = nullptr;
    VeskSlider* knob = nullptr;
};
} // namespace

TEST (EditorAccess, TheStandaloneByKeyboardAndScreenReader)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    const X11Keyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable()) << "the X server takes no XTEST input";
    ASSERT_TRUE (keyboard.hasKey ("Menu"));
    keyboard.movePointerAway();

    // Typed keys reach JUCE as soon as it next reads its X connection.
    const auto typed = [&keyboard] (const std::function<bool()>& condition)
    { return eventually (condition, [&keyboard] { keyboard.nudgeFocusWindow(); }); };

    StandaloneUnderTest standalone;
    ASSERT_NE (standalone.knob, nullptr);
    auto* const processor = standalone.processor;
    auto* const knob = standalone.knob;
    auto* const glow = standalone.glow;
    auto host = std::make_unique<HostEventLog> (*processor);
    ASSERT_TRUE (typed ([&] { return standalone.window->hasKeyboardFocus (true); }))
        << "the window never had the focus";

    keyboard.type ("Tab");
    ASSERT_TRUE (typed ([&] { return knob->hasKeyboardFocus (false); })) << "Tab did not reach the knob";

    for (const auto& [key, expected] : { std::pair<const char*, float>{ "End", 1.0f },
                                         std::pair<const char*, float>{ "Home", 0.0f },
                                         std::pair<const char*, float>{ "Delete", 0.2f } })
    {
        host->clear();
        keyboard.type (key);
        EXPECT_TRUE (typed ([&] { return host->count (Kind::end) > 0; })) << key;
        EXPECT_EQ (kinds (host->events()), oneGesture) << key;
        EXPECT_EQ (processor->getDriveParameter().getValue(), expected) << key;
    }

    // A screen reader's view of it.
    host->clear();
    onMessageThread (
        [&]
        {
            auto* handler = knob->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr);
            EXPECT_EQ (handler->getTitle(), "Drive");
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "20 %");
            handler->getValueInterface()->setValue (0.65);
            EXPECT_EQ (glow->getAccessibilityHandler(), nullptr);
        });
    EXPECT_EQ (kinds (host->events()), oneGesture);
    EXPECT_EQ (processor->getDriveParameter().getValue(), 0.65f);

    // The menu from the keyboard, then the arrows and Return as in any of JUCE's menus: the
    // third item is playback at 2x (after Drive's "Type a value" and "Off").
    host->clear();
    const auto menuIsOpen = [] { return juce::Component::getCurrentlyModalComponent() != nullptr; };
    keyboard.type ("Menu");
    ASSERT_TRUE (typed (menuIsOpen)) << "the Menu key opened no menu";
    keyboard.type ("Down");
    keyboard.type ("Down");
    keyboard.type ("Down");
    keyboard.type ("Return");
    EXPECT_TRUE (
        typed ([&] { return processor->getSettings().valueOf (torva::settings::oversampling) == 2; }));
    EXPECT_TRUE (typed ([&] { return !menuIsOpen(); }));

    // Shift+F10 opens it too; Escape closes it, and nothing changes.
    keyboard.type ("F10", { "Shift_L" });
    ASSERT_TRUE (typed (menuIsOpen)) << "Shift+F10 opened no menu";
    keyboard.type ("Escape");
    EXPECT_TRUE (typed ([&] { return !menuIsOpen(); }));
    EXPECT_EQ (processor->getSettings().valueOf (torva::settings::oversampling), 2);

    // The menus moved no Drive, and the knob kept the focus.
    EXPECT_TRUE (host->events().empty());
    onMessageThread ([&] { EXPECT_TRUE (knob->hasKeyboardFocus (false)); });

    host.reset();
}

TEST (EditorAccess, TheStandaloneByMouseAndTypedValues)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    const X11Keyboard keyboard;
    const X11Pointer pointer;
    ASSERT_TRUE (keyboard.isAvailable() && pointer.isAvailable()) << "the X server takes no XTEST input";
    keyboard.movePointerAway();

    // Input reaches JUCE as soon as it next reads its X connection.
    const auto happens = [&keyboard] (const std::function<bool()>& condition)
    { return eventually (condition, [&keyboard] { keyboard.nudgeFocusWindow(); }); };

    StandaloneUnderTest standalone;
    ASSERT_NE (standalone.knob, nullptr);
    auto& processor = *standalone.processor;
    auto& parameter = processor.getDriveParameter();
    auto& knob = *standalone.knob;
    auto& panel = *standalone.panel;
    auto host = std::make_unique<HostEventLog> (processor);
    ASSERT_TRUE (happens ([&] { return standalone.window->hasKeyboardFocus (true); }))
        << "the window never had the focus";

    const auto pointAt = [&] (juce::Point<int> onPanel)
    {
        juce::Point<int> at;
        onMessageThread ([&] { at = standalone.inWindow (onPanel); });
        pointer.moveTo (standalone.xWindow(), at.x, at.y);
    };
    const auto click = [&] (juce::Point<int> onPanel)
    {
        pointAt (onPanel);
        pointer.setButton (1, true);
        pointer.setButton (1, false);
    };
    const auto panelPicture = [&]
    {
        juce::Image picture;
        onMessageThread ([&] { picture = snapshot (*standalone.editor); });
        return picture;
    };
    const auto pointerAway = [&]
    {
        keyboard.movePointerAway();
        return happens ([&] { return panel.getShownReadout().isEmpty(); });
    };
    const juce::Point<int> knobCentre (150, 150);
    const juce::Rectangle<int> readoutBox (TorvaUI::readoutX,
                                           TorvaUI::readoutY,
                                           TorvaUI::readoutWidth,
                                           TorvaUI::readoutHeight);

    // A click on the knob gives it the focus and leaves the panel's pixels as they were: with
    // the pointer resting there, all but the readout's; once it has gone, every one.
    const auto idle = panelPicture();
    click (knobCentre);
    ASSERT_TRUE (happens ([&] { return knob.hasKeyboardFocus (false) && host->count (Kind::end) == 1; }));
    ASSERT_TRUE (happens ([&] { return panel.getShownReadout() == "20 %"; }));
    {
        const auto resting = panelPicture();

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                if (!readoutBox.contains (x, y))
                {
                    ASSERT_EQ (resting.getPixelAt (x, y), idle.getPixelAt (x, y)) << x << ", " << y;
                }
    }
    ASSERT_TRUE (pointerAway());
    EXPECT_EQ (differingPixels (panelPicture(), idle), 0) << "the click left a ring";

    // An arrow key after it shows the ring.
    keyboard.type ("Up");
    EXPECT_TRUE (happens ([&] { return knob.isFocusRingShown(); })) << "no ring after the key";
    EXPECT_EQ (parameter.getCurrentValueAsText(), "21 %");

    // While a 50-pixel drag is held, Drive's text is on the panel; three seconds after the
    // release, with the pointer away, the panel is the idle panel at 40 %.
    keyboard.type ("Delete");
    ASSERT_TRUE (happens ([&] { return parameter.getValue() == 0.2f; }));
    host->clear();
    pointAt (knobCentre);
    pointer.setButton (1, true);

    for (int dy = 10; dy <= 50; dy += 10)
        pointAt (knobCentre.translated (2, -dy));

    EXPECT_TRUE (happens ([&] { return parameter.getValue() == 0.4f; }));
    EXPECT_EQ (panel.getShownReadout(), "40 %");
    const auto held = panelPicture();
    pointer.setButton (1, false);
    keyboard.movePointerAway();
    ASSERT_TRUE (happens ([&] { return host->count (Kind::end) == 1; }));
    std::this_thread::sleep_for (std::chrono::seconds (3));

    const auto afterwards = panelPicture();
    EXPECT_TRUE (panel.getShownReadout().isEmpty());
    EXPECT_FALSE (knob.isFocusRingShown()) << "the drag shows no ring";
    {
        Session fresh (0.4f);
        juce::Image idleAt40;
        onMessageThread ([&] { idleAt40 = snapshot (*fresh.open.editor); });
        EXPECT_EQ (differingPixels (afterwards, idleAt40), 0) << "not the idle panel at 40 %";
    }

    int lettered = 0;

    for (int y = readoutBox.getY(); y < readoutBox.getBottom(); ++y)
        for (int x = readoutBox.getX(); x < readoutBox.getRight(); ++x)
            lettered += held.getPixelAt (x, y) != afterwards.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (lettered, 50) << "no readout while the drag was held";

    // A Shift-drag of 100 pixels from 0.2 sets about 0.24, in one gesture; Ctrl-click sets 0.2.
    keyboard.type ("Delete");
    ASSERT_TRUE (happens ([&] { return parameter.getValue() == 0.2f; }));
    host->clear();
    pointAt (knobCentre);
    keyboard.press ("Shift_L");
    pointer.setButton (1, true);

    for (int dy = 20; dy <= 100; dy += 20)
        pointAt (knobCentre.translated (2, -dy));

    pointer.setButton (1, false);
    keyboard.release ("Shift_L");
    ASSERT_TRUE (happens ([&] { return host->count (Kind::end) == 1; }));
    EXPECT_NEAR (parameter.getValue(), 0.24f, 1.0e-6f);
    EXPECT_EQ (host->count (Kind::begin), 1);

    host->clear();
    keyboard.press ("Control_L");
    click (knobCentre);
    keyboard.release ("Control_L");
    ASSERT_TRUE (happens ([&] { return host->count (Kind::end) == 1; }));
    EXPECT_EQ (kinds (host->events()), oneGesture);
    EXPECT_EQ (parameter.getValue(), 0.2f);
    ASSERT_TRUE (pointerAway());

    // With the knob focused, Return, "35", Return sets 0.35, in one gesture; the entry is a
    // labelled text field while it is open.
    host->clear();
    keyboard.type ("Return");
    ASSERT_TRUE (happens ([&] { return panel.getValueEntry() != nullptr; })) << "Return opened no entry";
    onMessageThread (
        [&]
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_EQ (focused, panel.getValueEntry());
            ASSERT_NE (focused->getAccessibilityHandler(), nullptr);
            EXPECT_EQ (focused->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::editableText);
            EXPECT_EQ (focused->getAccessibilityHandler()->getTitle(), "Drive");
        });

    keyboard.type ("3");
    keyboard.type ("5");
    ASSERT_TRUE (happens (
        [&] { return panel.getValueEntry() != nullptr && panel.getValueEntry()->getText() == "35"; }));
    keyboard.type ("Return");
    ASSERT_TRUE (happens ([&] { return host->count (Kind::end) == 1; }));
    EXPECT_EQ (kinds (host->events()), oneGesture);
    EXPECT_EQ (parameter.getValue(), parameter.getValueForText ("35"));
    EXPECT_NEAR (parameter.getValue(), 0.35f, 1.0e-6f);
    onMessageThread (
        [&]
        {
            EXPECT_EQ (panel.getValueEntry(), nullptr);
            EXPECT_TRUE (knob.hasKeyboardFocus (false));
        });

    // Return, "90", Escape leaves it.
    host->clear();
    keyboard.type ("Return");
    ASSERT_TRUE (happens ([&] { return panel.getValueEntry() != nullptr; }));
    keyboard.type ("9");
    keyboard.type ("0");
    ASSERT_TRUE (happens (
        [&] { return panel.getValueEntry() != nullptr && panel.getValueEntry()->getText() == "90"; }));
    keyboard.type ("Escape");
    ASSERT_TRUE (happens ([&] { return panel.getValueEntry() == nullptr && knob.hasKeyboardFocus (false); }));
    EXPECT_EQ (parameter.getValue(), parameter.getValueForText ("35"));
    EXPECT_TRUE (host->events().empty());

    host.reset();
}
