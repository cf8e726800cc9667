#pragma once

#include "EditorSizeControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TorvaAudioProcessor;
class TorvaUI;

/** The plug-in window: a 300 by 300 editor that holds the main panel.

    Its layout never changes; the window is shown larger by scaling the whole editor: by
    the host's display scale where the host gives one (VST 3's content scale), times the
    size the user picks from the panel's menu (100, 150 or 200 per cent), which is kept
    per user (EditorSizeSetting) and never in the plug-in's state.
*/
class TorvaAudioProcessorEditor final : public juce::AudioProcessorEditor, public EditorSizeControl
{
public:
    explicit TorvaAudioProcessorEditor (TorvaAudioProcessor& processorToEdit);
    ~TorvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** The host's display scale; the user's size multiplies it. A scale that is not a
        positive number counts as 1.
    */
    void setScaleFactor (float newScale) override;

    int getSizePercent() const override;
    void setSizePercent (int percent) override;

private:
    void applyScale();

    std::unique_ptr<TorvaUI> mainPanel;
    float hostScale = 1.0f;
    int sizePercent = defaultSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaAudioProcessorEditor)
};
