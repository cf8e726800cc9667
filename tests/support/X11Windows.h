#pragma once

#include <string>
#include <vector>

// Xlib's window type, as Xlib declares it, without Xlib's macros (see X11HostWindow.h).
using Window = unsigned long;

/** The windows on the X server, read over a connection of their own, as a user finds them on
    the screen: every mapped window whose name (WM_NAME) holds the text, the screen's
    top-level windows first.
*/
std::vector<Window> windowsNamed (const std::string& text);

/** The innermost mapped window of the size inside this one (where a host embeds a plug-in's
    window in windows of its own of the same size, the plug-in's); 0 when none is.
*/
Window innermostWindowOfSize (Window inside, int width, int height);
