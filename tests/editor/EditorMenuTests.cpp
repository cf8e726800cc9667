// The panel's menu: a context click anywhere on the panel opens it, it shows the three
// oversampling settings (and the editor's sizes, EditorSizeTests.cpp) with the current ones
// ticked, and each item changes its own setting through the processor; while oversampling
// is on, the factor shows.

#include "EditorTestSupport.h"

#include "Oversampling/OversampledShaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using torva::OversamplingFilters;

constexpr auto linearPhase = OversamplingFilters::linearPhase;
constexpr auto lowLatency = OversamplingFilters::lowLatency;

struct MenuLine
{
    std::string text;
    bool header, ticked;

    bool operator== (const MenuLine& other) const
    {
        return text == other.text && header == other.header && ticked == other.ticked;
    }
};

std::ostream& operator<< (std::ostream& out, const MenuLine& line)
{
    return out << (line.header ? "[" : "") << line.text << (line.header ? "]" : "")
               << (line.ticked ? " (ticked)" : "");
}

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text.toStdString(), item.isSectionHeader, item.isTicked });
    }

    return lines;
}

/** The menu as it would show for the settings, in an editor at 100 %: which lines are ticked. */
std::vector<MenuLine> expectedMenu (OversamplingSettings settings)
{
    std::vector<MenuLine> lines{ { "Drive", true, false },
                                 { "Type a value\xe2\x80\xa6", false, false },
                                 { "Oversampling", true, false },
                                 { "Off", false, settings.playback == 1 } };

    for (const int f : { 2, 4, 8, 16 })
        lines.push_back ({ std::to_string (f) + "x", false, settings.playback == f });

    lines.push_back ({ "When rendering", true, false });
    lines.push_back ({ "Same as playback", false, settings.rendering == 0 });

    for (const int f : { 2, 4, 8, 16, 32 })
        lines.push_back ({ std::to_string (f) + "x", false, settings.rendering == f });

    lines.push_back ({ "Filters", true, false });
    lines.push_back ({ "Linear phase", false, settings.filters == linearPhase });
    lines.push_back ({ "Low latency", false, settings.filters == lowLatency });

    lines.push_back ({ "Size", true, false });

    for (const int percent : { 100, 150, 200 })
        lines.push_back ({ std::to_string (percent) + " %", false, percent == 100 });

    return lines;
}

/** Mouse events through the editor's own window, as JUCE delivers what the user does:
    to the front-most component under the pointer, then to its mouse listeners.
*/
class WindowMouse final
{
public:
    explicit WindowMouse (juce::Component& editorToUse)
        : editor (editorToUse)
    {
        editor.setVisible (true);
        editor.addToDesktop (0);
    }

    ~WindowMouse() { editor.removeFromDesktop(); }

    void click (juce::Point<float> at, juce::ModifierKeys button)
    {
        auto* peer = editor.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, at, button, 1.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, time + 20);
        time += 2000; // never a double-click
    }

private:
    juce::Component& editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST (EditorMenu, ShowsBothSettingsWithTheCurrentOnesTicked)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    for (const auto settings : { OversamplingSettings{ 1, 0 },
                                 OversamplingSettings{ 8, 16 },
                                 OversamplingSettings{ 2, 0, lowLatency },
                                 OversamplingSettings{ 16, 4 },
                                 OversamplingSettings{ 1, 32, lowLatency } })
    {
        processor.setOversampling (settings);
        std::vector<MenuLine> lines;
        onMessageThread ([&] { lines = linesOf (open.panel->createContextMenu()); });
        EXPECT_EQ (lines, expectedMenu (settings)) << settings.playback << ", " << settings.rendering;
    }
}

TEST (EditorMenu, EachItemChangesItsOwnSettingAndTheLatency)
{
    TorvaAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    OpenEditor open (processor);

    // Item by item, from settings that the item changes.
    const struct
    {
        OversamplingSettings before;
        int index; // among the items that are not headers, in menu order (0 types a value)
        OversamplingSettings expected;
    } cases[] = {
        { OversamplingSettings{ 16, 4 }, 1, OversamplingSettings{ 1, 4 } },
        { OversamplingSettings{ 16, 4 }, 2, OversamplingSettings{ 2, 4 } },
        { OversamplingSettings{ 16, 4, lowLatency }, 3, OversamplingSettings{ 4, 4, lowLatency } },
        { OversamplingSettings{ 16, 4 }, 4, OversamplingSettings{ 8, 4 } },
        { OversamplingSettings{ 2, 8 }, 5, OversamplingSettings{ 16, 8 } },
        { OversamplingSettings{ 16, 4 }, 6, OversamplingSettings{ 16, 0 } },
        { OversamplingSettings{ 16, 4 }, 7, OversamplingSettings{ 16, 2 } },
        { OversamplingSettings{ 2, 8 }, 8, OversamplingSettings{ 2, 4 } },
        { OversamplingSettings{ 16, 4 }, 9, OversamplingSettings{ 16, 8 } },
        { OversamplingSettings{ 16, 4 }, 10, OversamplingSettings{ 16, 16 } },
        { OversamplingSettings{ 16, 4 }, 11, OversamplingSettings{ 16, 32 } },
        { OversamplingSettings{ 8, 32, lowLatency }, 12, OversamplingSettings{ 8, 32, linearPhase } },
        { OversamplingSettings{ 8, 32, linearPhase }, 13, OversamplingSettings{ 8, 32, lowLatency } },
        { OversamplingSettings{ 1, 16 }, 13, OversamplingSettings{ 1, 16, lowLatency } },
    };

    for (const auto& c : cases)
    {
        processor.setOversampling (c.before);
        processor.updateLatency();

        std::function<void()> action;
        onMessageThread ([&] { action = menuAction (*open.panel, c.index); });
        ASSERT_NE (action, nullptr) << c.index;

        onMessageThread (action);
        EXPECT_EQ (processor.getOversampling(), c.expected) << "item " << c.index;
        EXPECT_EQ (processor.getLatencySamples(),
                   torva::OversampledShaper::latencyFor (c.expected.playback, c.expected.filters))
            << "item " << c.index;
        EXPECT_EQ (open.panel->getShownOversamplingFactor(), c.expected.playback) << "item " << c.index;
    }
}

TEST (EditorMenu, AContextClickAnywhereOpensItAndMovesNothing)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);
    HostEventLog host (processor);
    std::vector<std::vector<MenuLine>> shown;

    onMessageThread (
        [&]
        {
            open.panel->setMenuPresenter ([&] (juce::PopupMenu menu) { shown.push_back (linesOf (menu)); });
            WindowMouse mouse (*open.editor);

            // Over the glow, the label, the knob, and the strip the knob shares with the label.
            for (const auto at : { juce::Point<float> (5.0f, 5.0f),
                                   juce::Point<float> (280.0f, 120.0f),
                                   juce::Point<float> (150.0f, 150.0f),
                                   juce::Point<float> (258.0f, 100.0f),
                                   juce::Point<float> (60.0f, 250.0f) })
                mouse.click (at, juce::ModifierKeys::rightButtonModifier);

            EXPECT_EQ (shown.size(), 5u);

            // An ordinary click opens nothing; on the knob it is the knob's own.
            mouse.click ({ 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier);
            mouse.click ({ 280.0f, 120.0f }, juce::ModifierKeys::leftButtonModifier);
            EXPECT_EQ (shown.size(), 5u);
            EXPECT_TRUE (host.events().empty()) << "a context click must not reach Drive";

            mouse.click ({ 150.0f, 150.0f }, juce::ModifierKeys::leftButtonModifier);
            EXPECT_EQ (shown.size(), 5u);
        });

    for (const auto& lines : shown)
        EXPECT_EQ (lines, expectedMenu (OversamplingSettings{ 1, 0 }));

    // The knob's own click: one gesture, as always.
    EXPECT_EQ (host.count (HostEventLog::Kind::begin), 1);
    EXPECT_EQ (host.count (HostEventLog::Kind::end), 1);
    EXPECT_EQ (processor.getDriveParameter().getValue(), 0.2f);
}

TEST (EditorMenu, TheFactorShowsUnderTheVersionOnlyWhileOversampling)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);
    const juce::Rectangle<int> factorBox (TorvaUI::factorTextX,
                                          TorvaUI::factorTextY,
                                          TorvaUI::factorTextWidth,
                                          TorvaUI::factorTextHeight);

    const auto editorAt = [&] (int playback)
    {
        processor.setOversampling (OversamplingSettings{ playback, 16 });
        juce::Image image;
        onMessageThread (
            [&]
            {
                open.panel->updateUI();
                image = snapshot (*open.editor);
            });
        return image;
    };

    // Which pixels differ from the other picture: none outside the factor's box.
    const auto differences = [&] (const juce::Image& a, const juce::Image& b, bool inside)
    {
        int count = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                if (factorBox.contains (x, y) == inside && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    };

    const auto off = editorAt (1);
    const auto twice = editorAt (2);
    const auto sixteen = editorAt (16);
    const auto offAgain = editorAt (1);

    EXPECT_EQ (differences (off, offAgain, true) + differences (off, offAgain, false), 0)
        << "Off looks exactly as before";
    EXPECT_GT (differences (off, twice, true), 10) << "2x shows";
    EXPECT_GT (differences (twice, sixteen, true), 10) << "16x shows otherwise than 2x";
    EXPECT_EQ (differences (off, twice, false) + differences (off, sixteen, false), 0) << "only in its box";
}
