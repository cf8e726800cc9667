// The panel without a mouse: Tab reaches the knob, its keys set Drive, each change one
// gesture as a drag is, Shift+F10 and the Menu key open the menu, and the focus shows as a
// ring that leaves no trace once gone. For screen readers: the knob, titled "Drive" with the
// host's text for its value, the version with the oversampling factor, and nothing of the
// glow or the artwork.
//
// Focus, key events through a window and accessibility handlers need a window system: those
// cases skip without a display, and EditorAccess.UnderXvfb runs them on a virtual one.

#include "EditorTestSupport.h"
#include "X11Keyboard.h"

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
                if (open.editor->isOnDesktop())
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

/** A press and release of the left button through the window, where the user clicks. */
void click (juce::ComponentPeer& peer, juce::Point<float> at)
{
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 2000; // never a double-click
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    peer.handleMouseEvent (mouse, at, ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time);
    peer.handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, time + 20);
}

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
            juce::Component::unfocusAllComponents();
            click (peer, { 5.0f, 5.0f });
            click (peer, { 280.0f, 120.0f });
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

            click (peer, { 150.0f, 150.0f });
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
                                     KeyPress (KeyPress::returnKey),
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

    // JUCE's Standalone window, as EditorSize.StandaloneWindowFollowsThePickedSize opens it.
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    TorvaAudioProcessor* processor = nullptr;
    VeskSlider* knob = nullptr;
    juce::Component* glow = nullptr;

    onMessageThread (
        [&]
        {
            window = std::make_unique<juce::StandaloneFilterWindow> ("Torva",
                                                                     juce::Colours::black,
                                                                     nullptr,
                                                                     false);
            window->setVisible (true);
            processor = dynamic_cast<TorvaAudioProcessor*> (window->getAudioProcessor());
            ASSERT_NE (processor, nullptr);
            ASSERT_NE (processor->getActiveEditor(), nullptr);
            auto* panel = dynamic_cast<TorvaUI*> (processor->getActiveEditor()->getChildComponent (0));
            ASSERT_NE (panel, nullptr);
            glow = panel->getChildComponent (0);
            knob = dynamic_cast<VeskSlider*> (panel->getChildComponent (2));
            ASSERT_NE (knob, nullptr);

            // What a window manager does for a window the user opens: the keyboard's input
            // goes to it.
            window->toFront (true);
        });

    ASSERT_NE (knob, nullptr);
    auto host = std::make_unique<HostEventLog> (*processor);
    ASSERT_TRUE (typed ([&] { return window->hasKeyboardFocus (true); })) << "the window never had the focus";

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
    // second item is playback at 2x.
    host->clear();
    const auto menuIsOpen = [] { return juce::Component::getCurrentlyModalComponent() != nullptr; };
    keyboard.type ("Menu");
    ASSERT_TRUE (typed (menuIsOpen)) << "the Menu key opened no menu";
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
    onMessageThread ([&] { window.reset(); });
}
