#include "X11HostWindow.h"

#include <X11/Xlib.h>

X11HostWindow::X11HostWindow (int width, int height)
    : display (XOpenDisplay (nullptr))
{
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
