#pragma once

#include "Render/DriveAutomation.h"
#include "Settings/SettingsValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

class TorvaAudioProcessor;

/** Runs audio through a TorvaAudioProcessor offline, the way a host renders it.

    The processor gets a mono or stereo layout, every setting, the offline flag,
    prepareToPlay, and then one processBlock call per host block, with Drive set before
    each block. The output is exactly the plug-in's, at every
    oversampling factor: the processor oversamples itself, as set for playback.

    With oversampling, the processor reports its filters' delay as its latency; the
    renderer takes it out again, so every output sample lines up with its input
    sample (for low-latency filters, whose delay differs with frequency: by the latency
    reported), and the output is exactly as long as the input.
*/
class OfflineRenderer final
{
public:
    /** Fills numSamples samples of every channel of the buffer from startSample on
        with the next input samples; false stops the render.
    */
    using ReadInput = std::function<bool (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)>;

    /** Takes numSamples output samples of every channel from startSample on; it may change
        them, as they are not used again. False stops the render.
    */
    using WriteOutput =
        std::function<bool (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)>;

    /** Reports how many output samples are done. */
    using ReportProgress = std::function<void (juce::int64 samplesDone)>;

    /** numChannels is 1 or 2. The processor plays every setting as given, as it does while a
        host renders (the "When rendering" factor, unless it follows playback); Drive comes
        from the automation given to render().
    */
    OfflineRenderer (int numChannels,
                     double sampleRate,
                     int blockSize,
                     const torva::SettingsValues& settings = {});
    ~OfflineRenderer();

    /** Every setting as the processor holds it (Drive as the last block played it). */
    torva::SettingsValues getSettings() const;

    /** The processor's latency, which render() takes out again. 0 without oversampling. */
    int getLatencySamples() const noexcept { return latency; }

    /** Renders numSamples samples with Drive following the automation: Drive is set once
        per host block, to its value at the block's first sample.
        Returns false as soon as a callback does.
    */
    bool render (juce::int64 numSamples,
                 const DriveAutomation& drive,
                 const ReadInput& read,
                 const WriteOutput& write,
                 const ReportProgress& progress = {});

private:
    const int numChannels;
    const double sampleRate;
    const int blockSize;
    int latency = 0;
    int preRoll = 0;

    std::unique_ptr<TorvaAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    void processBlock (int numSamples, float drive);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
