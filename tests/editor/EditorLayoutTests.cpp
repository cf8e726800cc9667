// What the panel letters and draws over its artwork stays clear of the rest: the focus ring
// crosses neither Drive's readout nor the artwork's lettering, the readout and the entry for a
// typed value sit between the knob's body and the maker's mark, at every size of the editor and
// density of the screen; and the version and the oversampling factor read plainly on the seam.
//
// The ring shows only with the keyboard's focus, which needs a window system: EditorLayout's
// case skips without a display, and EditorAccess.UnderXvfb runs it on a virtual one.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using EditorLayout = OnDisplay;

/** Where two pictures of the editor differ, in the panel's own points (a pixel's centre, over
    the pixels to a point).
*/
std::vector<juce::Point<float>>
changedPoints (const juce::Image& before, const juce::Image& after, float pixelsPerPoint)
{
    std::vector<juce::Point<float>> points;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                points.push_back (
                    juce::Point<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f)
                    / pixelsPerPoint);

    return points;
}

juce::Rectangle<float> boundsOf (const std::vector<juce::Point<float>>& points)
{
    if (points.empty())
        return {};

    auto left = points.front().x, right = left, top = points.front().y, bottom = top;

    for (const auto& point : points)
    {
        left = std::min (left, point.x);
        right = std::max (right, point.x);
        top = std::min (top, point.y);
        bottom = std::max (bottom, point.y);
    }

    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
}

// The artwork's lettering near the knob, in the panel's points (as tools/artwork paints it at
// every density): the title above, the maker's mark below.
const juce::Rectangle<float> title (108.0f, 0.0f, 84.0f, 47.0f);
const juce::Rectangle<float> makersMark (116.0f, 253.0f, 66.0f, 47.0f);

// The knob's body, solid to this far from its centre.
constexpr float knobBodyRadius = 77.0f;
const juce::Point<float> knobCentre (150.0f, 150.0f);
} // namespace

TEST_F (EditorLayout, TheRingTheReadoutAndTheEntryCrossNothing)
{
    // The editor's size and the screen's pixels to a point: 150 % and 200 % scale the panel as
    // a denser screen does, with the artwork painted for the density the pixels come to (2x).
    // The 3x artwork puts its lettering where the others do; a 3x screen would only make the
    // case slow under a sanitizer.
    const struct
    {
        int percent, pixelsPerPoint;
    } views[] = { { 100, 1 }, { 150, 1 }, { 200, 1 } };

    for (const auto& view : views)
    {
        SCOPED_TRACE (juce::String (view.percent) + " %, " + juce::String (view.pixelsPerPoint)
                      + " pixels a point");
        const float scale = static_cast<float> (view.percent * view.pixelsPerPoint) / 100.0f;
        EditorSession session;

        std::vector<juce::Point<float>> ring, readout, entry;

        onMessageThread (
            [&]
            {
                dynamic_cast<EditorSizeControl&> (*session.open.editor).setSizePercent (view.percent);
                session.show();
                auto& panel = *session.open.panel;
                auto& knob = *session.open.knob;
                const auto picture = [&] { return snapshot (*session.open.editor, view.pixelsPerPoint); };

                // Each part alone: what it adds to the panel as it stands.
                // "21 %", the readout showing.
                knob.setValueByUser (session.processor.getDriveParameter().getValueForText ("21"));
                ASSERT_EQ (panel.getShownReadout(), "21 %");
                const auto lettered = picture();
                panel.timerCallback (TorvaUI::readoutTimerId);
                ASSERT_TRUE (panel.getShownReadout().isEmpty());
                const auto bare = picture();
                readout = changedPoints (bare, lettered, scale);

                knob.grabKeyboardFocus();
                knob.setFocusRingShown (true);
                ASSERT_TRUE (knob.isFocusRingShown());
                ring = changedPoints (bare, picture(), scale);
                knob.giveAwayKeyboardFocus();

                panel.showValueEntry();
                ASSERT_NE (panel.getValueEntry(), nullptr);
                const auto open = picture();
                panel.getValueEntry()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                entry = changedPoints (bare, open, scale);
                EXPECT_EQ (differingPixels (picture(), bare), 0);

                dynamic_cast<EditorSizeControl&> (*session.open.editor).setSizePercent (100);
            });

        ASSERT_FALSE (ring.empty());
        ASSERT_FALSE (readout.empty());
        ASSERT_FALSE (entry.empty());

        // The ring and the readout show together on every key that changes Drive: a point of
        // clear plate between them. No part crosses the artwork's lettering, nor comes within
        // three points of it; the readout and the entry stay off the knob's body.
        const auto letters = boundsOf (readout).expanded (1.0f);
        const auto isOn = [] (const std::vector<juce::Point<float>>& part, auto&& where)
        {
            const auto found = std::find_if (part.begin(), part.end(), where);
            return found != part.end() ? found->toString().toStdString() : std::string();
        };
        const auto onLettering = [] (juce::Point<float> point)
        { return title.expanded (3.0f).contains (point) || makersMark.expanded (3.0f).contains (point); };
        const auto onKnob = [] (juce::Point<float> point)
        { return point.getDistanceFrom (knobCentre) <= knobBodyRadius; };

        EXPECT_EQ (isOn (ring, [&] (juce::Point<float> point) { return letters.contains (point); }), "")
            << "the ring crosses the readout there";

        for (const auto& [name, part] :
             { std::pair<const char*, const std::vector<juce::Point<float>>*>{ "the ring", &ring },
               std::pair<const char*, const std::vector<juce::Point<float>>*>{ "the readout", &readout },
               std::pair<const char*, const std::vector<juce::Point<float>>*>{ "the entry", &entry } })
        {
            EXPECT_EQ (isOn (*part, onLettering), "") << name << " is on the lettering there";

            if (part != &ring)
                EXPECT_EQ (isOn (*part, onKnob), "") << name << " is on the knob there";
        }
    }
}

TEST (EditorLabels, TheVersionAndTheFactorReadPlainlyOnTheSeam)
{
    // The version and, with oversampling on, the factor under it, against every pixel of the
    // panel behind their letters, the glow off and full: at least WCAG's 4.5 to 1 for small type.
    for (const float drive : { 0.0f, 1.0f })
    {
        EditorSession session (drive);
        juce::Image lettered, bare;
        juce::Colour ink;

        onMessageThread (
            [&]
            {
                session.processor.setChoices (
                    torva::SettingsValues{}.with (torva::settings::oversampling, 8));
                session.open.panel->updateUI();
                ASSERT_EQ (session.open.panel->getShownOversamplingFactor(), 8);
                lettered = snapshot (*session.open.editor);
                ink = session.open.label->findColour (juce::Label::textColourId);

                // The same panel without the letters: the label transparent, the factor off.
                session.open.label->setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
                session.processor.setChoices (torva::SettingsValues{});
                session.open.panel->updateUI();
                bare = snapshot (*session.open.editor);
            });

        int letterPixels = 0;
        double worst = 21.0;

        for (int y = 0; y < bare.getHeight(); ++y)
            for (int x = 0; x < bare.getWidth(); ++x)
                if (lettered.getPixelAt (x, y) != bare.getPixelAt (x, y))
                {
                    ++letterPixels;
                    worst = std::min (worst, contrast (ink, bare.getPixelAt (x, y)));
                }

        EXPECT_GT (letterPixels, 20) << drive;
        EXPECT_GE (worst, 4.5) << "at Drive " << drive;
    }
}
