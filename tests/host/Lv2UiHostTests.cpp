// Torva's LV2 UI in a small X11 host of our own, embedded as LV2 hosts embed X11 UIs: the
// UI binary found through the bundle's description, its panel inside a window of the
// host, JUCE's loop run by the host's idle calls. The user's drag, as real pointer events
// from the XTEST extension, and a value typed into the panel, as real key events, must reach
// the plug-in as writes of its Drive port between a touch and its release, and the host's
// news of the port must move the knob. Runs under Xvfb (host.lv2.UiUnderXvfb).

#include "OfflineLv2Host.h"
#include "RecordingLv2UiHost.h"
#include "ReferenceSignal.h"
#include "WindowManagerAtoms.h"
#include "X11HostWindow.h"
#include "X11Keyboard.h"

#include <gtest/gtest.h>

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr const char* stereoUri = "https://veskaudio.com/plugins/torva";
constexpr const char* monoUri = "https://veskaudio.com/plugins/torva#mono";
constexpr const char* uiUri = "https://veskaudio.com/plugins/torva:UI";

/** The file path of a file URI node. */
std::string pathOf (const LilvNode* fileUri)
{
    char* path = lilv_file_uri_parse (lilv_node_as_uri (fileUri), nullptr);
    const std::string result = path != nullptr ? path : "";
    lilv_free (path);
    return result;
}

class Lv2UiHost : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display (host.lv2.UiUnderXvfb runs this under Xvfb)";

        x11 = std::make_unique<X11HostWindow> (400, 400);
        display = x11->display;
        hostWindow = x11->window;
        ASSERT_NE (display, nullptr);
        ASSERT_TRUE (x11->hasXTest());
    }

    /** Lets the UI run for a while, as a host's idle timer does, until the condition holds. */
    bool idleUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 5)
        {
            idle->idle (handle);

            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return false;
    }

    void idleFor (int milliseconds)
    {
        idleUntil ([] { return false; }, milliseconds);
    }

    /** A real pointer event at a point of the UI's window. */
    void pointerAt (Window widget, int x, int y)
    {
        x11->movePointerTo (widget, x, y);
        idleFor (20);
    }

    void button (bool pressed)
    {
        x11->setButton (1, pressed);
        idleFor (20);
    }

    std::unique_ptr<X11HostWindow> x11;
    Display* display = nullptr;
    Window hostWindow = 0;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle handle = nullptr;
};

std::string nameOf (const testing::TestParamInfo<const char*>& info)
{
    return std::strcmp (info.param, monoUri) == 0 ? "Mono" : "Stereo";
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Plugins, Lv2UiHost, testing::Values (stereoUri, monoUri), nameOf);

TEST_P (Lv2UiHost, DragAndTypingInTheEmbeddedPanelMoveDriveInThePlugin)
{
    const bool mono = std::strcmp (GetParam(), monoUri) == 0;
    const std::uint32_t drivePort = mono ? 2 : 4;

    OfflineLv2Host plugin (GetParam());
    ASSERT_TRUE (plugin.instantiate());
    RecordingLv2UiHost host;

    // As hosts carry a UI's write to the plug-in: into the port, for the next run.
    host.onWrite = [&] (const RecordingLv2UiHost::Event& write)
    {
        if (write.port == drivePort)
            plugin.drive = write.value;
    };

    // The UI as the bundle describes it: an X11 UI in a binary of its own.
    const LilvUI* ui = nullptr;
    LilvUIs* uis = lilv_plugin_get_uis (plugin.plugin);
    const Node x11Ui = plugin.uri (LV2_UI__X11UI);

    LILV_FOREACH (uis, i, uis)
    if (lilv_ui_is_a (lilv_uis_get (uis, i), x11Ui.get()))
        ui = lilv_uis_get (uis, i);

    ASSERT_NE (ui, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_uri (ui)), uiUri);
    const auto binary = pathOf (lilv_ui_get_binary_uri (ui)), bundle = pathOf (lilv_ui_get_bundle_uri (ui));
    lilv_uis_free (uis);

    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (entry, nullptr);
    const auto* descriptor = entry (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->URI, uiUri);
    EXPECT_EQ (entry (1), nullptr);

    const LV2_Feature parentFeature{ LV2_UI__parent, reinterpret_cast<void*> (hostWindow) },
        idleFeature{ LV2_UI__idleInterface, nullptr }, touchFeature{ LV2_UI__touch, &host.touch },
        resizeFeature{ LV2_UI__resize, &host.resize };
    const LV2_Feature* features[] = { &parentFeature, &idleFeature, &touchFeature, &resizeFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    handle = descriptor->instantiate (descriptor,
                                      GetParam(),
                                      bundle.c_str(),
                                      RecordingLv2UiHost::write,
                                      &host,
                                      &widget,
                                      features);
    ASSERT_NE (handle, nullptr);
    idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // The panel, in a window inside the host's, at its fixed size.
    const auto panel = static_cast<Window> (reinterpret_cast<std::uintptr_t> (widget));
    XWindowAttributes attributes{};
    EXPECT_TRUE (idleUntil (
        [&]
        {
            XGetWindowAttributes (display, panel, &attributes);
            return attributes.map_state == IsViewable;
        }));
    EXPECT_EQ (attributes.width, 300);
    EXPECT_EQ (attributes.height, 300);
    ASSERT_FALSE (host.sizes.empty());
    EXPECT_EQ (host.sizes.back(), std::make_pair (300, 300));

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    XQueryTree (display, panel, &root, &parent, &children, &numChildren);
    XFree (children);
    EXPECT_EQ (parent, hostWindow);

    // The host tells the UI where Drive stands, and the knob goes there on the next poll.
    plugin.drive = 0.3f;
    descriptor->port_event (handle, drivePort, sizeof (float), 0, &plugin.drive);
    idleFor (150);
    ASSERT_TRUE (host.events.empty());

    // Up 50 pixels from the knob's centre: 50 of the 250 that span the range.
    pointerAt (panel, 150, 150);
    button (true);

    for (int y = 145; y >= 100; y -= 5)
        pointerAt (panel, 152, y);

    button (false);

    using Kind = RecordingLv2UiHost::Kind;
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front().kind, Kind::grab);
    EXPECT_EQ (host.events.back().kind, Kind::release);

    float previous = 0.3f;

    for (size_t i = 1; i + 1 < host.events.size(); ++i)
    {
        EXPECT_EQ (host.events[i].kind, Kind::write);
        EXPECT_GT (host.events[i].value, previous);
        previous = host.events[i].value;
    }

    for (const auto& event : host.events)
        EXPECT_EQ (event.port, drivePort);

    EXPECT_EQ (plugin.drive, static_cast<float> (static_cast<double> (0.3f) + 50.0 / 250.0));

    // The keyboard, in the panel inside the host's window: the drag's click gave the knob the
    // X server's focus, and Return, "35", Return type a value, one touch of the port.
    host.events.clear();
    const X11Keyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable());

    for (const char* key : { "Return", "3", "5", "Return" })
        keyboard.type (key);

    EXPECT_TRUE (idleUntil (
        [&]
        {
            keyboard.nudgeFocusWindow(); // JUCE reads its X connection when data arrives there
            return !host.events.empty() && host.events.back().kind == Kind::release;
        }));
    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].kind, Kind::grab);
    EXPECT_EQ (host.events[1].kind, Kind::write);
    EXPECT_EQ (host.events[1].port, drivePort);
    EXPECT_EQ (plugin.drive, 0.35f);

    // Keys that the focused knob does not use go on to the host's window, and its own do not:
    // Up moves the knob, Ctrl+S, the space bar and F5 are the host's.
    x11->takeKeysSentToWindow();

    typeKeysForTheKnobAndTheHost (keyboard);

    std::vector<std::string> passedOn;
    EXPECT_TRUE (idleUntil (
        [&]
        {
            keyboard.nudgeFocusWindow();

            for (const auto& key : x11->takeKeysSentToWindow())
                passedOn.push_back (key);

            return passedOn.size() >= keysLeftToTheHost.size();
        }));
    EXPECT_EQ (passedOn, keysLeftToTheHost);
    EXPECT_EQ (plugin.drive, 0.36f);

    // The plug-in plays the Drive the knob was dragged to, typed, then stepped.
    const Channels input (mono ? 1 : 2, torva::test::noise (512, 5));
    EXPECT_EQ (torva::test::processedDifference (plugin.process (input, 512), input, plugin.drive), "");

    descriptor->cleanup (handle);
    handle = nullptr;
    XSync (display, False);
    dlclose (library);
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
