/*
 * Moves the pointer and presses buttons through XTEST on a connection of its own, converting
 * window coordinates to root coordinates first. Each method syncs, so the server has processed the
 * events before it returns.
 */
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

X11Pointer::X11Pointer()
    : display (XOpenDisplay (nullptr))
{
}

X11Pointer::~X11Pointer()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool X11Pointer::isAvailable() const
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
}

void X11Pointer::moveTo (Window target, int x, int y) const
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, target, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    // Screen -1 makes XTEST use the screen the pointer is currently on.
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XSync (display, False);
}

void X11Pointer::setButton (unsigned int number, bool pressed) const
{
    XTestFakeButtonEvent (display, number, pressed ? True : False, CurrentTime);
    XSync (display, False);
}

void X11Pointer::turnWheel (int notches) const
{
    // Buttons 4 and 5 are the wheel, and each notch is a press followed by a release: -3 sends
    // three clicks of button 5, and 0 sends none.
    const unsigned int button = notches > 0 ? 4u : 5u;

    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
    {
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
    }

    XSync (display, False);
}
