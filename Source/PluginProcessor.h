#pragma once

#include "DriveControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

class DriveParameter;

/** The Torva overdrive: one "Drive" parameter, a memoryless asymmetric S-curve and a
    level compensation worked out once per block.
*/
class TorvaAudioProcessor final : public juce::AudioProcessor, public DriveControl
{
public:
    /** Tag of the saved-state element; hosts keep it in every project. */
    static constexpr const char* settingsTag = "VESKTORVASETTINGS";

    TorvaAudioProcessor();
    ~TorvaAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Sets Drive from a well-formed settings envelope, clamped into 0 to 1; anything
        else leaves Drive as it is.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The curve for one sample; see torva::sigmoid. */
    float sigmoid (float x, float drive, float weight, float gain) const noexcept;

    /** The Drive parameter object, for hosts' wrappers and for tests. */
    DriveParameter& getDriveParameter() const noexcept;

    /** The editor's way to Drive: through the parameter, so hosts hear of every change. */
    float getDrive() const override;
    void setDriveByUser (float newValue) override;
    void beginDriveGesture() override;
    void endDriveGesture() override;

private:
    /** The Drive value: written by hosts and the editor from any thread, read by the
        audio thread once per block and once per sample. What hosts and the editor set is
        never clamped; only a restored state is clamped into 0 to 1.
    */
    std::atomic<float> driveAmount;

    DriveParameter* drive = nullptr; // owned by the AudioProcessor base

    /** The level compensation of the last block and the bits of the Drive it was worked
        out for: blocks at an unchanged Drive reuse it (audio thread only).
    */
    float compensationGain = 0.0f;
    std::uint32_t compensatedDriveBits = 0;
    bool compensationKnown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaAudioProcessor)
};
