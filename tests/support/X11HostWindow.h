#pragma once

#include "X11Keyboard.h"
#include "X11Pointer.h"

#include <string>
#include <vector>

// Xlib's types come from X11Pointer.h as Xlib declares them: this header brings in none of
// Xlib's macros (None, Bool, Status, ...), which would clash with names in the headers after it.

/** A host's own window on the X server, at the screen's corner (where no window manager
    moves it), for a plug-in's editor to embed in; and the user's pointer and buttons as real
    input events from the XTEST extension (an X11Pointer), which reach whatever window lies
    under them.
*/
class X11HostWindow final
{
public:
    /** Opens the display (null without an X server) and, on it, the window. */
    X11HostWindow (int width, int height);
    ~X11HostWindow();

    X11HostWindow (const X11HostWindow&) = delete;
    X11HostWindow& operator= (const X11HostWindow&) = delete;

    /** Whether the X server takes input events from clients. */
    bool hasXTest() const;

    /** Moves the pointer to a point of a window, as the user's mouse does. */
    void movePointerTo (Window target, int x, int y) const;

    /** Presses or releases a mouse button where the pointer is. */
    void setButton (unsigned int number, bool pressed) const;

    /** The key presses that a program sent to the window (as a plug-in passes on the keys it
        does not use), in order, taken off the connection: each key's X name with the modifiers
        held before it ("Control+s", "space").
    */
    std::vector<std::string> takeKeysSentToWindow() const;

    Display* const display;
    Window window = 0;

private:
    X11Pointer pointer;
};

/** With the panel's knob focused in a host's window, types Up, which the knob uses, then
    Ctrl+S, the space bar and F5, which it leaves to the host: keysLeftToTheHost, as
    X11HostWindow::takeKeysSentToWindow names them.
*/
void typeKeysForTheKnobAndTheHost (const X11Keyboard& keyboard);
inline const std::vector<std::string> keysLeftToTheHost{ "Control+s", "space", "F5" };
