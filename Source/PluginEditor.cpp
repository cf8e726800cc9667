#include "PluginEditor.h"

#include "Components/TorvaUI.h"
#include "EditorSizeSetting.h"
#include "PluginProcessor.h"

#include <cmath>

TorvaAudioProcessorEditor::TorvaAudioProcessorEditor (TorvaAudioProcessor& processorToEdit)
    : AudioProcessorEditor (&processorToEdit)
{
    setSize (300, 300);
    mainPanel = std::make_unique<TorvaUI> (processorToEdit, processorToEdit);

    // Showing the panel starts its polling timer.
    addAndMakeVisible (mainPanel.get(), 0);

    mainPanel->setSizeControl (this);
    sizePercent = EditorSizeSetting::load();
    applyScale();
}

TorvaAudioProcessorEditor::~TorvaAudioProcessorEditor()
{
    mainPanel.reset();
}

void TorvaAudioProcessorEditor::paint (juce::Graphics&)
{
    // The panel covers the whole editor.
}

void TorvaAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = std::isfinite (newScale) && newScale > 0.0f ? newScale : 1.0f;
    applyScale();
}

int TorvaAudioProcessorEditor::getSizePercent() const
{
    return sizePercent;
}

void TorvaAudioProcessorEditor::setSizePercent (int percent)
{
    if (!isOffered (percent))
        return;

    sizePercent = percent;
    applyScale();

    // Kept for the next editor, in this process or the next; if the file cannot be
    // written the size still holds for this editor.
    EditorSizeSetting::save (percent);
}

void TorvaAudioProcessorEditor::applyScale()
{
    // JUCE's own scaling: the wrappers and the Standalone window size themselves to the
    // transformed editor, and the panel paints from the paintings for the density.
    AudioProcessorEditor::setScaleFactor (hostScale * static_cast<float> (sizePercent) / 100.0f);
}
