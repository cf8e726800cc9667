#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TorvaAudioProcessor;
class TorvaUI;

/** The plug-in window: a fixed 300 by 300 editor that holds the main panel. */
class TorvaAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TorvaAudioProcessorEditor (TorvaAudioProcessor& processorToEdit);
    ~TorvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<TorvaUI> mainPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaAudioProcessorEditor)
};
