#pragma once

#include <juce_core/juce_core.h>

/** Run as "TorvaPluginHostTests --show-editor <plug-in file>", the host test program is a
    host with one window: the plug-in's editor, titled with the plug-in's name and format
    ("Torva VST3"), as a user sees it in a JUCE-based host, until the window is closed.
    tools/windows-check.sh reads and drags it under Wine.
*/
constexpr const char* showEditorOption = "--show-editor";

/** Loads the plug-in (VST 3 module or bundle, VST 2 library) and shows its editor; returns
    the program's exit status, 1 when the plug-in or its editor cannot be opened.
*/
int showEditorWindow (const juce::String& pluginFile);
