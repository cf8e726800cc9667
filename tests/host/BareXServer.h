#pragma once

/** A bare X server, such as Xvfb without a window manager, lacks atoms that JUCE 7 only
    looks up (WM_STATE and the _NET_WM ones), and JUCE then sends atom 0 in its window
    requests. A window manager would have created them; this creates them, if DISPLAY names
    a server, and keeps its connection for the life of the process. Call it before any JUCE
    code connects.
*/
void createWindowManagerAtoms();
