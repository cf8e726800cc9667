#include "PluginProcessor.h"

#include "Bypass/BypassCrossfade.h"
#include "DSP/Crossfade.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "Oversampling/OversampledShaper.h"
#include "Parameters/DriveParameter.h"
#include "PluginEditor.h"
#include "Settings/SettingsTable.h"
#include "State/SettingsEnvelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

static_assert (std::atomic<float>::is_always_lock_free, "Drive must be readable without a lock");
static_assert (std::atomic<std::uint32_t>::is_always_lock_free,
               "the settings must be readable without a lock");

static_assert (std::atomic<double>::is_always_lock_free, "the tail must be readable without a lock");
static_assert (BypassCrossfade::maximumChannels == torva::OversampledShaper::maximumChannels);

namespace
{
/** Where the CPU has no flush-to-zero mode for ScopedNoDenormals to set. */
#if JUCE_USE_SSE_INTRINSICS || JUCE_USE_ARM_NEON || (JUCE_64BIT && JUCE_ARM)
constexpr bool needsSubnormalFlush = false;
#else
constexpr bool needsSubnormalFlush = true;
#endif
} // namespace

TorvaAudioProcessor::TorvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , driveAmount (DriveParameter::defaultValue)
{
    // Choose the instruction set of the shaper and the filters here rather than on the
    // first audio block.
    torva::prepareShaper();

    auto parameter = std::make_unique<DriveParameter> (driveAmount);
    drive = parameter.get();
    addParameter (parameter.release());
}

TorvaAudioProcessor::~TorvaAudioProcessor() = default;

const juce::String TorvaAudioProcessor::getName() const
{
    return "Torva";
}

void TorvaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The curve is memoryless and the half-band filters are the same at every rate; the
    // engine and the bypass take blocks of any length in pieces, so the host's block size
    // does not matter either. Everything is built once, here, off the audio thread; the
    // bypass's delay line holds the longest latency that any setting can report.
    {
        const std::lock_guard<std::mutex> lock (hostThreadLock);

        if (engineStorage == nullptr)
        {
            engineStorage = std::make_unique<torva::OversampledShaper>();
            engine.store (engineStorage.get(), std::memory_order_release);
        }

        if (bypassStorage == nullptr)
        {
            bypassStorage = std::make_unique<BypassCrossfade> (torva::OversampledShaper::largestLatency());
            bypass.store (bypassStorage.get(), std::memory_order_release);
        }
    }

    const int fadeSamples = torva::crossfadeSamples (sampleRate);
    engineStorage->setFadeSamples (fadeSamples);
    bypassStorage->setFadeSamples (fadeSamples);
    preparedSampleRate.store (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0,
                              std::memory_order_relaxed);
    resetPending.store (true, std::memory_order_release);

    updateLatency();
}

void TorvaAudioProcessor::releaseResources()
{
    // The filters stay: a host that processes again without preparing still gets its sound.
}

void TorvaAudioProcessor::reset()
{
    resetPending.store (true, std::memory_order_release);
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
    // Hosts differ in whether they set the CPU's flush-to-zero and denormals-are-zero
    // modes. Set both here (the host's modes come back on return): the output bits and
    // the time per block are then the same under every host, and subnormal samples or
    // Drive values, which would send every sample down the CPU's slow path, count as
    // zeros. Writing the mode costs as much as shaping a few samples, so it is left alone
    // when the host has already set it, as most do.
    std::optional<juce::ScopedNoDenormals> noDenormals;

    if (!juce::FloatVectorOperations::areDenormalsDisabled())
        noDenormals.emplace();

    // Modulated (a host's offset on top of Drive, within its range), the block plays the sum,
    // which this block's own atomic holds for the shaper; Drive itself stays as it is.
    const float modulation = driveModulation.load (std::memory_order_relaxed);
    std::atomic<float> modulatedDrive{ 0.0f };

    if (modulation != 0.0f)
    {
        const auto& range = torva::settings::drive.range;
        modulatedDrive.store (std::clamp (driveAmount.load (std::memory_order_relaxed) + modulation,
                                          range.minimum,
                                          range.maximum),
                              std::memory_order_relaxed);
    }

    const auto& playedDrive = modulation != 0.0f ? modulatedDrive : driveAmount;

    // Drive is read once here for the level compensation, and afresh for every sample
    // inside the shaper, so automation bends the curve from the next sample on.
    const float blockDrive = playedDrive.load (std::memory_order_relaxed);
    std::optional<float> gain; // worked out when the block first needs it: not while bypassed

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    const int inputs = std::min (getTotalNumInputChannels(), bufferChannels);

    const auto settings = getOversampling();
    const int wantedFactor = settings.factorFor (renderingOffline.load (std::memory_order_relaxed));
    const auto wantedFilters = settings.filters;
    auto* oversampling = engine.load (std::memory_order_acquire);
    auto* bypassing = bypass.load (std::memory_order_acquire);

    // Read before taking: a locked exchange in every block would cost more than the check.
    if (resetPending.load (std::memory_order_relaxed)
        && resetPending.exchange (false, std::memory_order_acquire))
    {
        if (oversampling != nullptr)
            oversampling->reset (wantedFactor, wantedFilters);

        if (bypassing != nullptr)
            bypassing->reset (bypassed);
    }

    const auto shapeInPlace = [&] (float* const* channels, int numChannels, int count)
    {
        if (!gain.has_value())
            gain = compensationFor (blockDrive);

        if (oversampling == nullptr || oversampling->isIdleAt (wantedFactor))
        {
            // Off: the curve at the host's rate, sample for sample.
            for (int channel = 0; channel < numChannels; ++channel)
                torva::shape (channels[channel], count, playedDrive, *gain);
        }
        else
        {
            oversampling
                ->process (channels, numChannels, count, wantedFactor, wantedFilters, playedDrive, *gain);
        }
    };

    if (bypassing == nullptr)
    {
        // Never prepared: no latency to keep in time with, so bypassed is the input as it
        // is, but for subnormal samples, which never leave as such.
        if (!bypassed)
            shapeInPlace (buffer.getArrayOfWritePointers(), inputs, numSamples);
        else
            for (int channel = 0; channel < inputs; ++channel)
                torva::flushSubnormals (buffer.getWritePointer (channel), numSamples);
    }
    else
    {
        // Mono and stereo are the only layouts on offer.
        const int channels = std::min (inputs, BypassCrossfade::maximumChannels);
        const BypassCrossfade::Request request{
            bypassed,
            torva::OversampledShaper::latencyFor (wantedFactor, wantedFilters),
            torva::OversampledShaper::tailSamplesFor (wantedFactor, wantedFilters)
        };
        std::array<float*, BypassCrossfade::maximumChannels> piece{};

        for (int offset = 0; offset < numSamples;)
        {
            for (int channel = 0; channel < channels; ++channel)
                piece[static_cast<size_t> (channel)] = buffer.getWritePointer (channel, offset);

            const auto next = bypassing->beginPiece (piece.data(), channels, numSamples - offset, request);

            if (next.restart && oversampling != nullptr)
                oversampling->reset (wantedFactor, wantedFilters);

            if (next.process)
                shapeInPlace (piece.data(), channels, next.length);

            bypassing->endPiece (piece.data(), channels, next);
            offset += next.length;
        }
    }

    // Tiny Drive values make the hump subnormal on silence. Where the CPU has no
    // flush-to-zero mode for ScopedNoDenormals to set, this integer step makes sure.
    if constexpr (needsSubnormalFlush)
        for (int channel = 0; channel < inputs; ++channel)
            torva::flushSubnormals (buffer.getWritePointer (channel), numSamples);

    // Outputs without an input of their own are silent, whatever the host left there.
    for (int channel = inputs; channel < bufferChannels; ++channel)
        buffer.clear (channel, 0, numSamples);
}

float TorvaAudioProcessor::compensationFor (float blockDrive) noexcept
{
    // The compensation costs a whole evaluation of the curve, as much as shaping a dozen
    // samples, so blocks at an unchanged Drive reuse it.
    const auto blockDriveBits = torva::bitsOf (blockDrive);

    if (!compensationKnown || blockDriveBits != compensatedDriveBits)
    {
        compensationGain = torva::levelCompensation (blockDrive);
        compensatedDriveBits = blockDriveBits;
        compensationKnown = true;
    }

    return compensationGain;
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
        torva::OversampledShaper::tailSamplesFor (getWantedOversamplingFactor(), getOversampling().filters);

    if (samples == 0)
        return 0.0;

    const double rate = preparedSampleRate.load (std::memory_order_relaxed);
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
    juce::XmlElement settings (settingsTag);

    for (auto* parameter : getParameters())
        settings.setAttribute (parameter->getName (1024),
                               SettingsEnvelope::formatValue (static_cast<double> (parameter->getValue())));

    // A choice is written only when it is not the default, so that a state at the defaults
    // is the same bytes whether or not the reader knows the choices.
    const auto oversampling = getOversampling();

    for (const auto* setting : torva::settings::lists)
        if (const auto* choice = setting->choices.withValue (oversampling.valueOf (*setting));
            choice != nullptr && !choice->savedText.empty())
            settings.setAttribute (setting->savedAttribute, choice->savedText.c_str());

    SettingsEnvelope::write (settings, destData);
}

void TorvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TorvaAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Anything that is not a well-formed settings envelope leaves the processor as it is.
    const auto settings = SettingsEnvelope::read (data, sizeInBytes);

    if (settings == nullptr || !settings->hasTagName (settingsTag))
        return false;

    // Each value on its own: a choice that is missing, unknown or malformed is its default
    // (so a state without the choices restores as Off with linear-phase filters), and never
    // costs the Drive value beside it.
    OversamplingSettings oversampling;

    for (const auto* setting : torva::settings::lists)
    {
        const auto text = settings->getStringAttribute (setting->savedAttribute).toStdString();
        const auto* choice = setting->choices.savedAs (text);
        oversampling.setValue (*setting, (choice != nullptr ? *choice : setting->choices.byDefault()).value);
    }

    setOversampling (oversampling);
    updateLatency();

    const auto name = drive->getName (1024);
    float restored = 0.0f;

    if (!settings->hasAttribute (name)
        || !SettingsEnvelope::parseFiniteValue (settings->getStringAttribute (name), restored))
        return true;

    // A preset travels between users and sites, and a damaged one with a huge Drive would
    // send a full-scale blast or NaN down the bus. Torva never writes a value outside 0 to 1,
    // so a restored one is clamped there. -0 is within range and stays -0, which saves back
    // to the same bytes.
    restored =
        std::clamp (restored, torva::settings::drive.range.minimum, torva::settings::drive.range.maximum);

    // Through the parameter, so that hosts and an open editor see the recalled value.
    drive->setValueNotifyingHost (restored);
    return true;
}

float TorvaAudioProcessor::sigmoid (float x, float driveValue, float weight, float gain) const noexcept
{
    return torva::sigmoid (x, driveValue, weight, gain);
}

DriveParameter& TorvaAudioProcessor::getDriveParameter() const noexcept
{
    return *drive;
}

float TorvaAudioProcessor::getDrive() const
{
    return drive->getValue();
}

void TorvaAudioProcessor::setDriveByUser (float newValue)
{
    drive->setValueNotifyingHost (newValue);
}

void TorvaAudioProcessor::beginDriveGesture()
{
    drive->beginChangeGesture();
}

void TorvaAudioProcessor::endDriveGesture()
{
    drive->endChangeGesture();
}

std::string TorvaAudioProcessor::getTextForDrive (float value) const
{
    return drive->getText (value, 0).toStdString();
}

std::optional<float> TorvaAudioProcessor::getDriveForText (const std::string& text) const
{
    return DriveParameter::valueForText (juce::String (text));
}

void TorvaAudioProcessor::setDriveModulation (float offset) noexcept
{
    // Not a number plays Drive as it is.
    driveModulation.store (std::isfinite (offset) ? offset : 0.0f, std::memory_order_relaxed);
}

OversamplingSettings TorvaAudioProcessor::getOversampling() const
{
    return OversamplingSettings::unpacked (oversamplingChoices.load (std::memory_order_relaxed));
}

void TorvaAudioProcessor::setOversamplingByUser (OversamplingSettings newSettings)
{
    setOversampling (newSettings);
    updateLatency();

    // The settings are not parameters, so the host would not know its project changed.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void TorvaAudioProcessor::setOversampling (OversamplingSettings newSettings) noexcept
{
    oversamplingChoices.store (newSettings.packed(), std::memory_order_relaxed);
}

int TorvaAudioProcessor::getWantedOversamplingFactor() const noexcept
{
    return getOversampling().factorFor (renderingOffline.load (std::memory_order_relaxed));
}

int TorvaAudioProcessor::getLatencyForCurrentSettings() const noexcept
{
    const auto settings = getOversampling();
    return torva::OversampledShaper::latencyFor (
        settings.factorFor (renderingOffline.load (std::memory_order_relaxed)),
        settings.filters);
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
