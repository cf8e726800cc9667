/*
 * Interns a fixed list of window-manager atom names on the X server so that each of them exists,
 * and does nothing when DISPLAY is unset or empty. Calling XInternAtom with only_if_exists set to
 * False creates each missing atom. The returned atoms are discarded, because only their existence
 * on the server matters.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

void createWindowManagerAtoms()
{
    const char* display = std::getenv ("DISPLAY");

    // Checked before connecting, so an empty DISPLAY causes no connection attempt.
    if (display == nullptr || *display == 0)
        return;

    // A failed connection is passed over silently, leaving the server unchanged.
    if (auto* connection = XOpenDisplay (nullptr))
    {
        for (const char* name : { "WM_PROTOCOLS",
                                  "WM_TAKE_FOCUS",
                                  "WM_DELETE_WINDOW",
                                  "WM_CHANGE_STATE",
                                  "WM_STATE",
                                  "_NET_WM_PING",
                                  "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA",
                                  "_MOTIF_WM_HINTS",
                                  "_WIN_HINTS",
                                  "KWM_WIN_DECORATION",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            XInternAtom (connection, name, False);

        // Left open: an X server that loses its last client resets, atoms and all.
    }
}
