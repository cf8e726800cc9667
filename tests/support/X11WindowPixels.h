#pragma once

#include <cstdint>
#include <vector>

// Xlib's window type, as Xlib declares it, without Xlib's macros (see X11HostWindow.h).
using Window = unsigned long;

/** What an area of a window shows on the X server's screen, read over a connection of its
    own (so that the program that owns the window reads nothing off its own): 0xAARRGGBB, alpha
    0xff, row by row. Empty without a display, or where the area does not lie in the window.
*/
std::vector<std::uint32_t> readWindowPixels (Window window, int x, int y, int width, int height);
