#pragma once

#include <juce_core/juce_core.h>

/** Where the editor size that the user picked is kept: per user, not per project, in a
    small settings file of the user's own, so that a project's saved state never changes
    with it.

    The file is a JUCE properties file with one value, "editorSize", the size in per cent:
    ~/.config/Veskaudio/Torva.settings on Linux, %APPDATA%\Veskaudio\Torva.settings on
    Windows and ~/Library/Application Support/Veskaudio/Torva.settings on macOS. It is read
    each time an editor opens and written only when the user picks a size.
*/
class EditorSizeSetting final
{
public:
    static juce::File getFile();

    /** The stored size, if it is one of the sizes offered; the default size otherwise, as
        when there is no file or it cannot be read.
    */
    static int load();

    /** Stores one of the sizes offered. False if the size is not offered or the file
        cannot be written; the file's other values, if any, are kept.
    */
    static bool save (int percent);
};
