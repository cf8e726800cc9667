// The panel's menu: a context click anywhere on the panel opens it, it shows the settings
// that the table puts in it (and the editor's sizes, EditorSizeTests.cpp) with the current
// ones ticked, and each item changes its own setting through the processor; while
// oversampling is on, the factor shows.

#include "EditorTestSupport.h"

#include "Chain/SignalChain.h"
#include "SettingsCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using torva::OversamplingFilters;
using namespace torva::test;
namespace settings = torva::settings;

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

/** The menu as it would show for the settings, in an editor at 100 %: a section for each
    setting of the table in the menu, its name and its choices' labels, the current one ticked.
*/
std::vector<MenuLine> expectedMenu (const torva::SettingsValues& values)
{
    // Drive's own section first: its one item opens the entry for a typed value.
    std::vector<MenuLine> lines{ { settings::drive.name, true, false },
                                 { "Type a value\xe2\x80\xa6", false, false } };

    for (const auto* setting : settings::all)
        if (setting->inMenu)
        {
            lines.push_back ({ setting->name, true, false });

            for (const auto& choice : setting->choices)
                lines.push_back ({ choice.label.c_str(), false, values.valueOf (*setting) == choice.value });
        }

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

TEST (EditorMenu, ShowsEverySettingOfTheMenuWithTheCurrentOnesTicked)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    for (const auto& choices : everyChoice())
    {
        processor.setChoices (choices);
        std::vector<MenuLine> lines;
        onMessageThread ([&] { lines = linesOf (open.panel->createContextMenu()); });
        EXPECT_EQ (lines, expectedMenu (choices)) << describe (choices);
    }
}

TEST (EditorMenu, EachItemChangesItsOwnSettingAndTheLatency)
{
    TorvaAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    OpenEditor open (processor);

    // Item by item, in menu order, from settings where every other setting is off its
    // default and this one at another choice: the item changes its own setting alone.
    int index = 1; // among the items that are not headers (0 types Drive's value)

    for (const auto* setting : settings::all)
    {
        if (!setting->inMenu)
            continue;

        for (const auto& choice : setting->choices)
        {
            auto before = playbackAt (16, 4, lowLatency).with (settings::dcFilter, 1);
            before.set (
                *setting,
                (choice.value == setting->choices[0].value ? setting->choices[1] : setting->choices[0])
                    .value);
            const auto expected = before.with (*setting, choice.value);

            processor.setChoices (before);
            processor.updateLatency();

            std::function<void()> action;
            onMessageThread ([&] { action = menuAction (*open.panel, index); });
            ASSERT_NE (action, nullptr) << index;

            onMessageThread (action);
            EXPECT_EQ (choicesOf (processor.getSettings()), expected) << "item " << index;
            EXPECT_EQ (processor.getLatencySamples(), torva::SignalChain::latencyFor (expected, false))
                << "item " << index;
            EXPECT_EQ (open.panel->getShownOversamplingFactor(), playbackOf (expected)) << "item " << index;
            ++index;
        }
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
        EXPECT_EQ (lines, expectedMenu (playbackAt (1, 0)));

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
        processor.setChoices (playbackAt (playback, 16));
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
