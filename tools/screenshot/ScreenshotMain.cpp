// Renders the real editor, as built, at Drive 0.2 (the default) and at Drive 1, and
// writes the pictures that the README shows into the folder given on the command line:
// editor-drive-20.png and editor-drive-100.png as a 1x screen shows them, and with -2x
// (or -3x) as a screen with 2 (or 3) pixels to a point shows them.

#include "Components/TorvaUI.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <vector>

namespace
{
bool writeScreenshot (float drive, int scale, const juce::File& file)
{
    TorvaAudioProcessor processor;
    processor.getDriveParameter().setValue (drive);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* panel = dynamic_cast<TorvaUI*> (editor->getChildComponent (0));

    if (panel == nullptr)
        return false;

    panel->updateUI(); // what the first poll shows, 50 ms after opening

    juce::Image image (juce::Image::ARGB,
                       panel->getWidth() * scale,
                       panel->getHeight() * scale,
                       true,
                       juce::SoftwareImageType());
    {
        // As a screen of that density paints it: the same 300 by 300 panel, more pixels.
        // The panel, which covers the whole editor, without the size the user may have
        // picked for the editor on this machine.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        panel->paintEntireComponent (g, false);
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
    std::vector<int> scales;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        scales.push_back (argument.containsOnly ("123") && argument.length() == 1 ? argument.getIntValue()
                                                                                  : 0);
    }

    if (scales.empty())
        scales = { 1, 2 };

    if (argc < 2 || std::find (scales.begin(), scales.end(), 0) != scales.end())
    {
        std::cerr << "usage: torva-screenshot <output folder> [scale ...]   (scales 1, 2 or 3; 1 and 2 by "
                     "default)\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (!folder.createDirectory())
    {
        std::cerr << "torva-screenshot: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (int scale : scales)
        for (int percent : { 20, 100 })
        {
            const auto suffix = scale == 1 ? juce::String() : "-" + juce::String (scale) + "x";
            const auto file =
                folder.getChildFile ("editor-drive-" + juce::String (percent) + suffix + ".png");

            if (!writeScreenshot (static_cast<float> (percent) / 100.0f, scale, file))
            {
                std::cerr << "torva-screenshot: cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
        }

    return 0;
}
