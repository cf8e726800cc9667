#pragma once

#include "Controls/DriveControl.h"
#include "Controls/OversamplingControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class BypassCrossfade;
class DriveParameter;

/** The Torva overdrive: one "Drive" parameter, a memoryless asymmetric S-curve and a
    level compensation worked out once per block.

    Optionally the curve runs at 2 to 16 times the host's rate, or up to 32 times while the
    host renders offline (see OversamplingSettings), through linear-phase or low-latency
    filters (torva::OversampledShaper). Off, the processor has no memory and no latency.
    On, the host hears of the filters' latency whenever the setting that the settings and
    the offline state call for changes, from the thread that changed it (never the audio
    thread), and the audio thread moves to the new setting with a crossfade.

    Bypassed by the host (processBlockBypassed), it passes the input on delayed by the
    latency it reports, so the host keeps the track in line, and crossfades into and out
    of bypass (see BypassCrossfade).
*/
// The name the product's design gives the processor, kept as it is.
class TorvaAudioProcessor final : public juce::AudioProcessor, public DriveControl, public OversamplingControl
{
public:
    /** Tag of the saved-state element; hosts keep it in every project. */
    static constexpr const char* settingsTag = "VESKTORVASETTINGS";

    TorvaAudioProcessor();
    ~TorvaAudioProcessor() override;

    const juce::String getName() const override;

    /** Builds the oversampling filters and the bypass's delay line (once), clears them,
        and reports the latency of the factor and filters that the settings and the offline
        state call for.
    */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    /** The host's bypass: the input delayed by the latency, with a crossfade from and
        back to processBlock's output. The latency stays as it is.
    */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlockBypassed;

    /** Clears the oversampling filters and the bypass's delay line at the start of the
        next block.
    */
    void reset() override;

    /** Hosts call this on their audio thread too: it only records the state, which the
        next block follows. The latency follows at the next prepareToPlay, where VST 2 and
        VST 3 hosts tell the processor about offline rendering.
    */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** How long the oversampling filters ring after the input falls silent (0 when off),
        so that hosts which stop processing silent tracks do not cut it off. Any thread.
    */
    double getTailLengthSeconds() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Sets Drive from a well-formed settings envelope, clamped into 0 to 1, and the
        oversampling settings (each its default when absent or not on offer); anything
        else leaves the processor as it is.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation, saying whether the bytes were a settings envelope that it
        restored from (false: the processor is left as it was).
    */
    bool restoreState (const void* data, int sizeInBytes);

    /** The curve for one sample; see torva::sigmoid. */
    float sigmoid (float x, float drive, float weight, float gain) const noexcept;

    /** The Drive parameter object, for hosts' wrappers and for tests. */
    DriveParameter& getDriveParameter() const noexcept;

    /** The editor's way to Drive: through the parameter, so hosts hear of every change. */
    float getDrive() const override;
    void setDriveByUser (float newValue) override;
    void beginDriveGesture() override;
    void endDriveGesture() override;

    /** The parameter's own text, as the host shows and reads it. */
    std::string getTextForDrive (float value) const override;
    std::optional<float> getDriveForText (const std::string& text) const override;

    /** A modulation of Drive, from hosts that modulate parameters (CLAP): the curve and the
        level compensation play Drive plus this offset, within Drive's range, from the next
        block on, while Drive itself, what the editor shows and what the state saves stay as
        they are. 0 (the default) plays Drive as it is. Any thread; hosts send it on their
        audio thread.
    */
    void setDriveModulation (float offset) noexcept;

    /** The oversampling settings; any thread. */
    OversamplingSettings getOversampling() const override;

    /** The editor's way to the settings: stores them, reports the new latency and marks
        the host's project as changed. Message thread.
    */
    void setOversamplingByUser (OversamplingSettings newSettings) override;

    /** Stores the settings (anything not on offer becomes its default) for the next block,
        telling the host nothing. Any thread, the audio thread included.
    */
    void setOversampling (OversamplingSettings newSettings) noexcept;

    /** The latency, in samples at the host's rate, of the factor and filters that the
        settings and the offline state call for now. Any thread, the audio thread included.
    */
    int getLatencyForCurrentSettings() const noexcept;

    /** Reports getLatencyForCurrentSettings() to the host through setLatencySamples.
        Never on the audio thread: JUCE tells the host's wrapper under a lock.
    */
    void updateLatency();

    /** The factor that the settings and the offline state call for now. */
    int getWantedOversamplingFactor() const noexcept;

private:
    /** processBlock and processBlockBypassed. */
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    /** The level compensation at a Drive, worked out again only when Drive has changed. */
    float compensationFor (float drive) noexcept;

    /** The Drive value: written by hosts and the editor from any thread, read by the
        audio thread once per block and once per sample. What hosts and the editor set is
        never clamped; only a restored state is clamped into 0 to 1.
    */
    std::atomic<float> driveAmount;

    DriveParameter* drive = nullptr; // owned by the AudioProcessor base

    std::atomic<float> driveModulation{ 0.0f };

    /** The level compensation of the last block and the bits of the Drive it was worked
        out for: blocks at an unchanged Drive reuse it (audio thread only).
    */
    float compensationGain = 0.0f;
    std::uint32_t compensatedDriveBits = 0;
    bool compensationKnown = false;

    /** The oversampling settings, packed (OversamplingSettings::packed()), so that the audio
        thread reads all three together.
    */
    std::atomic<std::uint32_t> oversamplingChoices{ OversamplingSettings{}.packed() };
    std::atomic<bool> renderingOffline{ false };

    /** Built by the first prepareToPlay and kept until the processor goes, so that the
        audio thread can never see it replaced; published through the atomic pointer.
    */
    std::unique_ptr<torva::OversampledShaper> engineStorage;
    std::atomic<torva::OversampledShaper*> engine{ nullptr };

    /** The same for the bypass's delay line and crossfade. */
    std::unique_ptr<BypassCrossfade> bypassStorage;
    std::atomic<BypassCrossfade*> bypass{ nullptr };

    /** Set by prepareToPlay and reset: the next block starts the filters and the bypass
        afresh.
    */
    std::atomic<bool> resetPending{ false };

    /** The rate of the last prepareToPlay (0 before), for the tail in seconds. */
    std::atomic<double> preparedSampleRate{ 0.0 };

    /** Serialises prepareToPlay and latency reports, which hosts may make from several
        threads of their own. The audio thread never takes it.
    */
    std::mutex hostThreadLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaAudioProcessor)
};
