// The one value that crosses between editor and processor: knob to host with gestures,
// host to knob by polling, and never back again. The mouse's finer ways (Shift, the reset
// click), and Drive's readout while the user changes it and while the pointer rests on the
// knob (that case, through a window, skips without a display and runs under Xvfb as
// EditorAccess.UnderXvfb).

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace
{
using Kind = HostEventLog::Kind;
} // namespace

TEST (EditorInteraction, DragIsOneGestureWithNotifiedValuesBetween)
{
    EditorSession session;

    onMessageThread (
        [&]
        {
            SimulatedMouse mouse (*session.open.knob);
            mouse.press ({ 110.0f, 110.0f });

            for (float y = 105.0f; y >= 60.0f; y -= 5.0f) // up raises the value
                mouse.dragTo ({ 112.0f, y });

            mouse.release();
        });

    const auto events = session.host.events();
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().kind, Kind::begin);
    EXPECT_EQ (events.back().kind, Kind::end);
    EXPECT_EQ (session.host.count (Kind::begin), 1);
    EXPECT_EQ (session.host.count (Kind::end), 1);
    EXPECT_EQ (session.host.count (Kind::value), 10);

    float previous = 0.2f;

    for (size_t i = 1; i + 1 < events.size(); ++i)
    {
        EXPECT_EQ (events[i].kind, Kind::value);
        EXPECT_GT (events[i].value, previous);
        previous = events[i].value;
    }

    // 50 pixels of the 250 that span the range, from the value at the press.
    EXPECT_EQ (previous, static_cast<float> (static_cast<double> (0.2f) + 50.0 / 250.0));
    EXPECT_EQ (session.processor.getDriveParameter().getValue(), previous);
    onMessageThread ([&] { EXPECT_EQ (static_cast<float> (session.open.knob->getValue()), previous); });
}

TEST (EditorInteraction, PressAndReleaseWithoutMovingStillMakeAGesture)
{
    EditorSession session;
    onMessageThread ([&] { SimulatedMouse (*session.open.knob).click ({ 110.0f, 110.0f }); });

    EXPECT_EQ (kinds (session.host.events()), (std::vector<Kind>{ Kind::begin, Kind::end }));
    EXPECT_EQ (session.processor.getDriveParameter().getValue(), 0.2f);
}

TEST (EditorInteraction, DoubleClickReturnsToTheDefaultInItsOwnGesture)
{
    EditorSession session (0.7f);
    onMessageThread ([&] { SimulatedMouse (*session.open.knob).doubleClick ({ 100.0f, 120.0f }); });

    // Each press opens and closes a gesture, then the double-click has its own.
    const auto events = session.host.events();
    EXPECT_EQ (
        kinds (events),
        (std::vector<
            Kind>{ Kind::begin, Kind::end, Kind::begin, Kind::end, Kind::begin, Kind::value, Kind::end }));
    ASSERT_EQ (events.size(), 7u);
    EXPECT_EQ (events[5].value, 0.2f);
    EXPECT_EQ (session.processor.getDriveParameter().getValue(), 0.2f);
}

TEST (EditorInteraction, WheelStepIsAGesture)
{
    EditorSession session (0.5f);
    onMessageThread ([&] { SimulatedMouse (*session.open.knob).wheel ({ 110.0f, 110.0f }, 0.25f); });

    const auto events = session.host.events();
    EXPECT_EQ (kinds (events), (std::vector<Kind>{ Kind::begin, Kind::value, Kind::end }));
    EXPECT_GT (session.processor.getDriveParameter().getValue(), 0.5f);
}

TEST (EditorInteraction, HostAutomationMovesKnobAndGlowOnThePollWithoutEcho)
{
    EditorSession session;

    // As a host's automation does: straight into the parameter, no notification.
    session.processor.getDriveParameter().setValue (0.7f);

    onMessageThread (
        [&]
        {
            session.open.panel->timerCallback (TorvaUI::pollTimerId); // one poll
            EXPECT_EQ (session.open.knob->getValue(), static_cast<double> (0.7f));
            EXPECT_EQ (session.open.glow->getAlpha(), 178.0f / 255.0f); // 0.7f * 255 is 178.49999
        });

    // And with the panel's own timer, within a few intervals at most.
    session.processor.getDriveParameter().setValue (0.3f);
    EXPECT_TRUE (eventually ([&] { return session.open.knob->getValue() == static_cast<double> (0.3f); }));
    onMessageThread ([&] { EXPECT_EQ (session.open.glow->getAlpha(), 77.0f / 255.0f); });

    std::this_thread::sleep_for (std::chrono::milliseconds (120)); // more polls
    EXPECT_TRUE (session.host.events().empty());
    EXPECT_EQ (session.processor.getDriveParameter().getValue(), 0.3f);
}

TEST (EditorInteraction, PolledKnobHoldsExactlyTheFloatValue)
{
    EditorSession session;
    float stored = 0.0f;

    // All in one message, so that the panel's own timer cannot poll in between.
    onMessageThread (
        [&]
        {
            // A drag leaves the knob at a double that the float parameter cannot hold.
            SimulatedMouse mouse (*session.open.knob);
            mouse.press ({ 110.0f, 110.0f });
            mouse.dragTo ({ 110.0f, 73.0f });
            mouse.release();

            stored = session.processor.getDriveParameter().getValue();
            EXPECT_NE (session.open.knob->getValue(), static_cast<double> (stored));
            session.host.clear();

            session.open.panel->updateUI();
            EXPECT_EQ (session.open.knob->getValue(), static_cast<double> (stored));
        });

    // The poll changed the knob, but told no one.
    EXPECT_TRUE (session.host.events().empty());
    EXPECT_EQ (session.processor.getDriveParameter().getValue(), stored);
}

TEST (EditorInteraction, FirstPaintShowsTheProcessorsDrive)
{
    // No flash of the knob at 0 and the glow at full until the first poll: the panel opens
    // showing where Drive stands, and tells the host nothing by doing so.
    TorvaAudioProcessor processor;
    processor.getDriveParameter().setValue (0.7f);
    HostEventLog host (processor);

    onMessageThread (
        [&]
        {
            // Within one message: no timer can have fired yet.
            OpenEditor open (processor);
            EXPECT_EQ (open.knob->getValue(), static_cast<double> (0.7f));
            EXPECT_EQ (open.glow->getAlpha(), 178.0f / 255.0f);
            EXPECT_TRUE (open.panel->isTimerRunning (TorvaUI::pollTimerId));

            // The first picture is the one that every later poll shows.
            const auto firstPaint = snapshot (*open.editor);
            open.panel->updateUI();
            EXPECT_EQ (differingPixels (firstPaint, snapshot (*open.editor)), 0);
        });

    EXPECT_TRUE (host.events().empty());
}

TEST (EditorInteraction, HidingThePanelStopsPollingAndShowingRestartsIt)
{
    EditorSession session;

    onMessageThread ([&] { session.open.panel->setVisible (false); });
    session.processor.getDriveParameter().setValue (0.9f);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));

    onMessageThread (
        [&]
        {
            EXPECT_FALSE (session.open.panel->isTimerRunning (TorvaUI::pollTimerId));
            EXPECT_EQ (session.open.knob->getValue(), static_cast<double> (0.2f));
            session.open.panel->setVisible (true);
        });

    EXPECT_TRUE (eventually ([&] { return session.open.knob->getValue() == static_cast<double> (0.9f); }));
}

TEST (EditorInteraction, ClosingTheEditorMidDragStillEndsTheGesture)
{
    EditorSession session;

    onMessageThread (
        [&]
        {
            SimulatedMouse mouse (*session.open.knob);
            mouse.press ({ 110.0f, 110.0f });
            mouse.dragTo ({ 110.0f, 90.0f });
            session.open.editor.reset(); // the host closes the window while the button is down
        });

    EXPECT_EQ (session.host.count (Kind::begin), 1);
    EXPECT_EQ (session.host.count (Kind::end), 1);
    EXPECT_EQ (session.host.events().back().kind, Kind::end);
}

TEST (EditorInteraction, ADragWithShiftIsTenTimesFinerNeverJumpsAndTurnsBackAtOnceFromAnEnd)
{
    // A drag in stretches, each with Shift held or not, 5 pixels an event (up is negative);
    // a plain pixel is 1/250 of the range, one with Shift 1/2500. Past an end the knob stays
    // there, and moves as soon as the drag turns back.
    struct Stretch
    {
        bool shift;
        float pixels;
    };

    const struct
    {
        const char* what;
        float from;
        std::vector<Stretch> stretches;
        double expected;
    } cases[] = {
        { "plain, 50 up", 0.2f, { { false, -50.0f } }, 0.4 },
        { "Shift, 100 up", 0.2f, { { true, -100.0f } }, 0.24 },
        { "Shift, 100 down", 0.5f, { { true, 100.0f } }, 0.46 },
        { "Shift pressed after 25 up", 0.2f, { { false, -25.0f }, { true, -100.0f } }, 0.34 },
        { "Shift released after 100 up", 0.2f, { { true, -100.0f }, { false, -25.0f } }, 0.34 },
        { "Shift, none, Shift", 0.5f, { { true, -50.0f }, { false, -10.0f }, { true, 50.0f } }, 0.54 },
        { "Shift past the top", 0.99f, { { true, -200.0f } }, 1.0 },
        { "past the top, then back", 0.5f, { { false, -200.0f }, { false, 10.0f } }, 0.96 },
        { "past the bottom, then back", 0.5f, { { false, 200.0f }, { false, -10.0f } }, 0.04 },
        { "Shift past the top, then back", 0.99f, { { true, -200.0f }, { true, 50.0f } }, 0.98 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorSession session (c.from);

        onMessageThread (
            [&]
            {
                SimulatedMouse mouse (*session.open.knob);
                float y = 110.0f;
                mouse.press ({ 110.0f, y });

                for (const auto& stretch : c.stretches)
                {
                    mouse.holdKeys (
                        juce::ModifierKeys (stretch.shift ? juce::ModifierKeys::shiftModifier : 0));

                    for (float moved = 0.0f; moved < std::abs (stretch.pixels); moved += 5.0f)
                    {
                        y += std::copysign (5.0f, stretch.pixels);
                        mouse.dragTo ({ 112.0f, y });
                    }
                }

                mouse.release();
            });

        EXPECT_NEAR (session.drive(), c.expected, 1.0e-6);
        const auto events = session.host.events();
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.front().kind, Kind::begin);
        EXPECT_EQ (events.back().kind, Kind::end);
        EXPECT_EQ (session.host.count (Kind::begin), 1);
        EXPECT_EQ (session.host.count (Kind::end), 1);
    }
}

TEST (EditorInteraction, ShiftMakesAWheelTurnTenTimesFiner)
{
    // The change one turn makes from 0.5, and what the host hears of it.
    const auto turn = [] (juce::ModifierKeys keys, float deltaY)
    {
        EditorSession session (0.5f);
        onMessageThread (
            [&]
            {
                SimulatedMouse mouse (*session.open.knob);
                mouse.holdKeys (keys);
                mouse.wheel ({ 110.0f, 110.0f }, deltaY);
            });
        EXPECT_EQ (kinds (session.host.events()), (std::vector<Kind>{ Kind::begin, Kind::value, Kind::end }));
        return static_cast<double> (session.drive()) - 0.5;
    };

    for (const float deltaY : { 0.25f, -0.25f })
    {
        SCOPED_TRACE (deltaY);
        const double plain = turn ({}, deltaY);
        EXPECT_NE (plain, 0.0);
        EXPECT_NEAR (turn (juce::ModifierKeys::shiftModifier, deltaY), plain / 10.0, 1.0e-6);
    }
}

TEST (EditorInteraction, CtrlOrAltClickReturnsToTheDefaultInOneGesture)
{
    using juce::ModifierKeys;

    const struct
    {
        const char* what;
        int keys;
        float from, dragAfterwards;
        float expected;
        std::vector<Kind> heard;
    } cases[] = {
        { "Ctrl (Cmd on a Mac)", ModifierKeys::commandModifier, 0.7f, 0.0f, 0.2f, oneGesture },
        { "Alt", ModifierKeys::altModifier, 0.7f, 0.0f, 0.2f, oneGesture },
        { "Ctrl, then a drag", ModifierKeys::commandModifier, 0.7f, -50.0f, 0.2f, oneGesture },
        // Another combination is a plain press, a gesture without a change.
        { "Ctrl and Shift",
          ModifierKeys::commandModifier | ModifierKeys::shiftModifier,
          0.7f,
          0.0f,
          0.7f,
          { Kind::begin, Kind::end } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorSession session (c.from);

        onMessageThread (
            [&]
            {
                SimulatedMouse mouse (*session.open.knob);
                mouse.holdKeys (juce::ModifierKeys (c.keys));
                mouse.press ({ 100.0f, 120.0f });

                if (c.dragAfterwards != 0.0f)
                    mouse.dragTo ({ 100.0f, 120.0f + c.dragAfterwards });

                mouse.release();
            });

        EXPECT_EQ (session.drive(), c.expected);
        EXPECT_EQ (kinds (session.host.events()), c.heard);
    }
}

namespace
{
/** The panel of a fresh editor at this Drive, nothing shown but the panel. */
juce::Image idlePanelAt (float drive)
{
    EditorSession fresh (drive);
    juce::Image picture;
    onMessageThread ([&] { picture = snapshot (*fresh.open.editor); });
    return picture;
}
} // namespace

TEST (EditorReadout, ShowsDrivesTextAsTheUserChangesItAndThenLeavesTheIdlePanel)
{
    using Change = std::function<void (EditorSession&)>;
    const Change drag = [] (EditorSession& s)
    {
        SimulatedMouse mouse (*s.open.knob);
        mouse.press ({ 110.0f, 110.0f });
        mouse.dragTo ({ 110.0f, 60.0f });
        mouse.release();
    };
    const Change wheel = [] (EditorSession& s) {
        SimulatedMouse (*s.open.knob).wheel ({ 110.0f, 110.0f }, 0.25f);
    };
    const Change up = [] (EditorSession& s)
    { s.open.knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey)); };
    const Change doubleClick = [] (EditorSession& s) {
        SimulatedMouse (*s.open.knob).doubleClick ({ 100.0f, 120.0f });
    };

    const struct
    {
        const char* what;
        float from;
        Change change;
        const char* shows;
    } cases[] = {
        { "a drag of 50 pixels", 0.2f, drag, "40 %" },
        { "a wheel turn", 0.5f, wheel, "53 %" },
        { "the Up key", 0.52f, up, "53 %" },
        { "a double-click", 0.7f, doubleClick, "20 %" },
    };

    const juce::Rectangle<int> box (TorvaUI::readoutX,
                                    TorvaUI::readoutY,
                                    TorvaUI::readoutWidth,
                                    TorvaUI::readoutHeight);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorSession session (c.from);
        juce::Image shown, after;

        onMessageThread (
            [&]
            {
                // The host's automation shows none.
                EXPECT_TRUE (session.open.panel->getShownReadout().isEmpty());

                c.change (session);
                session.open.panel->updateUI(); // the poll, catching up with the glow
                EXPECT_EQ (session.open.panel->getShownReadout(), c.shows);
                EXPECT_EQ (session.open.panel->getShownReadout(),
                           session.processor.getDriveParameter().getCurrentValueAsText());
                shown = snapshot (*session.open.editor);

                // Its second up.
                session.open.panel->timerCallback (TorvaUI::readoutTimerId);
                EXPECT_TRUE (session.open.panel->getShownReadout().isEmpty());
                after = snapshot (*session.open.editor);
            });

        EXPECT_EQ (differingPixels (after, idlePanelAt (session.drive())), 0) << "not the idle panel";

        // Lettered in its box on the plate, below the knob's body (77 points round its centre).
        int lettered = 0;

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                if (shown.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++lettered;
                    EXPECT_TRUE (box.contains (x, y)) << x << ", " << y;
                    EXPECT_GT (juce::Point<float> (150.0f, 150.0f).getDistanceFrom ({ x + 0.5f, y + 0.5f }),
                               77.0f)
                        << x << ", " << y;
                }

        EXPECT_GT (lettered, 50);
    }
}

TEST (EditorReadout, StaysWhileADragIsHeldAndGoesASecondAfterTheLastChange)
{
    EditorSession session;
    std::optional<SimulatedMouse> mouse;

    onMessageThread (
        [&]
        {
            mouse.emplace (*session.open.knob);
            mouse->press ({ 110.0f, 110.0f });
            mouse->dragTo ({ 110.0f, 60.0f });
        });

    // Held still for longer than the readout stays after a change.
    std::this_thread::sleep_for (std::chrono::milliseconds (TorvaUI::readoutHoldMs + 300));
    onMessageThread ([&] { EXPECT_EQ (session.open.panel->getShownReadout(), "40 %"); });

    onMessageThread (
        [&]
        {
            mouse->dragTo ({ 110.0f, 55.0f });
            mouse->release();
            EXPECT_EQ (session.open.panel->getShownReadout(),
                       session.processor.getDriveParameter().getCurrentValueAsText());
        });

    // The panel's own timer takes it away.
    EXPECT_TRUE (eventually ([&] { return session.open.panel->getShownReadout().isEmpty(); }, {}, 3000));
}

TEST (EditorReadout, ShowsWhileThePointerRestsOnTheKnobAndGoesWhenItLeaves)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    EditorSession session (0.53f);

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
            EXPECT_TRUE (session.open.knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
            EXPECT_EQ (panel.getShownReadout(), "53 %");
            mouse.moveTo ({ 150.0f, 150.0f });
            mouse.moveTo ({ 5.0f, 5.0f });
            EXPECT_TRUE (panel.getShownReadout().isEmpty());
        });
}
