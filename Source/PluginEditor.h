#pragma once

#include "Controls/EditorSizeControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TorvaAudioProcessor;
class PanelSize;
class TorvaUI;

/** The plug-in window: the editor that holds the main panel (TorvaUI).

    The panel's layout never changes; it is shown larger by scaling: by the size the user
    picks from the panel's menu (100, 150 or 200 per cent; the panel is scaled and the
    editor grows to hold it), which is kept per user (EditorSizeSetting) and never in the
    plug-in's state, times the host's display scale where the host gives one (VST 3's
    content scale, on the editor as JUCE applies it).
*/
// The name the product's design gives the plug-in's editor, kept as it is.
class TorvaAudioProcessorEditor final : public juce::AudioProcessorEditor, public EditorSizeControl
{
public:
    explicit TorvaAudioProcessorEditor (TorvaAudioProcessor& processorToEdit);
    ~TorvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** The host's display scale; it multiplies the user's size. A scale that is not a
        positive number counts as 1.
    */
    void setScaleFactor (float newScale) override;

    int getSizePercent() const override;
    void setSizePercent (int percent) override;

private:
    std::unique_ptr<TorvaUI> mainPanel;
    std::unique_ptr<PanelSize> panelSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaAudioProcessorEditor)
};
