// The knob's focus ring: only round its body, plain to see, shown only when the keyboard gave
// the focus and leaving no trace once gone.
//
// Focus, key and mouse events through a window need a window system: these cases skip without
// a display, and EditorAccess.UnderXvfb runs them on a virtual one.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
using EditorFocusRing = OnDisplay;
} // namespace

TEST_F (EditorFocusRing, ShowsWhileTheKnobHasTheFocusAndLeavesNoTrace)
{
    EditorSession session;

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

            // All along the pointer's travel (its ends 135 degrees either side of the top), and
            // plain to see on the dark panel: along every ray, the most changed pixel stands out
            // from what was there by at least 3 to 1.
            for (int degrees = -135; degrees <= 135; degrees += 5)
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

TEST_F (EditorFocusRing, OnlyTheKeyboardShowsIt)
{
    EditorSession session;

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
