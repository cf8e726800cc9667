// Torva's LV2 UI in jalv.gtk3, a host from outside the project that embeds X11 UIs in GTK as
// suil does for jalv and Ardour: keys that the panel does not use must reach the host. With the
// knob focused (a click on it) and with the typed entry open, Ctrl+S opens jalv's Save dialog,
// as it does with jalv's own menu bar focused. Real key and pointer events from the XTEST
// extension, jalv on a JACK server of the test's own (jackd2's dummy driver); run under Xvfb
// (host.lv2.JalvUnderXvfb), skipped where no JACK server starts.

#include "ChildProcess.h"
#include "WindowManagerAtoms.h"
#include "X11Keyboard.h"
#include "X11Pointer.h"
#include "X11Windows.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* stereoUri = "https://veskaudio.com/plugins/torva";

std::string readFile (const fs::path& path)
{
    std::ifstream file (path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/** jalv.gtk3 with Torva and its UI, and the panel's X window inside jalv's. */
struct JalvWithTorva
{
    explicit JalvWithTorva (const fs::path& folder)
        : log (folder / "jalv.log")
        , jalv ({ "jalv.gtk3", "--jack-name", "torva-test-jalv", stereoUri },
                { "HOME=" + folder.string(), "NO_AT_BRIDGE=1" },
                log)
    {
        holdsWithin (
            [this]
            {
                for (const auto window : windowsNamed ("Torva"))
                    if ((panel = innermostWindowOfSize (window, 300, 300)) != 0)
                        return true;

                return !jalv.running();
            },
            30s);
    }

    // jalv in its Save dialog's loop takes no notice of SIGTERM. Its windows go with it, so
    // that the next jalv's are not mistaken for them.
    ~JalvWithTorva()
    {
        jalv.stop (500ms);
        holdsWithin ([] { return windowsNamed ("Torva").empty() && windowsNamed ("Save").empty(); }, 5s);
    }

    fs::path log;
    ChildProcess jalv;
    Window panel = 0;
};

bool saveDialogOpens()
{
    return holdsWithin ([] { return !windowsNamed ("Save").empty(); }, 5s);
}
} // namespace

TEST (Jalv, KeysThePanelDoesNotUseReachTheHost)
{
    const auto* home = std::getenv ("HOME");
    const auto folder = fs::path (home != nullptr ? home : ".") / ("jalv-" + std::to_string (getpid()));
    fs::remove_all (folder);
    fs::create_directories (folder);

    const DummyJackServer server (folder, 512);

    if (!server.isUp())
        GTEST_SKIP() << "no JACK server starts here (jackd2's dummy driver): "
                     << readFile (folder / "jackd.log");

    const X11Keyboard keyboard;
    const X11Pointer pointer;
    ASSERT_TRUE (keyboard.isAvailable() && pointer.isAvailable()) << "the X server takes no XTEST input";

    // Each in a jalv of its own: without a window manager the dialog never takes the keys.
    for (const bool entryOpen : { false, true })
    {
        SCOPED_TRACE (entryOpen ? "the entry open" : "the knob focused");
        JalvWithTorva host (folder);
        ASSERT_NE (host.panel, 0u) << "jalv shows no panel:\n" << readFile (host.log);
        ASSERT_TRUE (windowsNamed ("Save").empty());

        // A click on the knob gives its window the keys; the pointer comes onto it as a hand
        // brings it.
        keyboard.movePointerAway();
        pointer.moveTo (host.panel, 150, 150);
        std::this_thread::sleep_for (100ms);
        pointer.setButton (1, true);
        pointer.setButton (1, false);
        std::this_thread::sleep_for (300ms);

        if (entryOpen)
        {
            keyboard.type ("Return");
            std::this_thread::sleep_for (300ms);
        }

        keyboard.type ("s", { "Control_L" });
        EXPECT_TRUE (saveDialogOpens()) << "Ctrl+S did not reach jalv\n" << readFile (host.log);
    }

    fs::remove_all (folder);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
