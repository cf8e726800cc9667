#include "PluginProcessor.h"

#include "DSP/DriveShaper.h"
#include "DSP/SubnormalFlush.h"
#include "DriveParameter.h"
#include "PluginEditor.h"
#include "SettingsEnvelope.h"

#include <algorithm>
#include <cstring>
#include <optional>

static_assert (std::atomic<float>::is_always_lock_free, "Drive must be readable without a lock");

TorvaAudioProcessor::TorvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , driveAmount (DriveParameter::defaultValue)
{
    // Choose the shaper's instruction set here rather than on the first audio block.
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

void TorvaAudioProcessor::prepareToPlay (double, int)
{
    // The shaper is memoryless: nothing depends on the rate or the block size.
}

void TorvaAudioProcessor::releaseResources()
{
}

void TorvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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

    // Drive is read once here for the level compensation, and afresh for every sample
    // inside the shaper, so automation bends the curve from the next sample on. The
    // compensation costs a whole evaluation of the curve, as much as shaping a dozen
    // samples, so it is worked out again only when Drive has changed.
    const float blockDrive = driveAmount.load (std::memory_order_relaxed);
    std::uint32_t blockDriveBits;
    std::memcpy (&blockDriveBits, &blockDrive, sizeof (blockDriveBits));

    if (!compensationKnown || blockDriveBits != compensatedDriveBits)
    {
        compensationGain = torva::levelCompensation (blockDrive);
        compensatedDriveBits = blockDriveBits;
        compensationKnown = true;
    }

    const float gain = compensationGain;

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    const int inputs = std::min (getTotalNumInputChannels(), bufferChannels);

    for (int channel = 0; channel < inputs; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        torva::shape (samples, numSamples, driveAmount, gain);

#if !(JUCE_USE_SSE_INTRINSICS || JUCE_USE_ARM_NEON || (JUCE_64BIT && JUCE_ARM))
        // Tiny Drive values make the hump subnormal on silence. Where the CPU has no
        // flush-to-zero mode for ScopedNoDenormals to set, this integer step makes sure.
        torva::flushSubnormals (samples, numSamples);
#endif
    }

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
    return 0.0;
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

    SettingsEnvelope::write (settings, destData);
}

void TorvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a well-formed settings envelope leaves Drive as it is.
    const auto settings = SettingsEnvelope::read (data, sizeInBytes);

    if (settings == nullptr || !settings->hasTagName (settingsTag))
        return;

    const auto name = drive->getName (1024);
    float restored = 0.0f;

    if (!settings->hasAttribute (name)
        || !SettingsEnvelope::parseFiniteValue (settings->getStringAttribute (name), restored))
        return;

    // A preset travels between users and sites, and a damaged one with a huge Drive would
    // send a full-scale blast or NaN down the bus. Torva never writes a value outside 0 to 1,
    // so a restored one is clamped there. -0 is within range and stays -0, which saves back
    // to the same bytes.
    restored = std::clamp (restored, 0.0f, 1.0f);

    // Through the parameter, so that hosts and an open editor see the recalled value.
    drive->setValueNotifyingHost (restored);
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvaAudioProcessor();
}
