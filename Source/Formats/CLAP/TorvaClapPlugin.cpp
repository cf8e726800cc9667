#include "Formats/CLAP/TorvaClapPlugin.h"

#include "Formats/CLAP/ClapStreams.h"
#include "Formats/CLAP/TorvaClapEditor.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace clap = torva::clap;

namespace
{
/** A state larger than this is not one of Torva's (the default one is 50 bytes): refused
    before it is read into memory.
*/
constexpr std::uint64_t largestState = 1u << 20;

template <typename Extension>
const Extension* hostExtension (const clap::Host& host, const char* id)
{
    return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id))
                                        : nullptr;
}
} // namespace

TorvaClapPlugin::TorvaClapPlugin (const clap::PluginDescriptor& descriptor,
                                  int channels,
                                  const clap::Host& clapHost)
    : host (clapHost)
    , numChannels (channels)
    , plugin (recordFor (descriptor, *this))
    // JUCE has no wrapper type for CLAP.
    , processor (HostBlockRunner::createProcessor (channels, juce::AudioProcessor::wrapperType_Undefined))
    , parameters (*processor)
    , runner (*processor, channels)
{
    processor->addListener (this);
}

TorvaClapPlugin::~TorvaClapPlugin()
{
    // The editor goes first: it belongs to the processor, and may end a gesture on its way.
    editor.reset();
    processor->removeListener (this);
}

bool TorvaClapPlugin::init()
{
    hostParams = hostExtension<clap::HostParams> (host, clap::extension::params);
    hostState = hostExtension<clap::HostState> (host, clap::extension::state);
    hostLatency = hostExtension<clap::HostLatency> (host, clap::extension::latency);
    hostGui = hostExtension<clap::HostGui> (host, clap::extension::gui);
    hostTimers = hostExtension<clap::HostTimerSupport> (host, clap::extension::timerSupport);
    hostFds = hostExtension<clap::HostPosixFdSupport> (host, clap::extension::posixFdSupport);
    return true;
}

bool TorvaClapPlugin::activate (double sampleRate, std::uint32_t maxFramesCount)
{
    if (!(sampleRate > 0.0) || !std::isfinite (sampleRate) || maxFramesCount == 0)
        return false;

    // A host may announce blocks of up to 2^31 samples: longer ones go in pieces.
    runner.prepare (sampleRate, maxFramesCount);
    active = true;

    // The only time a plug-in may tell the host of a new latency.
    latencyChanged.store (false);
    const int latency = processor->getLatencySamples();

    if (latency != activatedLatency && hostLatency != nullptr && hostLatency->changed != nullptr)
        hostLatency->changed (&host);

    activatedLatency = latency;
    return true;
}

void TorvaClapPlugin::deactivate()
{
    active = false;
    processor->releaseResources();
}

void TorvaClapPlugin::reset() noexcept
{
    processor->reset();
}

void TorvaClapPlugin::onMainThread()
{
    if (stateChanged.exchange (false) && hostState != nullptr && hostState->markDirty != nullptr)
        hostState->markDirty (&host);

    // The latency may change only while the host activates the plug-in: an active one asks
    // to be restarted, and tells the host in activate().
    if (latencyChanged.exchange (false) && active && processor->getLatencySamples() != activatedLatency
        && host.requestRestart != nullptr)
        host.requestRestart (&host);
}

// ---------------------------------------------------------------------------
// Audio ports

bool TorvaClapPlugin::getAudioPort (std::uint32_t index,
                                    bool isInput,
                                    clap::AudioPortInfo& info) const noexcept
{
    if (index != 0)
        return false;

    info = {};
    info.id = 0;
    clap::copyText (isInput ? "Input" : "Output", info.name, sizeof (info.name));
    info.flags = clap::audioPortFlag::isMain;
    info.channelCount = static_cast<std::uint32_t> (numChannels);
    info.portType = numChannels == 1 ? clap::portTypeMono : clap::portTypeStereo;
    info.inPlacePair = 0; // the other side's port, which has ID 0 as well
    return true;
}

// ---------------------------------------------------------------------------
// Parameters

void TorvaClapPlugin::flush (const clap::InputEvents* in, const clap::OutputEvents* out) noexcept
{
    // The events of a block without audio.
    runner.run (nullptr, nullptr, 0, ClapParameters::HostEvents{ parameters, in });
    parameters.sendEditorChanges (out);
}

// ---------------------------------------------------------------------------
// Processing

clap::ProcessStatus TorvaClapPlugin::process (const clap::Process& block) noexcept
{
    parameters.sendEditorChanges (block.outEvents);

    const auto numFrames = block.framesCount;
    const auto channelCount = static_cast<std::uint32_t> (numChannels);

    // The main output, with a buffer for each of our channels; without one there is nowhere
    // to play, and the events still apply.
    const auto* output = block.audioOutputsCount >= 1 ? block.audioOutputs : nullptr;
    std::array<float*, 2> channels{};
    bool playable =
        active && output != nullptr && output->data32 != nullptr && output->channelCount >= channelCount;

    for (std::uint32_t c = 0; playable && c < channelCount; ++c)
        playable = (channels[c] = output->data32[c]) != nullptr;

    // A missing input is silence.
    const auto* input = block.audioInputsCount >= 1 ? block.audioInputs : nullptr;
    const bool hasInput = input != nullptr && input->data32 != nullptr && input->channelCount >= channelCount;

    if (playable)
    {
        // Outputs beyond ours, had the host given any, are silent.
        for (std::uint32_t c = channelCount; c < output->channelCount; ++c)
            if (output->data32[c] != nullptr)
                std::fill_n (output->data32[c], numFrames, 0.0f);
    }

    runner.run (hasInput ? input->data32 : nullptr,
                playable ? channels.data() : nullptr,
                numFrames,
                ClapParameters::HostEvents{ parameters, block.inEvents });

    if (!playable)
        return clap::processStatus::error;

    // Silence in is a small constant out, and the filters ring: never asleep.
    return clap::processStatus::continueProcessing;
}

void TorvaClapPlugin::requestFlush() const
{
    if (hostParams != nullptr && hostParams->requestFlush != nullptr)
        hostParams->requestFlush (&host);
    else if (host.requestProcess != nullptr)
        host.requestProcess (&host);
}

// ---------------------------------------------------------------------------
// What the processor tells a host: its parameters are the continuous settings.

void TorvaClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*,
                                                      int parameterIndex,
                                                      float newValue)
{
    // Host automation is set without telling anyone; what comes here is the editor's
    // (main thread) or a state being loaded, which the host rescans instead.
    if (!loadingState && parameters.queueEditorChange (clap::eventType::paramValue, parameterIndex, newValue))
        requestFlush();
}

void TorvaClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (parameters.queueEditorChange (clap::eventType::paramGestureBegin, parameterIndex, 0.0f))
        requestFlush();
}

void TorvaClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (parameters.queueEditorChange (clap::eventType::paramGestureEnd, parameterIndex, 0.0f))
        requestFlush();
}

void TorvaClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Any thread; the host hears of it on its main thread.
    if (details.latencyChanged)
        latencyChanged.store (true);

    if (details.nonParameterStateChanged)
        stateChanged.store (true);

    if ((details.latencyChanged || details.nonParameterStateChanged) && host.requestCallback != nullptr)
        host.requestCallback (&host);
}

// ---------------------------------------------------------------------------
// State: the bytes of the settings envelope, exactly as every other format stores them.

bool TorvaClapPlugin::saveState (const clap::OutputStream& stream)
{
    juce::MemoryBlock envelope;
    processor->getStateInformation (envelope);
    return clap::writeWhole (stream, envelope);
}

bool TorvaClapPlugin::loadState (const clap::InputStream& stream)
{
    const auto envelope = clap::readWhole (stream, largestState);

    if (!envelope.has_value())
        return false;

    // The processor leaves itself as it is for anything but a well-formed envelope, and
    // clamps a restored Drive into 0 to 1, as in every format. A host takes true for a
    // restored state: bytes that are not one are refused.
    loadingState = true;
    const bool restored =
        processor->restoreState (envelope->getData(), static_cast<int> (envelope->getSize()));
    loadingState = false;

    if (restored && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, clap::paramRescan::values);

    return restored;
}

// ---------------------------------------------------------------------------
// Latency, tail, render

std::uint32_t TorvaClapPlugin::getLatency() const noexcept
{
    return static_cast<std::uint32_t> (std::max (0, processor->getLatencySamples()));
}

std::uint32_t TorvaClapPlugin::getTail() const noexcept
{
    // The processor gives whole samples as seconds, rounded up a hair so that wrappers that
    // truncate get them back: that hair is not one more sample.
    const double exact = processor->getTailLengthSeconds() * processor->getSampleRate();
    const double samples = std::ceil (exact - 1.0e-6);
    constexpr double infinite = std::numeric_limits<std::int32_t>::max();
    return std::isfinite (samples) ? static_cast<std::uint32_t> (std::clamp (samples, 0.0, infinite))
                                   : static_cast<std::uint32_t> (infinite);
}

bool TorvaClapPlugin::setRenderMode (clap::RenderMode mode)
{
    if (mode != clap::renderMode::realtime && mode != clap::renderMode::offline)
        return false;

    // Offline renders play the "When rendering" factor. Its latency is reported now, and
    // an active plug-in asks the host to restart it so that the host hears of it.
    processor->setNonRealtime (mode == clap::renderMode::offline);
    processor->updateLatency();
    return true;
}

// ---------------------------------------------------------------------------
// Editor

bool TorvaClapPlugin::isGuiApiSupported (const char* api, bool isFloating) const noexcept
{
    if (api == nullptr || isFloating || std::strcmp (api, TorvaClapEditor::windowApi()) != 0)
        return false;

    // A host that could not drive the editor (on Linux: neither timers nor file descriptors)
    // hears so, and shows its own controls. A host that offers none of the extensions looked
    // for at all is only looking: plug-in scanners (Qtractor's among them) ask with a host of
    // their own and keep the answer for their sessions, whose host offers what the editor
    // needs, so it hears what such a session's host would.
    const bool onlyLooking = hostParams == nullptr && hostState == nullptr && hostLatency == nullptr
                             && hostGui == nullptr && hostTimers == nullptr && hostFds == nullptr;
    return onlyLooking || TorvaClapEditor::canRunIn (hostTimers, hostFds);
}

bool TorvaClapPlugin::createGui (const char* api, bool isFloating)
{
    if (editor != nullptr || !isGuiApiSupported (api, isFloating)
        || !TorvaClapEditor::canRunIn (hostTimers, hostFds))
        return false;

    editor = std::make_unique<TorvaClapEditor> (*processor, host, hostGui, hostTimers, hostFds);

    if (editor->isDrivenByHost())
        return true;

    editor.reset();
    return false;
}

void TorvaClapPlugin::destroyGui()
{
    editor.reset();
}
