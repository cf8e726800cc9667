// The one value that crosses between editor and processor: knob to host with gestures,
// host to knob by polling, and never back again.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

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
