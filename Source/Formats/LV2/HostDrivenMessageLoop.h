#pragma once

#include <juce_events/juce_events.h>

/** JUCE's message loop inside an LV2 host: the host's UI thread becomes JUCE's message
    thread, and each of the host's idle calls dispatches whatever is waiting (timer
    callbacks, repaints, window events). JUCE stays initialised while one of these lives;
    share it with juce::SharedResourcePointer, one reference per open UI.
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
