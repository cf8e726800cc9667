#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the editor's window needs from the window system that JUCE 7.0.5 does not do on
    every platform: window events that JUCE has read but left waiting get handled.
*/
namespace windowSystem
{
/** Makes JUCE handle, soon, the window events it has already read off its X connection and
    left waiting: JUCE 7.0.5 handles its X events when data arrives on the connection, and
    events that one of its own requests happened to read off it (a window's new size and the
    areas to repaint after a menu closes, the keyboard's focus coming back) wait for the next
    event, which may be the user's next key press, or never come. Nothing happens while none
    waits, or on other systems. Message thread.
*/
void handleWaitingEvents();
} // namespace windowSystem
