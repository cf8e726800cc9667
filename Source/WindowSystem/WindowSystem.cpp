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
void handleWaitingEvents()
{
}
#endif
} // namespace windowSystem
