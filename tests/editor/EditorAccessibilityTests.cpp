// For screen readers: the knob, titled "Drive" with the host's text for its value, set and
// stepped in one gesture each, offering the panel's menu; the version with the oversampling
// factor; and nothing of the glow or the artwork.
//
// Accessibility handlers need a window system: these cases skip without a display, and
// EditorAccess.UnderXvfb runs them on a virtual one.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using EditorAccessibility = OnDisplay;
} // namespace

// Reads the knob's accessibility handler on the message thread and keeps it, so the loop below can
// ask it again after the host moves Drive.
TEST_F (EditorAccessibility, TheKnobIsASliderTitledDriveWithTheHostsTextForItsValue)
{
    EditorSession session;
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
            // At the session's starting Drive the value interface gives the parameter's own text,
            // unit included.
            EXPECT_EQ (value->getCurrentValueAsString(), "20 %");

            // The steps that a screen reader's increase and decrease take: the arrows'.
            const auto range = value->getRange();
            ASSERT_TRUE (range.isValid());
            EXPECT_EQ (range.getMinimumValue(), 0.0);
            EXPECT_EQ (range.getMaximumValue(), 1.0);
            EXPECT_EQ (range.getInterval(), 0.01);
        });

    // An ASSERT inside the lambda only leaves the lambda, so a missing handler is checked again
    // here before the loop uses it.
    ASSERT_NE (knob, nullptr);

    // Wherever Drive stands, the text the host shows for it.
    for (const float drive : { 0.0f, 0.53f, 0.999f, 1.0f })
    {
        // Drive is set from outside the message thread, and the text is read on it. The values
        // include both ends and 0.999 just below the top, so the knob's rounding must match the
        // host's text at each one.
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

TEST_F (EditorAccessibility, ScreenReadersSetAndStepDriveInOneGestureEach)
{
    EditorSession session;
    juce::AccessibilityValueInterface* value = nullptr;
    onMessageThread (
        [&]
        {
            session.show();

            // If the knob has no handler, value stays null and the ASSERT after the lambda stops
            // the test.
            if (auto* handler = session.open.knob->getAccessibilityHandler())
                value = handler->getValueInterface();
        });
    ASSERT_NE (value, nullptr);

    // What the platforms do: set a number or a text, and step by the range's interval.
    using Change = std::function<void (juce::AccessibilityValueInterface&)>;
    const auto set = [] (double v) { return Change ([v] (auto& i) { i.setValue (v); }); };
    const auto type = [] (const char* text)
    { return Change ([text] (auto& i) { i.setValueAsString (text); }); };
    // Steps are taken from the current value, so from 0.2 an increase asks for 0.21. That sum is
    // not exact in floating point, which is why these cases allow 1e-6.
    const Change increase = [] (auto& i) { i.setValue (i.getCurrentValue() + i.getRange().getInterval()); };
    const Change decrease = [] (auto& i) { i.setValue (i.getCurrentValue() - i.getRange().getInterval()); };
    const auto& parameter = session.processor.getDriveParameter();

    const struct
    {
        const char* what;
        float drive;
        Change change;
        // A tolerance of 0 makes EXPECT_NEAR demand the exact value, as with the clamped and
        // refused cases.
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
        // The change runs on the message thread, as a platform's request would.
        onMessageThread ([&] { c.change (*value); });
        EXPECT_NEAR (session.drive(), c.expected, c.tolerance);

        const auto events = session.host.events();

        // NaN, unreadable text and an increase already at 1.0 all leave Drive where it started, so
        // the host must hear nothing at all. Any real change must arrive as one gesture whose
        // second event carries the new value.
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

    // Confirms the "type 53" case means what its comment says: the value parsed from "53" reads
    // back as "53 %".
    EXPECT_EQ (parameter.getText (parameter.getValueForText ("53"), 0), "53 %");
}

TEST_F (EditorAccessibility, TheKnobOffersThePanelsMenu)
{
    EditorSession session;
    int shown = 0;

    onMessageThread (
        [&]
        {
            session.show();
            // Replaces the panel's menu presenter with a counter, so invoking showMenu opens no
            // real popup and only counts calls.
            session.open.panel->setMenuPresenter ([&] (juce::PopupMenu) { ++shown; });
            auto* knob = session.open.knob->getAccessibilityHandler();
            ASSERT_NE (knob, nullptr);
            EXPECT_TRUE (knob->getActions().invoke (juce::AccessibilityActionType::showMenu));
        });

    EXPECT_EQ (shown, 1);
    // Showing the menu must not touch Drive, so the host log stays empty.
    EXPECT_TRUE (session.host.events().empty());
}

TEST_F (EditorAccessibility, FindsTheKnobAndTheVersionWithItsFactorAndNothingElse)
{
    EditorSession session;
    juce::AccessibilityHandler* version = nullptr;

    onMessageThread (
        [&]
        {
            session.show();
            // The glow has no handler at all. The panel has one but is ignored, so its children
            // appear directly under the editor.
            EXPECT_EQ (session.open.glow->getAccessibilityHandler(), nullptr);
            ASSERT_NE (session.open.panel->getAccessibilityHandler(), nullptr);
            EXPECT_TRUE (session.open.panel->getAccessibilityHandler()->isIgnored());

            // The names stay as they are.
            EXPECT_EQ (session.open.glow->getName(), "new button");
            EXPECT_EQ (session.open.label->getName(), "new label");

            std::vector<const juce::Component*> found;

            // Collects the editor's accessible children in order. Only the knob, then the label,
            // may appear.
            for (auto* child : session.open.editor->getAccessibilityHandler()->getChildren())
                found.push_back (&child->getComponent());

            EXPECT_EQ (found, (std::vector<const juce::Component*>{ session.open.knob, session.open.label }));

            version = session.open.label->getAccessibilityHandler();
            ASSERT_NE (version, nullptr);
            // The label is exposed with the build's version as its title and, at this point, no
            // description.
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
        // Each pass gives the processor only an oversampling choice. updateUI must then run on the
        // message thread before the description is read.
        session.processor.setChoices (
            torva::SettingsValues{}.with (torva::settings::oversampling, f.playback));
        onMessageThread (
            [&]
            {
                session.open.panel->updateUI();
                // A factor of 1 leaves the description empty, while 2 and 8 are named with their
                // factor.
                EXPECT_EQ (version->getDescription(), f.description) << f.playback;
            });
    }
}
