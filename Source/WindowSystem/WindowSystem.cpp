// JUCE's X11 declarations (its display connection and its table of Xlib's functions, which it
// loads at run time) with Xlib's own, before anything else includes JUCE's GUI module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowSystem/WindowSystem.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace windowSystem
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
struct X11Window
{
    ::Display* display = nullptr;
    ::Window window = 0;
};

X11Window x11WindowOf (juce::Component& inWindow)
{
    auto* peer = inWindow.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return {};

    return { system->getDisplay(),
             static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) };
}

/** The X keysym that JUCE's key code stands for, as its X11 peer made the code from it. */
KeySym keysymFor (const juce::KeyPress& key)
{
    // JUCE's flag for keys without text on X11; their code keeps the keysym's low byte.
    constexpr int extendedKey = 0x10000000;
    const int code = key.getKeyCode();

    if ((code & extendedKey) != 0)
        return static_cast<KeySym> (0xff00 | (code & 0xff));

    // Tab, Return, Escape and Backspace keep their keysym's low byte too.
    if (code == XK_Tab - 0xff00 || code == XK_Return - 0xff00 || code == XK_Escape - 0xff00
        || code == XK_BackSpace - 0xff00)
        return static_cast<KeySym> (0xff00 | code);

    // Latin-1 characters are their own keysyms; others are the code point with Xlib's flag.
    return code < 0x100 ? static_cast<KeySym> (code) : static_cast<KeySym> (0x1000000 | code);
}

// Xlib's event types; JUCE's GUI module takes back Xlib's macro KeyPress for its own class.
constexpr int keyPressEvent = 2, keyReleaseEvent = 3;

unsigned int stateFor (juce::ModifierKeys modifiers)
{
    return (modifiers.isShiftDown() ? ShiftMask : 0u) | (modifiers.isCtrlDown() ? ControlMask : 0u)
           | (modifiers.isAltDown() ? Mod1Mask : 0u);
}
} // namespace

bool passKeyToHostWindow (juce::Component& inWindow, const juce::KeyPress& key)
{
    const auto [display, window] = x11WindowOf (inWindow);

    if (window == 0)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;

    if (x.xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return false;

    if (children != nullptr)
        x.xFree (children);

    const auto keycode = x.xKeysymToKeycode (display, keysymFor (key));

    // A window of its own on the desktop has no host to pass keys to.
    if (parent == 0 || parent == root || keycode == 0)
        return false;

    XEvent event{};
    auto& keyEvent = event.xkey;
    keyEvent.display = display;
    keyEvent.window = parent;
    keyEvent.root = root;
    keyEvent.subwindow = None;
    keyEvent.time = CurrentTime;
    keyEvent.same_screen = True;
    keyEvent.keycode = keycode;
    keyEvent.state = stateFor (key.getModifiers());

    // To the client that made the host's window, as suil passes keys on itself.
    for (const int type : { keyPressEvent, keyReleaseEvent })
    {
        keyEvent.type = type;
        x.xSendEvent (display, parent, False, NoEventMask, &event);
    }

    x.xFlush (display);
    return true;
}

void handleWaitingEvents()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;

        // Only those already in Xlib's queue: this reads and asks nothing of the server.
        if (x.xEventsQueued (display, QueuedAlready) == 0)
            return;

        connection = x.xConnectionNumber (display);
    }

    // What JUCE runs when data arrives on the connection: it handles every event queued.
    // Posted, so that whatever the events do (close a window, delete a component) happens
    // outside the caller.
    juce::MessageManager::callAsync (
        [connection] { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection); });
}
#else
bool passKeyToHostWindow (juce::Component&, const juce::KeyPress&)
{
    return false;
}

void handleWaitingEvents()
{
}
#endif
} // namespace windowSystem
