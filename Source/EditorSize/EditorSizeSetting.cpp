#include "EditorSize/EditorSizeSetting.h"

#include "Controls/EditorSizeControl.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
constexpr const char* sizeKey = "editorSize";

juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 0; // a choice is written at once, not on a timer
    return options;
}
} // namespace

juce::File EditorSizeSetting::getFile()
{
#if JUCE_MAC
    const auto folder = juce::File ("~/Library/Application Support");
#else
    // ~/.config on Linux, %APPDATA% on Windows.
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif

    return folder.getChildFile (JucePlugin_Manufacturer).getChildFile (JucePlugin_Name ".settings");
}

int EditorSizeSetting::load()
{
    const juce::PropertiesFile file (getFile(), fileOptions());
    const auto stored = file.getValue (sizeKey);

    // Exactly one of the sizes offered; anything else in the file counts as no choice.
    for (int size : EditorSizeControl::offeredSizes)
        if (stored == juce::String (size))
            return size;

    return EditorSizeControl::defaultSize;
}

bool EditorSizeSetting::save (int percent)
{
    if (!EditorSizeControl::isOffered (percent))
        return false;

    juce::PropertiesFile file (getFile(), fileOptions());
    file.setValue (sizeKey, percent);
    return !file.needsToBeSaved();
}
