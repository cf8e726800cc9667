#pragma once

/** A bare X server, such as Xvfb without a window manager, lacks atoms that JUCE 7 only
    looks up (WM_STATE and the _NET_WM ones), and JUCE then sends atom 0 in its window
    requests. A window manager would have created them; this does, for programs that open
    windows on such a server. Call it before JUCE connects; it does nothing without a
    display, and keeps its connection for the life of the process.
*/
void createWindowManagerAtoms();
