#pragma once

#include <initializer_list>

// Xlib's display type, as Xlib declares it, without Xlib's macros (KeyPress among them,
// which would clash with JUCE's class of that name).
struct _XDisplay;
using Display = _XDisplay;

/** The user's keyboard as real input events from the XTEST extension: they reach whichever
    window holds the X server's input focus, through the window system as typed keys do.
    (The pointer's buttons and moves over a window: X11Pointer.)
*/
class X11Keyboard final
{
public:
    /** Opens the display (none without an X server). */
    X11Keyboard();
    ~X11Keyboard();

    X11Keyboard (const X11Keyboard&) = delete;
    X11Keyboard& operator= (const X11Keyboard&) = delete;

    /** Whether there is an X server that takes input events from clients. */
    bool isAvailable() const;

    /** Whether the server's keyboard has a key for the keysym, by its X name ("Menu"). */
    bool hasKey (const char* keysymName) const;

    /** Presses and releases a key by its keysym's X name ("Tab", "End", "Menu"), with the
        keys named in held (such as "Shift_L") pressed around it.
    */
    void type (const char* keysymName, std::initializer_list<const char*> held = {}) const;

    /** Presses a key and keeps it down until release (a modifier, "Shift_L", held over the
        pointer's events).
    */
    void press (const char* keysymName) const;
    void release (const char* keysymName) const;

    /** Sends the window that has the input focus an event that means nothing to it. JUCE
        7.0.5 reads its X connection when data arrives there, and input that one of its own
        requests has already read off the connection (a repaint's, say) waits for the next
        data to arrive; this is such data.
    */
    void nudgeFocusWindow() const;

    /** Moves the pointer to the bottom right corner of the screen, out of the way: a menu
        that opens under the pointer highlights the item it rests on.
    */
    void movePointerAway() const;

private:
    Display* const display;
};
