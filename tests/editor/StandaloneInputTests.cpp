// JUCE's Standalone window, driven with real key and pointer events from the XTEST extension:
// by keyboard and screen reader, by mouse and typed values, and through the menu picked with
// the mouse, with what the X server then shows.
//
// These cases skip without a display, and EditorAccess.UnderXvfb runs them on a virtual one.

#include "EditorTestSupport.h"
#include "X11Keyboard.h"
#include "X11Pointer.h"
#include "X11WindowPixels.h"

#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's Standalone window, header only, on the modules above.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
using Kind = HostEventLog::Kind;
using EditorAccess = OnDisplay;

/** How long the window may take to show what JUCE paints: at once for a user (a tenth of a
    second here), but a sanitizer's build on a busy machine takes seconds to paint the panel at
    200 % a few times over. What this test catches never comes at all, with no other input.
*/
constexpr int paintingTime = 10000;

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

    /** Takes the pointer to a point of the panel. */
    void pointAt (const X11Pointer& pointer, juce::Point<int> onPanel) const
    {
        juce::Point<int> at;
        onMessageThread ([&] { at = inWindow (onPanel); });
        pointer.moveTo (xWindow(), at.x, at.y);
    }

    void click (const X11Pointer& pointer, juce::Point<int> onPanel) const
    {
        pointAt (pointer, onPanel);
        pointer.setButton (1, true);
        pointer.setButton (1, false);
    }

    /** Opens the panel's menu with a right-click at a point of the panel and picks an item
        with the mouse as a hand does: the pointer onto it, the button held a moment. False
        when no menu opens with that item.
    */
    bool pickFromMenu (const X11Pointer& pointer, juce::Point<int> onPanel, const juce::String& item) const
    {
        pointAt (pointer, onPanel);
        pointer.setButton (3, true);
        pointer.setButton (3, false);

        juce::Point<int> at;
        const auto found = eventually (
            [&]
            {
                const auto onScreen = menuItemOnScreen (item);
                at = window->getLocalPoint (nullptr, onScreen.getCentre());
                return !onScreen.isEmpty();
            });

        if (!found)
            return false;

        pointer.moveTo (xWindow(), at.x, at.y);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        pointer.setButton (1, true);
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        pointer.setButton (1, false);
        return true;
    }

    /** Whether the X server comes to show the editor as JUCE paints it within the time, but
        in the area left out (in the editor's coordinates). The window's painting may round the
        knob's turned pointer a step differently from a picture of the editor alone, so a pixel
        counts as the same within a few steps of each channel; what is not painted at all, or
        left over from another window, is far from it. The picture is painted once, and the
        screen read over a connection of the test's own, so that the message thread has its
        time for the window.
    */
    bool showsTheEditorAsPainted (int withinMs, juce::Rectangle<int> leftOut = {}) const
    {
        juce::Image painted;
        juce::Point<int> origin;
        onMessageThread (
            [&]
            {
                painted = snapshot (*editor);
                origin = window->getLocalPoint (editor, juce::Point<int>());
            });

        for (const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (withinMs);
             ;)
        {
            const auto shown =
                readWindowPixels (xWindow(), origin.x, origin.y, painted.getWidth(), painted.getHeight());

            if (shown.size() == static_cast<size_t> (painted.getWidth() * painted.getHeight())
                && sameBut (shown, painted, leftOut))
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
    TorvaAudioProcessor* processor = nullptr;
    juce::AudioProcessorEditor* editor = nullptr;
    TorvaUI* panel = nullptr;
    juce::Component* glow = nullptr;
    VeskSlider* knob = nullptr;

private:
    static bool sameBut (const std::vector<std::uint32_t>& shown,
                         const juce::Image& painted,
                         juce::Rectangle<int> leftOut)
    {
        const auto near = [] (juce::uint8 p, juce::uint8 q) { return std::abs (p - q) <= 4; };

        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
            {
                const juce::Colour a (shown[static_cast<size_t> (y * painted.getWidth() + x)]);
                const auto b = painted.getPixelAt (x, y);

                if (!leftOut.contains (x, y)
                    && !(near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
                         && near (a.getBlue(), b.getBlue())))
                    return false;
            }

        return true;
    }

    /** Where the open menu shows the item, found as a screen reader finds it. Message thread. */
    static juce::Rectangle<int> menuItemOnScreen (const juce::String& item)
    {
        std::function<juce::Component*(juce::Component&)> find =
            [&] (juce::Component& parent) -> juce::Component*
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* handler = child->getAccessibilityHandler();
                    handler != nullptr && handler->getTitle() == item)
                    return child;

                if (auto* inside = find (*child))
                    return inside;
            }

            return nullptr;
        };

        auto* menu = juce::Component::getCurrentlyModalComponent();
        auto* found = menu != nullptr ? find (*menu) : nullptr;
        return found != nullptr ? found->getScreenBounds() : juce::Rectangle<int>();
    }
};
} // namespace

TEST_F (EditorAccess, TheStandaloneByKeyboardAndScreenReader)
{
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

TEST_F (EditorAccess, TheStandaloneByMouseAndTypedValues)
{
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

    const auto pointAt = [&] (juce::Point<int> onPanel) { standalone.pointAt (pointer, onPanel); };
    const auto click = [&] (juce::Point<int> onPanel) { standalone.click (pointer, onPanel); };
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
        EditorSession fresh (0.4f);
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

TEST_F (EditorAccess, TheStandalonesMenuPickedWithTheMouse)
{
    const X11Keyboard keyboard;
    const X11Pointer pointer;
    ASSERT_TRUE (keyboard.isAvailable() && pointer.isAvailable()) << "the X server takes no XTEST input";
    keyboard.movePointerAway();

    StandaloneUnderTest standalone;
    ASSERT_NE (standalone.knob, nullptr);
    auto& parameter = standalone.processor->getDriveParameter();
    auto& panel = *standalone.panel;
    auto host = std::make_unique<HostEventLog> (*standalone.processor);
    ASSERT_TRUE (eventually ([&] { return standalone.window->hasKeyboardFocus (true); },
                             [&keyboard] { keyboard.nudgeFocusWindow(); }))
        << "the window never had the focus";

    // From here on nothing nudges JUCE into reading its X connection: what the user's input
    // and the window system send it must be enough, as on a desktop. The screen shows the
    // panel as JUCE paints it to begin with.
    ASSERT_TRUE (standalone.showsTheEditorAsPainted (paintingTime));
    const juce::String typeAValue = juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6");
    ASSERT_TRUE (standalone.pickFromMenu (pointer, { 150, 150 }, typeAValue));
    ASSERT_TRUE (eventually ([&] { return panel.getValueEntry() != nullptr; })) << "no entry opened";

    // Nothing of the closed menu stays on the panel (the entry's caret blinks, so its box is
    // left out).
    juce::Rectangle<int> entryBox;
    onMessageThread ([&] { entryBox = panel.getValueEntry()->getBounds(); });
    EXPECT_TRUE (standalone.showsTheEditorAsPainted (paintingTime, entryBox))
        << "the panel shows what JUCE no longer paints there";

    // The entry has the keys: "35" and Return set 0.35 in one gesture, and the knob has the
    // focus again.
    keyboard.type ("3");
    keyboard.type ("5");
    keyboard.type ("Return");
    EXPECT_TRUE (eventually ([&] { return host->count (Kind::end) == 1; }, {}, 2000)) << "no value was set";
    EXPECT_EQ (kinds (host->events()), oneGesture);
    EXPECT_EQ (parameter.getValue(), parameter.getValueForText ("35"));
    onMessageThread (
        [&]
        {
            EXPECT_EQ (panel.getValueEntry(), nullptr);
            EXPECT_TRUE (standalone.knob->hasKeyboardFocus (false));
        });

    // Every size picked from the menu shows at once, the whole window painted (the screen
    // holds the window at 200 % where it opened, as EditorAccess.UnderXvfb's does).

    for (const int percent : { 200, 100 })
    {
        ASSERT_TRUE (standalone.pickFromMenu (pointer, { 5, 5 }, juce::String (percent) + " %")) << percent;
        EXPECT_TRUE (eventually ([&] { return standalone.editor->getWidth() == 3 * percent; }));

        // The pointer stays where the menu's item was, and may rest on the knob: the readout's
        // place is left out, which shows while it rests there, and goes at its own time.
        juce::Rectangle<int> readoutBox;
        onMessageThread (
            [&]
            {
                readoutBox = standalone.editor->getLocalArea (&panel,
                                                              juce::Rectangle<int> (TorvaUI::readoutX,
                                                                                    TorvaUI::readoutY,
                                                                                    TorvaUI::readoutWidth,
                                                                                    TorvaUI::readoutHeight));
            });
        EXPECT_TRUE (standalone.showsTheEditorAsPainted (paintingTime, readoutBox.expanded (2)))
            << "at " << percent << " %, the window does not show the whole panel";
    }

    host.reset();
}
