// The editor tests need JUCE's message loop for its timers, and JUCE here runs no modal
// loops that a test could wait in. So the message loop runs on the main thread, as in a
// host, and the tests run on a second thread that hands GUI work to it (onMessageThread)
// and waits in between, while timers fire.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <thread>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    int result = 1;

    std::thread tests (
        [&result]
        {
            result = RUN_ALL_TESTS();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
