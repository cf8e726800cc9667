#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the editor's window needs from the window system that JUCE 7.0.5 does not do on
    every platform: keys that nothing in the window used go on to the host's window, and
    window events that JUCE has read but left waiting get handled.
*/
namespace windowSystem
{
/** Passes a key press that nothing in the component's window used on to the window that the
    window is embedded in (the host's), as a key the user typed there.

    On X11, as a key press and its release sent to the parent window: hosts and their
    toolkits take it as the user's, and suil's GTK embedding (jalv's, Ardour's) hands it on
    from its plug window to the host's own. True when it was sent. Elsewhere JUCE passes unused
    keys on by itself (on Windows to the parent window, on macOS to the host's view), and this
    does nothing and returns false, as it does for a window with no parent of a host's.
*/
bool passKeyToHostWindow (juce::Component& inWindow, const juce::KeyPress& key);

/** Makes JUCE handle, soon, the window events it has already read off its X connection and
    left waiting: JUCE 7.0.5 handles its X events when data arrives on the connection, and
    events that one of its own requests happened to read off it (a window's new size and the
    areas to repaint after a menu closes, the keyboard's focus coming back) wait for the next
    event, which may be the user's next key press, or never come. Nothing happens while none
    waits, or on other systems. Message thread.
*/
void handleWaitingEvents();
} // namespace windowSystem
