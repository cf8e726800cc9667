/*
 * Creates and maps a plain top-level window at the root's origin on a connection of its own, and
 * passes pointer moves and button presses on to an X11Pointer, which holds a separate connection.
 * takeKeysSentToWindow drains the queued synthetic KeyPress events for that window and names them
 * with their modifiers. typeKeysForTheKnobAndTheHost types the fixed key sequence whose host-bound
 * part keysLeftToTheHost lists.
 */
#include "X11HostWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

X11HostWindow::X11HostWindow (int width, int height)
    : display (XOpenDisplay (nullptr))
{
    // Without a server, window stays 0; the destructor and takeKeysSentToWindow both check for
    // this.
    if (display == nullptr)
        return;

    window = XCreateSimpleWindow (display,
                                  DefaultRootWindow (display),
                                  0,
                                  0,
                                  static_cast<unsigned int> (width),
                                  static_cast<unsigned int> (height),
                                  0,
                                  0,
                                  0);
    XMapWindow (display, window);
    // Waits until the server has processed the create and map requests, so the window exists
    // before the constructor returns.
    XSync (display, False);
}

X11HostWindow::~X11HostWindow()
{
    if (display != nullptr)
    {
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
}

bool X11HostWindow::hasXTest() const
{
    return pointer.isAvailable();
}

void X11HostWindow::movePointerTo (Window target, int x, int y) const
{
    pointer.moveTo (target, x, y);
}

void X11HostWindow::setButton (unsigned int number, bool pressed) const
{
    pointer.setButton (number, pressed);
}

std::vector<std::string> X11HostWindow::takeKeysSentToWindow() const
{
    std::vector<std::string> keys;

    if (display == nullptr)
        return keys;

    // XSync queues every event the server has sent so far onto this connection, so keys sent just
    // before the call are found.
    XSync (display, False);
    XEvent event{};

    while (XCheckTypedWindowEvent (display, window, KeyPress, &event))
    {
        // Only presses sent with XSendEvent have send_event set; XTEST input typed at the window
        // is skipped.
        if (!event.xkey.send_event)
            continue;

        // Group 0, level 0 gives the unshifted keysym, so Shift shows only as a prefix.
        const auto keysym = XkbKeycodeToKeysym (display, static_cast<KeyCode> (event.xkey.keycode), 0, 0);
        const char* name = XKeysymToString (keysym);
        std::string key;

        // Prefixes always come in the order Control, Alt, Shift, whatever order the keys were
        // pressed in.
        for (const auto& [mask, modifier] : { std::pair<unsigned int, const char*>{ ControlMask, "Control+" },
                                              std::pair<unsigned int, const char*>{ Mod1Mask, "Alt+" },
                                              std::pair<unsigned int, const char*>{ ShiftMask, "Shift+" } })
            if ((event.xkey.state & mask) != 0)
                key += modifier;

        keys.push_back (key + (name != nullptr ? name : "?"));
    }

    return keys;
}

void typeKeysForTheKnobAndTheHost (const X11Keyboard& keyboard)
{
    keyboard.type ("Up");
    keyboard.type ("s", { "Control_L" });
    keyboard.type ("space");
    keyboard.type ("F5");
}
