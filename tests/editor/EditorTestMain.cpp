// The editor tests need JUCE's message loop for its timers, and JUCE here runs no modal
// loops that a test could wait in. So the message loop runs on the main thread, as in a
// host, and the tests run on a second thread that hands GUI work to it (onMessageThread)
// and waits in between, while timers fire.
//
// Editors read, and the size tests write, the user's settings file in the home folder, so
// every run gets a scratch home of its own in the build tree (never the real one), which
// goes when the run ends. A process that a test starts shares it.

#include "EditorTestSupport.h"
#include "WindowManagerAtoms.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
/** The second process of the restart test: opens an editor, as a host does after a
    restart, and prints the size it opened at, in per cent and in pixels.
*/
int printEditorSize()
{
    juce::ScopedJuceInitialiser_GUI juce;
    TorvaAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto* size = dynamic_cast<const EditorSizeControl*> (editor.get());

    if (size == nullptr)
        return 1;

    std::cout << size->getSizePercent() << " " << editor->getWidth() << " by " << editor->getHeight() << "\n";
    return 0;
}
bool useAsHome (const juce::File& home)
{
#if JUCE_WINDOWS
    // The settings file follows the shell's AppData folder there, which no variable moves;
    // the size tests skip rather than write into it.
    juce::ignoreUnused (home);
    return true;
#else
    return setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) == 0;
#endif
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == printEditorSizeOption)
        return printEditorSize();

    const auto home = scratchFolder().getChildFile ("home-" + juce::Uuid().toString());

    if (!home.createDirectory() || !useAsHome (home))
    {
        std::cerr << "cannot make the scratch home " << home.getFullPathName() << "\n";
        return 1;
    }

    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();

    int result = 1;

    {
        juce::ScopedJuceInitialiser_GUI juce;

        std::thread tests (
            [&result]
            {
                result = RUN_ALL_TESTS();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            });

        juce::MessageManager::getInstance()->runDispatchLoop();
        tests.join();
    }

    home.deleteRecursively();
    return result;
}
