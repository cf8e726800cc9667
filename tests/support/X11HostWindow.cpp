#include "X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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
    int event = 0, error = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
}

void X11HostWindow::movePointerTo (Window target, int x, int y) const
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, target, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XFlush (display);
}

void X11HostWindow::setButton (unsigned int number, bool pressed) const
{
    XTestFakeButtonEvent (display, number, pressed ? True : False, CurrentTime);
    XFlush (display);
}
