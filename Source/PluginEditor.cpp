#include "PluginEditor.h"

#include "Components/TorvaUI.h"
#include "PluginProcessor.h"

TorvaAudioProcessorEditor::TorvaAudioProcessorEditor (TorvaAudioProcessor& processorToEdit)
    : AudioProcessorEditor (&processorToEdit)
{
    setSize (300, 300);
    mainPanel = std::make_unique<TorvaUI> (processorToEdit, processorToEdit);

    // Showing the panel starts its polling timer.
    addAndMakeVisible (mainPanel.get(), 0);
}

TorvaAudioProcessorEditor::~TorvaAudioProcessorEditor()
{
    mainPanel.reset();
}

void TorvaAudioProcessorEditor::paint (juce::Graphics&)
{
    // The panel covers the whole editor.
}
