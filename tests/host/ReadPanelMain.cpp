// Reads Drive off a screenshot of an editor's window, as a user reads the panel: where the
// knob's pointer points and how strongly the glow shines (tools/windows-check.sh).
//   torva-read-panel <picture> [Drive]
// Prints both readings; with a Drive value, exits with status 1 unless both show it.

#include "PanelReading.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: torva-read-panel <picture> [Drive]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto picture = juce::ImageFileFormat::loadFrom (file);

    if (!picture.isValid())
    {
        std::cerr << "torva-read-panel: cannot read " << file.getFullPathName() << " as a picture\n";
        return 2;
    }

    const auto reading = readPanel (picture);

    if (!reading.has_value())
    {
        std::cout << "no panel in " << file.getFileName() << "\n";
        return 1;
    }

    std::cout << "panel at (" << reading->origin.x << ", " << reading->origin.y << "): the knob shows Drive "
              << juce::String (reading->knob, 3) << ", the glow " << juce::String (reading->glow, 3);

    if (argc == 3)
    {
        const auto drive = juce::String (argv[2]).getFloatValue();

        if (!reading->shows (drive))
        {
            std::cout << "; expected " << juce::String (drive, 3) << " in both\n";
            return 1;
        }
    }

    std::cout << "\n";
    return 0;
}
