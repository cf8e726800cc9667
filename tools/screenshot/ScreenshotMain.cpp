// Renders the real editor, as built, at Drive 0.2 (the default) and at Drive 1, and
// writes the pictures that the README shows into the folder given on the command line.

#include "Components/TorvaUI.h"
#include "DriveParameter.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{
bool writeScreenshot (float drive, const juce::File& file)
{
    TorvaAudioProcessor processor;
    processor.getDriveParameter().setValue (drive);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* panel = dynamic_cast<TorvaUI*> (editor->getChildComponent (0));

    if (panel == nullptr)
        return false;

    panel->updateUI(); // what the first poll shows, 50 ms after opening

    juce::Image image (juce::Image::ARGB,
                       editor->getWidth(),
                       editor->getHeight(),
                       true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, stream))
        return false;

    std::cout << "wrote " << file.getFullPathName() << "\n";
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: torva-screenshot <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (!folder.createDirectory() || !writeScreenshot (0.2f, folder.getChildFile ("editor-drive-20.png"))
        || !writeScreenshot (1.0f, folder.getChildFile ("editor-drive-100.png")))
    {
        std::cerr << "torva-screenshot: cannot write into " << folder.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
