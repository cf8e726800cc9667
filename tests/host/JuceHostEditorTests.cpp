// The loaded plug-ins' editors in windows of the host's: their size, the size picked from
// their menu and kept for the user, the menu opened by a click through the X server, and a
// value typed into the panel with the X server's keyboard.
// Without a display these cases skip; host.juce.EditorsUnderXvfb runs them on one.

#include "JuceHost.h"

#if JUCE_LINUX
#include "X11Keyboard.h"

#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>

TEST_P (HostedTorva, EditorOpensAtItsFixedSize)
{
#if JUCE_LINUX
    // Plug-in editors need an X server; host.juce.EditorsUnderXvfb runs this case under a
    // virtual display.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";
#endif
    // Under Wine it runs twice: on a virtual display, and in the null display driver,
    // where DXGI cannot be created at all (cmake/CorrectJuce.cmake).

    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // As a host does: the editor goes into a window of its own, which the plug-in's
    // view attaches to and sizes.
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);

    for (int i = 0; i < 40 && (editor->getWidth() != 300 || editor->getHeight() != 300); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 300);

    // Closed by the host while the plug-in keeps running.
    editor.reset();
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    const auto input = stereoNoise (512);
    expectProcessedByTorva (process (*plugin, input, 512), input, 0.2f, "after the editor closed");
}

#if JUCE_LINUX
// The editor's window, its menu and the host's window are driven through the X server
// directly; on Windows the editor test above shows that the editor opens.

namespace
{
/** A home folder of the test's own for as long as it lives (HOME points there), so that
    the editor size it stores reaches no other test, then the one before.
*/
class ScopedScratchHome final
{
public:
    ScopedScratchHome()
        : previous (environment ("HOME"))
        , home (juce::File (previous).getChildFile ("scratch-" + juce::Uuid().toString()))
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedScratchHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    /** Where Torva keeps the editor size that the user picked: per user, never in a project. */
    juce::File editorSettings() const { return home.getChildFile (".config/Veskaudio/Torva.settings"); }

private:
    juce::String previous;
    juce::File home;
};

/** Shows the editor in a window of its own, as a host does, and waits until the plug-in's
    view has sized it (or a second has passed).
*/
void showAndWaitForSize (juce::AudioProcessorEditor& editor, int width, int height)
{
    editor.setVisible (true);

    if (!editor.isOnDesktop())
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);

    for (int i = 0; i < 40 && (editor.getWidth() != width || editor.getHeight() != height); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
}

/** Lets the host's and the plug-in's windows finish resizing before the host closes the
    editor: JUCE 7.0.5's hosting reacts to each resize of the plug-in's X window with a
    callback that it does not cancel when the editor goes, which would then run on a
    deleted window.
*/
void settleAfterResizing()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

} // namespace

TEST_P (HostedTorva, EditorOpensAtTheSizePickedBeforeTimesTheHostsScale)
{
    // A window needs a window system; host.juce.EditorsUnderXvfb runs this case too.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    // 150 %, picked from the editor's menu in an earlier session (EditorSizeTests.cpp
    // picks it through the menu itself and checks that this is what the file then holds).
    ScopedScratchHome home;
    juce::PropertiesFile::Options options;
    juce::PropertiesFile (home.editorSettings(), options).setValue ("editorSize", 150);
    ASSERT_TRUE (home.editorSettings().existsAsFile());

    juce::MemoryBlock stateBefore;
    plugin->getStateInformation (stateBefore);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        showAndWaitForSize (*editor, 450, 450);
        EXPECT_EQ (editor->getWidth(), 450);
        EXPECT_EQ (editor->getHeight(), 450);

        // The host's own display scale on top: a host at 200 % shows it three times as large.
        editor->setScaleFactor (2.0f);
        showAndWaitForSize (*editor, 900, 900);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 900);
        settleAfterResizing();
    }

    // The size lives in the user's file only: the project's state is as it was.
    juce::MemoryBlock stateAfter;
    plugin->getStateInformation (stateAfter);
    EXPECT_EQ (stateAfter, stateBefore);
}

namespace
{
/** Set when an X request of EditorUnderX failed. */
bool xRequestFailed = false;

/** An open editor's window as the X server sees it: the plug-in's own window inside it,
    the windows on the screen, and mouse buttons pressed and released where the X server
    reports them to the window under them, as a user's clicks are.

    The plug-in's windows and its menu's may go at any moment, so every request here is
    made with X errors caught: a request on a window that has gone fails and is left at
    that, where Xlib's default error handler, which may be the one in force by then, would
    end the process.
*/
class EditorUnderX final
{
public:
    explicit EditorUnderX (juce::AudioProcessorEditor& editorToDrive)
        : editor (editorToDrive)
        , display (XOpenDisplay (nullptr))
    {
        editor.setVisible (true);
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);

        for (int i = 0; i < 40 && (editor.getWidth() == 10 || editor.getPeer()->getNativeHandle() == nullptr);
             ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

        hostWindow = static_cast<Window> (
            reinterpret_cast<juce::pointer_sized_uint> (editor.getPeer()->getNativeHandle()));
    }

    ~EditorUnderX()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isConnected() const { return display != nullptr && hostWindow != 0; }

    /** Windows shown directly on the screen: the host's, and any that the plug-in opens. */
    std::vector<Window> viewableTopLevelWindows() const
    {
        std::vector<Window> viewable;

        withErrorsCaught (
            [&]
            {
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;

                if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
                    return;

                for (unsigned int i = 0; i < count; ++i)
                {
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes (display, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable)
                        viewable.push_back (children[i]);
                }

                XFree (children);
            });

        return viewable;
    }

    /** Right-clicks the panel's glow (left of the knob), in the deepest window there, the
        plug-in's, until a menu window shows (or 5 seconds have passed). A plug-in window
        that has only just appeared may not take events yet, or may not be the last one it
        puts there, so it is found again now and then and clicked again. Returns the menu's
        window, or 0.
    */
    Window openMenu()
    {
        const auto before = viewableTopLevelWindows();

        for (int i = 0; i < 200; ++i)
        {
            if (i % 40 == 0)
                clickPanel (20, 150, Button3);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

            for (const auto window : viewableTopLevelWindows())
                if (std::find (before.begin(), before.end(), window) == before.end())
                    return window;
        }

        return 0;
    }

    /** Moves the pointer to a point of the window, as the user's mouse does, and lets the
        plug-in see it there for a while.
    */
    void movePointer (Window window, int x, int y)
    {
        withErrorsCaught ([&] { XWarpPointer (display, None, window, 0, 0, 0, 0, x, y); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    void click (Window target, int x, int y, unsigned int button)
    {
        withErrorsCaught ([&] { sendClick (target, x, y, button); });
    }

    /** Clicks a point of the panel, in the deepest window there, the plug-in's (if it has
        one there yet).
    */
    void clickPanel (int x, int y, unsigned int button)
    {
        const auto target = windowAt (x, y);

        if (target != hostWindow)
            click (target, x, y, button);
    }

    juce::Rectangle<int> sizeOf (Window window) const
    {
        XWindowAttributes attributes{};
        withErrorsCaught ([&] { XGetWindowAttributes (display, window, &attributes); });
        return { attributes.width, attributes.height };
    }

    Display* const display;

private:
    /** Makes the requests, waits for the X server's answers, and reports whether all went
        through; errors are caught meanwhile, not fatal.
    */
    template <typename Requests>
    bool withErrorsCaught (Requests&& requests) const
    {
        xRequestFailed = false;
        const auto previous = XSetErrorHandler (
            [] (Display*, XErrorEvent*) -> int
            {
                xRequestFailed = true;
                return 0;
            });
        requests();
        XSync (display, False);
        XSetErrorHandler (previous);
        return !xRequestFailed;
    }

    void sendClick (Window target, int x, int y, unsigned int button)
    {
        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.time = CurrentTime;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.state = type == ButtonPress ? 0 : (button == Button1 ? Button1Mask : Button3Mask);
            event.xbutton.button = button;
            event.xbutton.same_screen = True;
            XSendEvent (display,
                        target,
                        True,
                        type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                        &event);
        }
    }

    /** The deepest window under a point of the host's window; x and y come back in its own
        coordinates.
    */
    Window windowAt (int& x, int& y) const
    {
        auto window = hostWindow;

        withErrorsCaught (
            [&]
            {
                for (;;)
                {
                    Window child = 0;
                    int childX = 0, childY = 0;

                    if (XTranslateCoordinates (display, window, window, x, y, &childX, &childY, &child) == 0
                        || child == 0)
                        return;

                    Window grandchild = 0;
                    XTranslateCoordinates (display, window, child, x, y, &childX, &childY, &grandchild);
                    window = child;
                    x = childX;
                    y = childY;
                }
            });

        return window;
    }

    juce::AudioProcessorEditor& editor;
    Window hostWindow = 0;
};

} // namespace

TEST_P (HostedTorva, EditorOpensItsMenuOnAContextClick)
{
    // The right button pressed and released over the plug-in's own window, as the X server
    // reports it to the plug-in; its menu opens as a window of its own. Runs under
    // host.juce.EditorsUnderXvfb with the case above.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EditorUnderX x11 (*editor);
    ASSERT_TRUE (x11.isConnected());

    const auto windowsBefore = x11.viewableTopLevelWindows().size();
    EXPECT_NE (x11.openMenu(), 0u) << "no menu opened";
    EXPECT_EQ (x11.viewableTopLevelWindows().size(), windowsBefore + 1);
    editor.reset();
}

TEST_P (HostedTorva, EditorTakesTheSizePickedFromItsMenu)
{
    // The user's way, inside the loaded plug-in: a right-click opens the menu, a click on
    // its last item, "200 %", doubles the editor, and the host's window follows.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    ScopedScratchHome home;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EditorUnderX x11 (*editor);
    ASSERT_TRUE (x11.isConnected());
    ASSERT_EQ (editor->getWidth(), 300);

    // JUCE's menu takes a click once its own timer has seen the pointer over it, a quarter
    // of a second after it opened; on a busy machine that may take longer, so the click is
    // tried again (on a menu opened again if that one has gone).
    Window menu = 0;

    for (int attempt = 0; attempt < 5 && editor->getWidth() != 600; ++attempt)
    {
        const auto shown = x11.viewableTopLevelWindows();

        if (menu == 0 || std::find (shown.begin(), shown.end(), menu) == shown.end())
            menu = x11.openMenu();

        ASSERT_NE (menu, 0u) << "no menu opened";

        // The middle of the last item, just above the menu's lower edge.
        const auto menuSize = x11.sizeOf (menu);
        const int x = menuSize.getWidth() / 2, y = menuSize.getHeight() - 12;
        x11.movePointer (menu, x, y);
        x11.click (menu, x, y, Button1);
        showAndWaitForSize (*editor, 600, 600);
    }

    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 600);
    settleAfterResizing();
    editor.reset();

    // Kept for the user's next editors, in any process.
    juce::PropertiesFile::Options options;
    EXPECT_EQ (juce::PropertiesFile (home.editorSettings(), options).getValue ("editorSize"), "200");
}
namespace
{
/** The change gestures that the host hears from the plug-in. */
struct GestureCount final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    std::atomic<int> begun{ 0 }, ended{ 0 };
};
} // namespace

TEST_P (HostedTorva, EditorTakesAValueTypedIntoIt)
{
    // The keyboard inside the loaded plug-in's window, as the X server gives it: a click on
    // the knob gives it the keys, then Return, "35", Return go through the panel's entry and
    // reach the host as one gesture. Runs under host.juce.EditorsUnderXvfb.
    if (environment ("DISPLAY").isEmpty())
        GTEST_SKIP() << "no display";

    const X11Keyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EditorUnderX x11 (*editor);
    ASSERT_TRUE (x11.isConnected());
    GestureCount gestures;
    plugin->addListener (&gestures);
    auto* const messages = juce::MessageManager::getInstance();

    // A plug-in window that has only just appeared may not take a click yet: clicked again
    // until the click's own gesture (a press without a move) arrives.
    for (int i = 0; i < 200 && gestures.ended == 0; ++i)
    {
        if (i % 40 == 0)
            x11.clickPanel (150, 150, Button1);

        messages->runDispatchLoopUntil (25);
    }

    ASSERT_GT (gestures.ended, 0) << "the click reached no knob";
    gestures.begun = gestures.ended = 0;

    for (const char* key : { "Return", "3", "5", "Return" })
        keyboard.type (key);

    for (int i = 0; i < 200 && gestures.ended == 0; ++i)
    {
        keyboard.nudgeFocusWindow(); // JUCE reads its X connection when data arrives there
        messages->runDispatchLoopUntil (25);
    }

    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // JUCE's LV2 hosting takes what the UI writes into the port at the plug-in's next run.
    process (*plugin, stereoNoise (64), 64);
    EXPECT_EQ (drive().getValue(), 0.35f);

    plugin->removeListener (&gestures);
    editor.reset();
}
#endif
