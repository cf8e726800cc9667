#pragma once

// Xlib's two types, as Xlib declares them, without Xlib's macros (see X11HostWindow.h).
struct _XDisplay;
using Display = _XDisplay;
using Window = unsigned long;

/** The user's mouse as real input events from the XTEST extension: the pointer moved to a
    point of a window, buttons pressed and released, the wheel turned. They reach whatever
    window lies under the pointer, through the window system as the user's do, with the
    keyboard's modifiers as the server holds them (X11Keyboard::hold).
*/
class X11Pointer final
{
public:
    /** Opens the display (none without an X server). */
    X11Pointer();
    ~X11Pointer();

    X11Pointer (const X11Pointer&) = delete;
    X11Pointer& operator= (const X11Pointer&) = delete;

    /** Whether there is an X server that takes input events from clients. */
    bool isAvailable() const;

    /** Moves the pointer to a point of a window. */
    void moveTo (Window target, int x, int y) const;

    /** Presses or releases a mouse button (1 the left, 3 the right) where the pointer is. */
    void setButton (unsigned int number, bool pressed) const;

    /** Turns the wheel by a number of notches where the pointer is: up for positive
        numbers (button 4), down for negative ones (button 5).
    */
    void turnWheel (int notches) const;

private:
    Display* const display;
};
