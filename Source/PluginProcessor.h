#pragma once

#include "Chain/SignalChain.h"
#include "Controls/DriveControl.h"
#include "Controls/SettingsControl.h"
#include "Settings/SettingsStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>

class SettingParameter;

/** The Torva overdrive: one "Drive" parameter, a memoryless asymmetric S-curve and a
    level compensation worked out once per block.

    A JUCE adapter around what plays the audio (torva::SignalChain, in the exact core) and
    where the settings live (torva::SettingsStore, every setting of torva::settings): the
    VST parameter (Drive) is JUCE's parameter on its atomic float, the others are settings
    that the LV2 and CLAP plug-ins set and that travel in the saved state.

    Optionally the curve runs at 2 to 16 times the host's rate, or up to 32 times while the
    host renders offline, through linear-phase or low-latency filters
    (torva::OversampledShaper). Off, the curve has no memory and no latency. On, the host
    hears of the filters' latency whenever the setting that the settings and the offline
    state call for changes, from the thread that changed it (never the audio thread), and
    the audio thread moves to the new setting with a crossfade. The DC filter, on, takes
    out the offset the curve adds (torva::DcFilter).

    Bypassed by the host (processBlockBypassed, or the Bypass setting that the LV2 and CLAP
    plug-ins set), it passes the input on delayed by the latency it reports, so the host
    keeps the track in line, and crossfades into and out of bypass (see BypassCrossfade).
*/
// The name the product's design gives the processor, kept as it is.
class TorvaAudioProcessor final : public juce::AudioProcessor, public DriveControl, public SettingsControl
{
public:
    TorvaAudioProcessor();
    ~TorvaAudioProcessor() override;

    const juce::String getName() const override;

    /** Prepares the signal chain (which builds the oversampling filters and the bypass's
        delay line once) and reports the latency of the factor and filters that the settings
        and the offline state call for.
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

    /** Clears the filters and the bypass's delay line at the start of the next block. */
    void reset() override;

    /** Hosts call this on their audio thread too: it only records the state, which the
        next block follows. The latency follows at the next prepareToPlay, where VST 2 and
        VST 3 hosts tell the processor about offline rendering.
    */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** How long the output rings after the input falls silent (the oversampling filters,
        the DC filter; 0 when both are off), so that hosts which stop processing silent
        tracks do not cut it off. Any thread.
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

    /** Restores from a well-formed settings envelope every setting that the state saves
        (torva::SettingsEnvelope::read): each to its saved choice or its saved value clamped
        into its range, or its default where the state holds none; Drive, written in every
        state, is left as it is where the state holds no number for it. Anything else leaves
        the processor as it is.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation, saying whether the bytes were a settings envelope that it
        restored from (false: the processor is left as it was).
    */
    bool restoreState (const void* data, int sizeInBytes);

    /** The curve for one sample; see torva::sigmoid. */
    float sigmoid (float x, float drive, float weight, float gain) const noexcept;

    /** A VST parameter's setting's parameter (Drive's), for hosts' wrappers and for tests. */
    SettingParameter& getParameterFor (const torva::settings::Setting& continuousSetting) const noexcept;

    /** The Drive parameter. */
    SettingParameter& getDriveParameter() const noexcept;

    /** The setting whose parameter is at this index of getParameters(), or nullptr. */
    static const torva::settings::Setting* settingOfParameter (int parameterIndex) noexcept;

    /** The editor's way to Drive: through the parameter, so hosts hear of every change. */
    float getDrive() const override;
    void setDriveByUser (float newValue) override;
    void beginDriveGesture() override;
    void endDriveGesture() override;

    /** The parameter's own text, as the host shows and reads it. */
    std::string getTextForDrive (float value) const override;
    std::optional<float> getDriveForText (const std::string& text) const override;

    /** A modulation of a continuous setting, from hosts that modulate parameters (CLAP):
        the signal chain plays the setting plus this offset, within its range, from the next
        block on (Drive: the curve and the level compensation), while the setting itself,
        what the editor shows and what the state saves stay as they are. 0 (the default)
        plays the setting as it is; so does an offset that is not a number. Any thread;
        hosts send it on their audio thread.
    */
    void setModulation (const torva::settings::Setting& continuousSetting, float offset) noexcept;

    /** Every setting's value as it stands; any thread. */
    torva::SettingsValues getSettings() const override;

    /** The editor's way to the settings: stores the choice, reports the new latency and
        marks the host's project as changed. Message thread.
    */
    void setChoiceByUser (const torva::settings::Setting& setting, int value) override;

    /** Stores one setting's choice (SettingsValues::set) for the next block, telling the
        host nothing. Any thread, the audio thread included.
    */
    void setChoice (const torva::settings::Setting& setting, int value) noexcept;

    /** Stores the choice of every setting with choices, at once, for the next block,
        telling the host nothing; the continuous settings stay as they are. Any thread, the
        audio thread included.
    */
    void setChoices (const torva::SettingsValues& values) noexcept;

    /** Stores a continuous setting's value in its unit, as it is given (never clamped), for
        the next block (Drive: from the next sample), telling the host nothing, as host
        automation arrives in the LV2 and CLAP plug-ins. A setting with choices is left
        alone. Any thread, the audio thread included.
    */
    void setNumber (const torva::settings::Setting& continuousSetting, float value) noexcept;

    /** Stores every setting as the values hold it: the choices at once, then each
        continuous one (setNumber). Any thread, the audio thread included.
    */
    void setSettings (const torva::SettingsValues& values) noexcept;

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

    /** Every setting's value: written by hosts and the editor from any thread, read by the
        audio thread once per block (and Drive once per sample). What hosts and the editor
        set is never clamped; only a restored state is clamped into a setting's range.
    */
    torva::SettingsStore store;

    /** The VST parameters, in the order of torva::settings::vstParameters (owned by the
        AudioProcessor base).
    */
    std::array<SettingParameter*, torva::settings::vstParameters.size()> parameters{};

    /** The continuous settings' modulations, in the order of torva::settings::continuous. */
    std::array<std::atomic<float>, torva::settings::continuous.size()> modulations;

    std::atomic<bool> renderingOffline{ false };

    torva::SignalChain chain;

    /** Serialises prepareToPlay and latency reports, which hosts may make from several
        threads of their own. The audio thread never takes it.
    */
    std::mutex hostThreadLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaAudioProcessor)
};
