// The editor, embedded in a window of the host's: on a virtual display through X11, or in a
// Win32 window under Wine (host.clap.EditorUnderXvfb).

#include "ClapPlugin.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "X11HostWindow.h"
#include "X11Keyboard.h"

#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#ifndef _WIN32
// ---------------------------------------------------------------------------
// The editor, embedded in a window of the host's on a virtual display. (On Windows the
// plug-in embeds in the host's HWND; these cases drive X11.)

namespace
{
/** A home folder of the test's own while it lives (HOME points there): the editor size
    it stores reaches no other test.
*/
class ScratchHome final
{
public:
    ScratchHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
        , home (std::filesystem::path (previous) / ("clap-editor-" + std::to_string (std::random_device{}())))
    {
        std::filesystem::create_directories (home);
        setenv ("HOME", home.c_str(), 1);
    }

    ~ScratchHome()
    {
        setenv ("HOME", previous.c_str(), 1);
        std::filesystem::remove_all (home);
    }

    /** As the panel's menu keeps it: per user, never in a project. */
    void storeEditorSize (int percent) const
    {
        const auto folder = home / ".config" / "Veskaudio";
        std::filesystem::create_directories (folder);
        std::ofstream (folder / "Torva.settings")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorSize\" val=\""
            << percent << "\"/>\n</PROPERTIES>\n";
    }

private:
    std::string previous;
    std::filesystem::path home;
};

} // namespace

class ClapEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display (host.clap.EditorUnderXvfb runs this under Xvfb)";

        x11 = std::make_unique<X11HostWindow> (700, 700);
        display = x11->display;
        hostWindow = x11->window;
        ASSERT_NE (display, nullptr);
        ASSERT_TRUE (x11->hasXTest());

        host = std::make_unique<ClapHost> (clapid::stereo);
        ASSERT_NE (host->plugin, nullptr);
        gui = host->extension<clap::PluginGui> (clap::extension::gui);
        ASSERT_NE (gui, nullptr);
    }

    void TearDown() override
    {
        host.reset();
        x11.reset();
    }

    /** The plug-in's window inside the host's, once there is one. */
    Window pluginWindow() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, hostWindow, &root, &parent, &children, &count);
        const Window child = count > 0 ? children[count - 1] : 0;
        XFree (children);
        return child;
    }

    XWindowAttributes attributesOf (Window window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window, &attributes);
        return attributes;
    }

    /** A real pointer event at a point of a window, then the host's loop for a while. */
    void pointerAt (Window window, int x, int y)
    {
        x11->movePointerTo (window, x, y);
        host->runLoopFor (30);
    }

    void button (unsigned int number, bool pressed)
    {
        x11->setButton (number, pressed);
        host->runLoopFor (30);
    }

    std::vector<Window> viewableTopLevelWindows() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
        std::vector<Window> viewable;

        for (unsigned int i = 0; i < count; ++i)
            if (attributesOf (children[i]).map_state == IsViewable)
                viewable.push_back (children[i]);

        XFree (children);
        return viewable;
    }

    std::unique_ptr<X11HostWindow> x11;
    Display* display = nullptr;
    Window hostWindow = 0;
    std::unique_ptr<ClapHost> host;
    const clap::PluginGui* gui = nullptr;
};
TEST (ClapEditorHost, OffersTheEditorToHostsThatCanDriveIt)
{
    // Without timers or file descriptors nothing would run JUCE's loop: a host that offers
    // other extensions but neither hears the editor is unsupported, so that it shows its own
    // controls, and gets none. A host that offers no extension at all is a scanner only
    // looking (as Qtractor's, which lists the answer for its sessions): it hears what the
    // plug-in offers a session's host.
    const std::set<std::string> everyExtension{
        clap::extension::params, clap::extension::state,        clap::extension::latency,
        clap::extension::gui,    clap::extension::timerSupport, clap::extension::posixFdSupport
    };
    const struct
    {
        std::set<std::string> withheld;
        bool supported;
    } hosts[] = {
        { {}, true },
        { { clap::extension::timerSupport }, true },
        { { clap::extension::posixFdSupport }, true },
        { { clap::extension::timerSupport, clap::extension::posixFdSupport }, false },
        { everyExtension, true },
    };

    for (const auto& kind : hosts)
    {
        ClapHost host (clapid::stereo, kind.withheld);
        ASSERT_NE (host.plugin, nullptr);
        const auto* gui = host.extension<clap::PluginGui> (clap::extension::gui);
        ASSERT_NE (gui, nullptr);
        EXPECT_EQ (gui->isApiSupported (host.plugin, clap::windowApi::x11, false), kind.supported)
            << kind.withheld.size() << " withheld";
        EXPECT_FALSE (gui->isApiSupported (host.plugin, clap::windowApi::x11, true)) << "floating";

        const bool canDrive = kind.withheld.count (clap::extension::timerSupport) == 0
                              || kind.withheld.count (clap::extension::posixFdSupport) == 0;

        if (!canDrive)
            EXPECT_FALSE (gui->create (host.plugin, clap::windowApi::x11, false)) << kind.withheld.size();
    }
}

TEST_F (ClapEditor, EmbedsThePanelAndTellsTheHostOfADragAndATypedValue)
{
    ScratchHome home;

    EXPECT_TRUE (gui->isApiSupported (host->plugin, clap::windowApi::x11, false));
    EXPECT_FALSE (gui->isApiSupported (host->plugin, clap::windowApi::x11, true));
    EXPECT_FALSE (gui->isApiSupported (host->plugin, clap::windowApi::win32, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (host->plugin, &api, &floating));
    EXPECT_STREQ (api, clap::windowApi::x11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->create (host->plugin, clap::windowApi::x11, true));

    ASSERT_TRUE (gui->create (host->plugin, clap::windowApi::x11, false));
    EXPECT_FALSE (host->timers.empty());
    EXPECT_FALSE (host->fds.empty()) << "JUCE's message queue, at least";
    EXPECT_FALSE (gui->canResize (host->plugin));
    clap::GuiResizeHints hints{ true, true, false, 0, 0 };
    ASSERT_TRUE (gui->getResizeHints (host->plugin, &hints));
    EXPECT_FALSE (hints.canResizeHorizontally || hints.canResizeVertically);

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->setScale (host->plugin, 1.0));
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (width, 300u);
    EXPECT_EQ (height, 300u);

    clap::Window window{ clap::windowApi::x11, { nullptr } };
    window.x11 = hostWindow;
    ASSERT_TRUE (gui->setParent (host->plugin, &window));
    ASSERT_TRUE (gui->show (host->plugin));

    Window panel = 0;
    ASSERT_TRUE (host->runLoopUntil (
        [&]
        {
            panel = pluginWindow();
            return panel != 0 && attributesOf (panel).map_state == IsViewable;
        }));
    EXPECT_EQ (attributesOf (panel).width, 300);
    EXPECT_EQ (attributesOf (panel).height, 300);

    // Automation moves the knob: the host sets Drive, the panel follows on its next poll.
    host->flush ({ { 0, clapid::drive, 0.3 } });
    host->runLoopFor (150);

    // Up 50 pixels from the knob's centre: 50 of the 250 that span the range.
    pointerAt (panel, 150, 150);
    button (1, true);

    for (int y = 145; y >= 100; y -= 5)
        pointerAt (panel, 152, y);

    button (1, false);
    host->runLoopFor (100);
    EXPECT_GT (host->flushRequests, 0);

    // The host collects the gesture at its next flush (or process).
    host->flush();
    const auto& events = host->outputEvents;
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().type, clap::eventType::paramGestureBegin);
    EXPECT_EQ (events.back().type, clap::eventType::paramGestureEnd);

    double previous = static_cast<double> (0.3f);

    for (size_t i = 1; i + 1 < events.size(); ++i)
    {
        EXPECT_EQ (events[i].type, clap::eventType::paramValue);
        EXPECT_GT (events[i].value, previous);
        previous = events[i].value;
    }

    for (const auto& event : events)
        EXPECT_EQ (event.id, clapid::drive);

    const auto dragged = static_cast<double> (static_cast<float> (static_cast<double> (0.3f) + 50.0 / 250.0));
    EXPECT_EQ (events[events.size() - 2].value, dragged);
    EXPECT_EQ (host->value (clapid::drive), dragged);

    // The keyboard, in the panel inside the host's window: the drag's click gave the knob the
    // X server's focus, and Return, "35", Return type a value, one gesture for the host.
    host->outputEvents.clear();
    const X11Keyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable());

    for (const char* key : { "Return", "3", "5", "Return" })
        keyboard.type (key);

    const auto typed = static_cast<double> (0.35f);
    EXPECT_TRUE (host->runLoopUntil (
        [&]
        {
            keyboard.nudgeFocusWindow(); // JUCE reads its X connection when data arrives there
            host->flush();
            return !host->outputEvents.empty()
                   && host->outputEvents.back().type == clap::eventType::paramGestureEnd;
        }));
    ASSERT_EQ (host->outputEvents.size(), 3u);
    EXPECT_EQ (host->outputEvents[0].type, clap::eventType::paramGestureBegin);
    EXPECT_EQ (host->outputEvents[1].type, clap::eventType::paramValue);
    EXPECT_EQ (host->outputEvents[1].value, typed);
    EXPECT_EQ (host->value (clapid::drive), typed);

    // Keys that the focused knob does not use go on to the host's window, and its own do not:
    // Up moves the knob, Ctrl+S, the space bar and F5 are the host's.
    x11->takeKeysSentToWindow();
    host->outputEvents.clear();

    typeKeysForTheKnobAndTheHost (keyboard);

    std::vector<std::string> passedOn;
    EXPECT_TRUE (host->runLoopUntil (
        [&]
        {
            keyboard.nudgeFocusWindow();
            host->flush();

            for (const auto& key : x11->takeKeysSentToWindow())
                passedOn.push_back (key);

            return passedOn.size() >= keysLeftToTheHost.size() && host->outputEvents.size() >= 3;
        }));
    EXPECT_EQ (passedOn, keysLeftToTheHost);
    const auto stepped = static_cast<double> (0.36f);
    EXPECT_EQ (host->value (clapid::drive), stepped);

    gui->destroy (host->plugin);
    EXPECT_TRUE (host->timers.empty());
    EXPECT_TRUE (host->fds.empty());

    // The plug-in plays on, at the typed and stepped Drive.
    ASSERT_TRUE (host->activate (48000.0, 512));
    const auto input = torva::test::noiseChannels (2, 512, 21);
    EXPECT_EQ (
        torva::test::processedDifference (host->run (input, 512, true), input, static_cast<float> (stepped)),
        "");
}

TEST_F (ClapEditor, TakesTheUsersSizeTimesTheHostsScaleAndAsksForTheMenusSize)
{
    ScratchHome home;
    home.storeEditorSize (150);

    ASSERT_TRUE (gui->create (host->plugin, clap::windowApi::x11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (450u, 450u));

    // A host at 200 % doubles it; nothing is asked of the host before the window is embedded.
    ASSERT_TRUE (gui->setScale (host->plugin, 2.0));
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (900u, 900u));
    EXPECT_TRUE (gui->setSize (host->plugin, 900, 900));
    EXPECT_FALSE (gui->setSize (host->plugin, 640, 480));
    EXPECT_FALSE (gui->setScale (host->plugin, 0.0));

    ASSERT_TRUE (gui->setScale (host->plugin, 1.0));
    clap::Window window{ clap::windowApi::x11, { nullptr } };
    window.x11 = hostWindow;
    ASSERT_TRUE (gui->setParent (host->plugin, &window));
    ASSERT_TRUE (gui->show (host->plugin));
    EXPECT_TRUE (host->resizeRequests.empty());

    Window panel = 0;
    ASSERT_TRUE (host->runLoopUntil (
        [&]
        {
            panel = pluginWindow();
            return panel != 0 && attributesOf (panel).map_state == IsViewable
                   && attributesOf (panel).width == 450;
        }));

    // The user's way to another size: a right-click on the panel opens its menu, and its
    // last item, "200 %", asks the host for 600 by 600. JUCE's menu takes a click once its
    // timer has seen the pointer over it, so the click is tried again on a slow machine.
    for (int attempt = 0; attempt < 5 && host->resizeRequests.empty(); ++attempt)
    {
        const auto before = viewableTopLevelWindows();
        pointerAt (panel, 20, 150);
        button (3, true);
        button (3, false);

        Window menu = 0;
        host->runLoopUntil (
            [&]
            {
                for (const auto shown : viewableTopLevelWindows())
                    if (std::find (before.begin(), before.end(), shown) == before.end())
                        menu = shown;

                return menu != 0;
            });
        ASSERT_NE (menu, 0u) << "no menu opened";

        const auto menuSize = attributesOf (menu);
        pointerAt (menu, menuSize.width / 2, menuSize.height - 12);
        host->runLoopFor (300);
        button (1, true);
        button (1, false);
        host->runLoopUntil ([&] { return !host->resizeRequests.empty(); }, 1000);
    }

    ASSERT_FALSE (host->resizeRequests.empty());
    EXPECT_EQ (host->resizeRequests.back(), std::make_pair (600u, 600u));
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (600u, 600u));
    host->runLoopFor (300);

    gui->destroy (host->plugin);
}

#else
// ---------------------------------------------------------------------------
// The editor in a window of the host's on Windows (under Wine, on a virtual display).

TEST (ClapEditor, EmbedsThePanelInTheHostsWindow)
{
    // Plug-in windows need a display; host.clap.EditorUnderXvfb runs this case with one.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ClapHost host (clapid::stereo);
    ASSERT_NE (host.plugin, nullptr);
    const auto* gui = host.extension<clap::PluginGui> (clap::extension::gui);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->isApiSupported (host.plugin, clap::windowApi::win32, false));
    EXPECT_FALSE (gui->isApiSupported (host.plugin, clap::windowApi::x11, false));

    const auto hostWindow = CreateWindowExA (0,
                                             "STATIC",
                                             "Torva's test host",
                                             WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                             0,
                                             0,
                                             700,
                                             700,
                                             nullptr,
                                             nullptr,
                                             GetModuleHandleA (nullptr),
                                             nullptr);
    ASSERT_NE (hostWindow, nullptr);

    // The host's own message loop serves the plug-in's windows: no timers needed.
    ASSERT_TRUE (gui->create (host.plugin, clap::windowApi::win32, false));
    ASSERT_TRUE (gui->setScale (host.plugin, 1.0));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (host.plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (300u, 300u));

    clap::Window window{ clap::windowApi::win32, { nullptr } };
    window.win32 = hostWindow;
    ASSERT_TRUE (gui->setParent (host.plugin, &window));
    ASSERT_TRUE (gui->show (host.plugin));

    const auto pumpMessages = [] (int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 10)
        {
            MSG message;

            while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageA (&message);
            }

            Sleep (10);
        }
    };

    HWND panel = nullptr;
    RECT area{};

    for (int attempt = 0; attempt < 100 && (area.right != 300 || area.bottom != 300); ++attempt)
    {
        pumpMessages (20);
        panel = FindWindowExA (hostWindow, nullptr, nullptr, nullptr);

        if (panel != nullptr)
            GetClientRect (panel, &area);
    }

    ASSERT_NE (panel, nullptr) << "no window of the plug-in's inside the host's";
    EXPECT_TRUE (IsWindowVisible (panel));
    EXPECT_EQ (area.right, 300);
    EXPECT_EQ (area.bottom, 300);

    gui->destroy (host.plugin);
    pumpMessages (100);
    EXPECT_EQ (FindWindowExA (hostWindow, nullptr, nullptr, nullptr), nullptr);
    DestroyWindow (hostWindow);
}
#endif
