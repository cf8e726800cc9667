#include "PluginProcessor.h"

#include "Parameters/SettingParameter.h"
#include "PluginEditor.h"
#include "Settings/SettingScale.h"
#include "Settings/SettingText.h"
#include "Settings/SettingsTable.h"
#include "State/SettingsEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace settings = torva::settings;

TorvaAudioProcessor::TorvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The VST parameters (Drive), in the table's order: hosts number them so.
    for (std::size_t index = 0; index < settings::vstParameters.size(); ++index)
    {
        const auto& setting = *settings::vstParameters[index];
        auto parameter = std::make_unique<SettingParameter> (setting, store.numberOf (setting));
        parameters[index] = parameter.get();
        addParameter (parameter.release());
    }

    for (auto& modulation : modulations)
        modulation.store (0.0f, std::memory_order_relaxed);
}

TorvaAudioProcessor::~TorvaAudioProcessor() = default;

const juce::String TorvaAudioProcessor::getName() const
{
    return "Torva";
}

void TorvaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    {
        const std::lock_guard<std::mutex> lock (hostThreadLock);
        chain.prepare (sampleRate);
    }

    updateLatency();
}

void TorvaAudioProcessor::releaseResources()
{
    // The filters stay: a host that processes again without preparing still gets its sound.
}

void TorvaAudioProcessor::reset()
{
    chain.reset();
}

void TorvaAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    renderingOffline.store (isNonRealtime, std::memory_order_relaxed);
    AudioProcessor::setNonRealtime (isNonRealtime);
}

void TorvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void TorvaAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TorvaAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    auto played = store.load();

    // Modulated (a host's offset on top of a setting, within its range), the block plays the
    // sum; Drive's, which the curve reads for every sample, from this block's own atomic.
    const auto& driveAmount = store.numberOf (settings::drive);
    std::atomic<float> modulatedDrive{ 0.0f };
    const std::atomic<float>* playedDrive = &driveAmount;

    for (std::size_t index = 0; index < settings::continuous.size(); ++index)
    {
        if (const float offset = modulations[index].load (std::memory_order_relaxed); offset != 0.0f)
        {
            const auto& setting = *settings::continuous[index];
            played.setNumber (
                setting,
                std::clamp (played.number (setting) + offset, setting.range.minimum, setting.range.maximum));

            if (&setting == &settings::drive)
            {
                modulatedDrive.store (played.number (setting), std::memory_order_relaxed);
                playedDrive = &modulatedDrive;
            }
        }
    }

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    const int inputs = std::min (getTotalNumInputChannels(), bufferChannels);

    chain.process (buffer.getArrayOfWritePointers(),
                   inputs,
                   numSamples,
                   *playedDrive,
                   played,
                   { renderingOffline.load (std::memory_order_relaxed), bypassed });

    // Outputs without an input of their own are silent, whatever the host left there.
    for (int channel = inputs; channel < bufferChannels; ++channel)
        buffer.clear (channel, 0, numSamples);
}

bool TorvaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

bool TorvaAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TorvaAudioProcessor::producesMidi() const
{
    return false;
}

double TorvaAudioProcessor::getTailLengthSeconds() const
{
    const int samples =
        chain.tailSamplesFor (store.load(), renderingOffline.load (std::memory_order_relaxed));

    if (samples == 0)
        return 0.0;

    const double rate = chain.getSampleRate();
    const double seconds = samples / (rate > 0.0 ? rate : 44100.0);

    // Wrappers multiply by the rate again, and VST 2's truncates: one step up keeps the
    // product from falling a hair short of the whole number of samples.
    return std::nextafter (seconds, std::numeric_limits<double>::infinity());
}

juce::AudioProcessorEditor* TorvaAudioProcessor::createEditor()
{
    return new TorvaAudioProcessorEditor (*this);
}

bool TorvaAudioProcessor::hasEditor() const
{
    return true;
}

int TorvaAudioProcessor::getNumPrograms()
{
    return 0;
}

int TorvaAudioProcessor::getCurrentProgram()
{
    return 0;
}

void TorvaAudioProcessor::setCurrentProgram (int)
{
}

const juce::String TorvaAudioProcessor::getProgramName (int)
{
    return {};
}

void TorvaAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void TorvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto bytes = torva::SettingsEnvelope::write (store.load());
    destData.replaceAll (bytes.data(), bytes.size());
}

void TorvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TorvaAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Anything that is not a well-formed settings envelope leaves the processor as it is.
    const auto contents =
        torva::SettingsEnvelope::read (data, static_cast<std::size_t> (std::max (sizeInBytes, 0)));

    if (!contents.has_value())
        return false;

    // The choices go together, each as the state has it (its default where the state names
    // none on offer, so a state without the choices restores as Off with linear-phase
    // filters); settings the state does not save (the bypass) stay as they are.
    store.editChoices (
        [&contents] (torva::SettingsValues& values)
        {
            for (const auto* setting : settings::all)
                if (setting->hasChoices() && contents->restores (*setting))
                    values.setFrom (*setting, contents->values);
        });

    updateLatency();

    // A VST parameter through itself, so that hosts and an open editor see the recalled
    // value; Drive, where the state holds no number for it, stays as it is.
    for (const auto* setting : settings::continuous)
    {
        if (!contents->restores (*setting))
            continue;

        if (setting->isVstParameter)
            getParameterFor (*setting).setValueNotifyingHost (
                settings::normalisedFrom (setting->range, contents->values.number (*setting)));
        else
            setNumber (*setting, contents->values.number (*setting));
    }

    return true;
}

float TorvaAudioProcessor::sigmoid (float x, float driveValue, float weight, float gain) const noexcept
{
    return torva::sigmoid (x, driveValue, weight, gain);
}

SettingParameter&
TorvaAudioProcessor::getParameterFor (const settings::Setting& continuousSetting) const noexcept
{
    // Only the VST parameters have one; asked for another setting, the answer is Drive's.
    const int index = settings::Table::vstParameterIndexOf (continuousSetting);
    jassert (index >= 0);
    return *parameters[static_cast<std::size_t> (
        index >= 0 ? index : settings::Table::vstParameterIndexOf (settings::drive))];
}

SettingParameter& TorvaAudioProcessor::getDriveParameter() const noexcept
{
    return getParameterFor (settings::drive);
}

const settings::Setting* TorvaAudioProcessor::settingOfParameter (int parameterIndex) noexcept
{
    return parameterIndex >= 0 && static_cast<std::size_t> (parameterIndex) < settings::vstParameters.size()
               ? settings::vstParameters[static_cast<std::size_t> (parameterIndex)]
               : nullptr;
}

float TorvaAudioProcessor::getDrive() const
{
    return store.numberOf (settings::drive).load (std::memory_order_relaxed);
}

void TorvaAudioProcessor::setDriveByUser (float newValue)
{
    getDriveParameter().setValueNotifyingHost (settings::normalisedFrom (settings::drive.range, newValue));
}

void TorvaAudioProcessor::beginDriveGesture()
{
    getDriveParameter().beginChangeGesture();
}

void TorvaAudioProcessor::endDriveGesture()
{
    getDriveParameter().endChangeGesture();
}

std::string TorvaAudioProcessor::getTextForDrive (float value) const
{
    return settings::textOf (settings::drive, value);
}

std::optional<float> TorvaAudioProcessor::getDriveForText (const std::string& text) const
{
    return settings::valueOfText (settings::drive, text);
}

void TorvaAudioProcessor::setModulation (const settings::Setting& continuousSetting, float offset) noexcept
{
    if (const int index = settings::Table::continuousIndexOf (continuousSetting); index >= 0)
        modulations[static_cast<std::size_t> (index)].store (std::isfinite (offset) ? offset : 0.0f,
                                                             std::memory_order_relaxed);
}

torva::SettingsValues TorvaAudioProcessor::getSettings() const
{
    return store.load();
}

void TorvaAudioProcessor::setChoiceByUser (const settings::Setting& setting, int value)
{
    if (!setting.hasChoices())
        return;

    setChoice (setting, value);
    updateLatency();

    // The settings are not parameters, so the host would not know its project changed.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void TorvaAudioProcessor::setChoice (const settings::Setting& setting, int value) noexcept
{
    store.setChoice (setting, value);
}

void TorvaAudioProcessor::setChoices (const torva::SettingsValues& values) noexcept
{
    store.storeChoices (values);
}

void TorvaAudioProcessor::setNumber (const settings::Setting& continuousSetting, float value) noexcept
{
    if (!continuousSetting.hasChoices() && settings::Table::indexOf (continuousSetting) < settings::count)
        store.numberOf (continuousSetting).store (value, std::memory_order_relaxed);
}

void TorvaAudioProcessor::setSettings (const torva::SettingsValues& values) noexcept
{
    setChoices (values);

    for (const auto* setting : settings::continuous)
        setNumber (*setting, values.number (*setting));
}

int TorvaAudioProcessor::getWantedOversamplingFactor() const noexcept
{
    return torva::SignalChain::oversamplingFactorFor (store.load(),
                                                      renderingOffline.load (std::memory_order_relaxed));
}

int TorvaAudioProcessor::getLatencyForCurrentSettings() const noexcept
{
    return torva::SignalChain::latencyFor (store.load(), renderingOffline.load (std::memory_order_relaxed));
}

void TorvaAudioProcessor::updateLatency()
{
    const std::lock_guard<std::mutex> lock (hostThreadLock);
    setLatencySamples (getLatencyForCurrentSettings());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvaAudioProcessor();
}
