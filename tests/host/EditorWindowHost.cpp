/*
 * Loads a plug-in file through JUCE's default formats, opens the first plug-in found, and shows
 * its editor in a native-titled window until the close button ends the message loop. The window
 * only borrows the editor, so the editor must outlive it. For that reason the window lives in an
 * inner scope that ends before the editor is reset, and only then does the plug-in release its
 * resources.
 */
#include "EditorWindowHost.h"

#include "ReferenceSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
class EditorWindow final : public juce::DocumentWindow
{
public:
    EditorWindow (const juce::String& title, juce::Component& editor)
        : DocumentWindow (title, juce::Colours::black, closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    // Closing deletes nothing here; it only returns control from runDispatchLoop in
    // showEditorWindow, which then tears down the window, editor and plug-in in order.
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int showEditorWindow (const juce::String& pluginFile)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;

    // Each format that claims the file adds its descriptions to found; only the first one is
    // opened below.
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (pluginFile))
            format->findAllTypesForFile (found, pluginFile);

    if (found.isEmpty())
    {
        std::cerr << "no plug-in in " << pluginFile << "\n";
        return 1;
    }

    const auto& description = *found.getFirst();
    juce::String error;
    auto plugin = formats.createPluginInstance (description,
                                                torva::test::sampleRate,
                                                torva::test::maximumBlockSize,
                                                error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot open " << pluginFile << ": " << error << "\n";
        return 1;
    }

    plugin->prepareToPlay (torva::test::sampleRate, torva::test::maximumBlockSize);
    // The editor is deleted through editor.reset() before releaseResources, never after the
    // plug-in is gone.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::cerr << description.name << " opens no editor\n";
        return 1;
    }

    {
        // The window holds the editor without owning it, so this scope must close before
        // editor.reset().
        EditorWindow window (description.name + " " + description.pluginFormatName, *editor);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    editor.reset();
    plugin->releaseResources();
    return 0;
}
