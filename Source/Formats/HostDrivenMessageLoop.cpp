#include "Formats/HostDrivenMessageLoop.h"

namespace juce
{
// JUCE's Linux message queue (juce_linux_Messaging.cpp), as its plug-in wrappers use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

HostDrivenMessageLoop::HostDrivenMessageLoop()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatchPendingMessages()
{
    // Whichever thread the host idles on is JUCE's message thread, as in JUCE's own wrappers.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
