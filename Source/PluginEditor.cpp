#include "PluginEditor.h"

#include "Components/TorvaUI.h"
#include "EditorSize/PanelSize.h"
#include "PluginProcessor.h"

TorvaAudioProcessorEditor::TorvaAudioProcessorEditor (TorvaAudioProcessor& processorToEdit)
    : AudioProcessorEditor (&processorToEdit)
{
    setSize (TorvaUI::logicalSize, TorvaUI::logicalSize);
    mainPanel = std::make_unique<TorvaUI> (processorToEdit, processorToEdit);

    // Showing the panel starts its polling timer.
    addAndMakeVisible (mainPanel.get(), 0);

    // The editor takes the scaled panel's extent as its size, which every wrapper passes on
    // to its host as a resize and the Standalone window follows.
    mainPanel->setSizeControl (this);

    // In a host's window, keys the panel does not use are the host's; the Standalone's window
    // is the application's own.
    mainPanel->passUnusedKeysToHost (processorToEdit.wrapperType
                                     != juce::AudioProcessor::wrapperType_Standalone);
    panelSize = std::make_unique<PanelSize> (*mainPanel, *this);
    panelSize->showUsersSize();
}

TorvaAudioProcessorEditor::~TorvaAudioProcessorEditor()
{
    panelSize.reset();
    mainPanel.reset();
}

void TorvaAudioProcessorEditor::paint (juce::Graphics&)
{
    // The panel covers the whole editor.
}

void TorvaAudioProcessorEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (PanelSize::usableScale (newScale));
}

int TorvaAudioProcessorEditor::getSizePercent() const
{
    return panelSize->getPercent();
}

void TorvaAudioProcessorEditor::setSizePercent (int percent)
{
    panelSize->pick (percent);
}
