/*
 * Types keys through the XTEST extension on a connection of its own. Keysym names become keycodes
 * of the server's keyboard, fake press and release events are sent, and each method ends with
 * XSync so the server has handled them before it returns. It can also send a meaningless client
 * message to the focus window and move the pointer to the screen's last pixel.
 */
#include "X11Keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace
{
unsigned int keycodeFor (Display* display, const char* keysymName)
{
    const KeySym keysym = XStringToKeysym (keysymName);
    // An unknown name, or a keysym with no key on this keyboard, gives keycode 0; hasKey tests for
    // exactly that.
    return keysym == NoSymbol ? 0u : XKeysymToKeycode (display, keysym);
}
} // namespace

X11Keyboard::X11Keyboard()
    : display (XOpenDisplay (nullptr))
{
}

X11Keyboard::~X11Keyboard()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool X11Keyboard::isAvailable() const
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
}

bool X11Keyboard::hasKey (const char* keysymName) const
{
    return display != nullptr && keycodeFor (display, keysymName) != 0;
}

void X11Keyboard::type (const char* keysymName, std::initializer_list<const char*> held) const
{
    std::vector<unsigned int> modifiers;

    for (const char* name : held)
        modifiers.push_back (keycodeFor (display, name));

    // Modifiers go down in the given order before the key and come up in reverse order after it,
    // so the key is seen with every one of them held.
    for (const auto keycode : modifiers)
        XTestFakeKeyEvent (display, keycode, True, CurrentTime);

    const auto keycode = keycodeFor (display, keysymName);
    XTestFakeKeyEvent (display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, False, CurrentTime);

    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent (display, *it, False, CurrentTime);

    XSync (display, False);
}

void X11Keyboard::press (const char* keysymName) const
{
    XTestFakeKeyEvent (display, keycodeFor (display, keysymName), True, CurrentTime);
    XSync (display, False);
}

void X11Keyboard::release (const char* keysymName) const
{
    XTestFakeKeyEvent (display, keycodeFor (display, keysymName), False, CurrentTime);
    XSync (display, False);
}

void X11Keyboard::nudgeFocusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);

    // With no focus, or with focus following the pointer, there is no single window to address, so
    // nothing is sent.
    if (focus == None || focus == PointerRoot)
        return;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = focus;
    // XInternAtom creates the atom if the server does not have it yet.
    event.xclient.message_type = XInternAtom (display, "TORVA_TEST_NUDGE", False);
    event.xclient.format = 32;
    // An empty event mask with propagate set to False delivers the event only to the client that
    // created the focus window.
    XSendEvent (display, focus, False, NoEventMask, &event);
    XSync (display, False);
}

void X11Keyboard::movePointerAway() const
{
    const int screen = DefaultScreen (display);
    // Width - 1 and height - 1 are the last pixel in each direction: the bottom-right corner of
    // the default screen.
    XTestFakeMotionEvent (display,
                          screen,
                          DisplayWidth (display, screen) - 1,
                          DisplayHeight (display, screen) - 1,
                          CurrentTime);
    XSync (display, False);
}
