#pragma once

#include <juce_events/juce_events.h>

/** JUCE's message loop inside a plug-in host that drives it: the host's UI thread becomes
    JUCE's message thread, and each of the host's calls (the LV2 UI's idle calls, the CLAP
    editor's timer and file-descriptor callbacks) dispatches whatever is waiting (timer
    callbacks, repaints, window events). JUCE stays initialised while one of these lives;
    share it with juce::SharedResourcePointer, one reference per open editor.

    On Windows the host's own message loop serves JUCE's windows, and nothing needs
    dispatching: only JUCE's initialisation on the host's UI thread is used there.
*/
class HostDrivenMessageLoop final
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    /** Runs every message and window event that is waiting, then returns. */
    void dispatchPendingMessages();

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    JUCE_DECLARE_NON_COPYABLE (HostDrivenMessageLoop)
};
