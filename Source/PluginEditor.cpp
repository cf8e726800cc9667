#include "PluginEditor.h"

#include "Components/TorvaUI.h"
#include "EditorSize/EditorSizeSetting.h"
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
    showAtSize();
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
    AudioProcessorEditor::setScaleFactor (std::isfinite (newScale) && newScale > 0.0f ? newScale : 1.0f);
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
    showAtSize();

    // Kept for the next editor, in this process or the next; if the file cannot be
    // written the size still holds for this editor.
    EditorSizeSetting::save (percent);
}

void TorvaAudioProcessorEditor::showAtSize()
{
    // The editor's own transform belongs to the host (setScaleFactor); the user's size scales
    // the panel inside it, and the editor takes the panel's new extent as its size, which
    // every wrapper passes on to its host as a resize and the Standalone window follows.
    const float scale = static_cast<float> (sizePercent) / 100.0f;
    mainPanel->setTransform (juce::AffineTransform::scale (scale));
    const auto panelArea = getLocalArea (mainPanel.get(), mainPanel->getLocalBounds());
    setSize (panelArea.getRight(), panelArea.getBottom());
}
