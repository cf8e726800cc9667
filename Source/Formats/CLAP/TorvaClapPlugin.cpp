#include "Formats/CLAP/TorvaClapPlugin.h"

#include "Formats/CLAP/ClapIds.h"
#include "Formats/CLAP/TorvaClapEditor.h"
#include "PluginProcessor.h"
#include "Settings/SettingScale.h"
#include "Settings/SettingText.h"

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

/** The settings that are CLAP parameters, in the order hosts list them. */
constexpr auto parameters = []
{
    std::array<const torva::settings::Setting*, std::size (torva::settings::all)> list{};
    std::size_t count = 0;

    for (const auto* setting : torva::settings::all)
        if (setting->clap.exists)
            list[count++] = setting;

    return std::pair (list, count);
}();

const torva::settings::Setting* parameterWithId (clap::Id id) noexcept
{
    for (std::size_t i = 0; i < parameters.second; ++i)
        if (parameters.first[i]->clap.id == id)
            return parameters.first[i];

    return nullptr;
}

/** A stepped parameter's choice for a value: the last one at or below it, as a host's value
    between steps is truncated; the default for anything below the first or not a number.
*/
const torva::settings::Choice& choiceForValue (const torva::settings::Setting& setting, double value) noexcept
{
    const auto* result = &setting.choices.byDefault();

    for (const auto& choice : setting.choices)
        if (value >= choice.value)
            result = &choice;

    return *result;
}

/** Copies text into a fixed buffer of the host's, cut short if need be, always terminated. */
bool copyText (const char* text, char* destination, std::size_t capacity) noexcept
{
    if (destination == nullptr || capacity == 0)
        return false;

    const auto length = std::min (std::strlen (text), capacity - 1);
    std::memcpy (destination, text, length);
    destination[length] = '\0';
    return true;
}

template <typename Extension>
const Extension* hostExtension (const clap::Host& host, const char* id)
{
    return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id))
                                        : nullptr;
}
} // namespace

// The C entry points: each finds its plug-in and forwards, as the host's thread calls.
struct TorvaClapPlugin::Calls
{
    // clap::Plugin

    static bool init (const clap::Plugin* p) { return of (p).init(); }
    static void destroy (const clap::Plugin* p) { delete &of (p); }

    static bool activate (const clap::Plugin* p, double sampleRate, std::uint32_t, std::uint32_t maxFrames)
    {
        return of (p).activate (sampleRate, maxFrames);
    }

    static void deactivate (const clap::Plugin* p) { of (p).deactivate(); }
    static bool startProcessing (const clap::Plugin*) { return true; }
    static void stopProcessing (const clap::Plugin*) {}
    static void reset (const clap::Plugin* p) { of (p).reset(); }

    static clap::ProcessStatus process (const clap::Plugin* p, const clap::Process* block)
    {
        return block != nullptr ? of (p).process (*block) : clap::processStatus::error;
    }

    static const void* getExtension (const clap::Plugin* p, const char* id)
    {
        return id != nullptr ? of (p).getExtension (id) : nullptr;
    }

    static void onMainThread (const clap::Plugin* p) { of (p).onMainThread(); }

    // clap::PluginAudioPorts

    static std::uint32_t audioPortCount (const clap::Plugin*, bool) { return 1; }

    static bool
    getAudioPort (const clap::Plugin* p, std::uint32_t index, bool isInput, clap::AudioPortInfo* info)
    {
        return info != nullptr && of (p).getAudioPort (index, isInput, *info);
    }

    // clap::PluginParams

    static std::uint32_t paramCount (const clap::Plugin*)
    {
        return static_cast<std::uint32_t> (parameters.second);
    }

    static bool getParamInfo (const clap::Plugin* p, std::uint32_t index, clap::ParamInfo* info)
    {
        return info != nullptr && of (p).getParamInfo (index, *info);
    }

    static bool getParamValue (const clap::Plugin* p, clap::Id id, double* value)
    {
        return value != nullptr && of (p).getParamValue (id, *value);
    }

    static bool
    valueToText (const clap::Plugin* p, clap::Id id, double value, char* text, std::uint32_t capacity)
    {
        return of (p).paramValueToText (id, value, text, capacity);
    }

    static bool textToValue (const clap::Plugin* p, clap::Id id, const char* text, double* value)
    {
        return text != nullptr && value != nullptr && of (p).paramTextToValue (id, text, *value);
    }

    static void flush (const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out)
    {
        of (p).flush (in, out);
    }

    // clap::PluginState

    static bool saveState (const clap::Plugin* p, const clap::OutputStream* stream)
    {
        return stream != nullptr && stream->write != nullptr && of (p).saveState (*stream);
    }

    static bool loadState (const clap::Plugin* p, const clap::InputStream* stream)
    {
        return stream != nullptr && stream->read != nullptr && of (p).loadState (*stream);
    }

    // Latency, tail, render

    static std::uint32_t getLatency (const clap::Plugin* p) { return of (p).getLatency(); }
    static std::uint32_t getTail (const clap::Plugin* p) { return of (p).getTail(); }
    static bool hasHardRealtimeRequirement (const clap::Plugin*) { return false; }
    static bool setRenderMode (const clap::Plugin* p, clap::RenderMode mode)
    {
        return of (p).setRenderMode (mode);
    }

    // clap::PluginGui

    static bool isGuiApiSupported (const clap::Plugin* p, const char* api, bool isFloating)
    {
        return of (p).isGuiApiSupported (api, isFloating);
    }

    static bool getPreferredGuiApi (const clap::Plugin*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = TorvaClapEditor::windowApi();
        *isFloating = false;
        return true;
    }

    static bool createGui (const clap::Plugin* p, const char* api, bool isFloating)
    {
        return of (p).createGui (api, isFloating);
    }

    static void destroyGui (const clap::Plugin* p) { of (p).destroyGui(); }

    static bool setGuiScale (const clap::Plugin* p, double scale)
    {
        auto& self = of (p);
        return self.editor != nullptr && self.editor->setScale (scale);
    }

    static bool getGuiSize (const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto& self = of (p);

        if (self.editor == nullptr || width == nullptr || height == nullptr)
            return false;

        self.editor->getSize (*width, *height);
        return true;
    }

    // The editor's size is the user's pick from its menu: hosts cannot drag it.
    static bool canResizeGui (const clap::Plugin*) { return false; }

    static bool getGuiResizeHints (const clap::Plugin*, clap::GuiResizeHints* hints)
    {
        if (hints == nullptr)
            return false;

        *hints = { false, false, true, 1, 1 };
        return true;
    }

    static bool adjustGuiSize (const clap::Plugin*, std::uint32_t*, std::uint32_t*) { return false; }

    static bool setGuiSize (const clap::Plugin* p, std::uint32_t width, std::uint32_t height)
    {
        auto& self = of (p);
        return self.editor != nullptr && self.editor->isCurrentSize (width, height);
    }

    static bool setGuiParent (const clap::Plugin* p, const clap::Window* window)
    {
        auto& self = of (p);
        return self.editor != nullptr && window != nullptr && self.editor->setParent (*window);
    }

    // Floating windows are not offered.
    static bool setGuiTransient (const clap::Plugin*, const clap::Window*) { return false; }
    static void suggestGuiTitle (const clap::Plugin*, const char*) {}

    static bool showGui (const clap::Plugin* p)
    {
        auto& self = of (p);
        return self.editor != nullptr && self.editor->show();
    }

    static bool hideGui (const clap::Plugin* p)
    {
        auto& self = of (p);
        return self.editor != nullptr && self.editor->hide();
    }

    // The host's main loop, for the editor

    static void onTimer (const clap::Plugin* p, clap::Id timerId)
    {
        if (auto& self = of (p); self.editor != nullptr)
            self.editor->onTimer (timerId);
    }

    static void onFd (const clap::Plugin* p, int fd, std::uint32_t)
    {
        if (auto& self = of (p); self.editor != nullptr)
            self.editor->onFd (fd);
    }
};

TorvaClapPlugin& TorvaClapPlugin::of (const clap::Plugin* clapPlugin) noexcept
{
    return *static_cast<TorvaClapPlugin*> (clapPlugin->pluginData);
}

TorvaClapPlugin::TorvaClapPlugin (const clap::PluginDescriptor& descriptor,
                                  int channels,
                                  const clap::Host& clapHost)
    : host (clapHost)
    , numChannels (channels)
    , plugin{ &descriptor,
              this,
              Calls::init,
              Calls::destroy,
              Calls::activate,
              Calls::deactivate,
              Calls::startProcessing,
              Calls::stopProcessing,
              Calls::reset,
              Calls::process,
              Calls::getExtension,
              Calls::onMainThread } // JUCE has no wrapper type for CLAP.
    , processor (HostBlockRunner::createProcessor (channels, juce::AudioProcessor::wrapperType_Undefined))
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

const void* TorvaClapPlugin::getExtension (const char* id) const noexcept
{
    static const clap::PluginAudioPorts audioPorts{ Calls::audioPortCount, Calls::getAudioPort };
    static const clap::PluginParams params{ Calls::paramCount,  Calls::getParamInfo, Calls::getParamValue,
                                            Calls::valueToText, Calls::textToValue,  Calls::flush };
    static const clap::PluginState state{ Calls::saveState, Calls::loadState };
    static const clap::PluginLatency latency{ Calls::getLatency };
    static const clap::PluginTail tail{ Calls::getTail };
    static const clap::PluginRender render{ Calls::hasHardRealtimeRequirement, Calls::setRenderMode };
    static const clap::PluginGui gui{ Calls::isGuiApiSupported,
                                      Calls::getPreferredGuiApi,
                                      Calls::createGui,
                                      Calls::destroyGui,
                                      Calls::setGuiScale,
                                      Calls::getGuiSize,
                                      Calls::canResizeGui,
                                      Calls::getGuiResizeHints,
                                      Calls::adjustGuiSize,
                                      Calls::setGuiSize,
                                      Calls::setGuiParent,
                                      Calls::setGuiTransient,
                                      Calls::suggestGuiTitle,
                                      Calls::showGui,
                                      Calls::hideGui };
    static const clap::PluginTimerSupport timerSupport{ Calls::onTimer };
    static const clap::PluginPosixFdSupport fdSupport{ Calls::onFd };

    const struct
    {
        const char* id;
        const void* extension;
    } extensions[] = {
        { clap::extension::audioPorts, &audioPorts },
        { clap::extension::params, &params },
        { clap::extension::state, &state },
        { clap::extension::latency, &latency },
        { clap::extension::tail, &tail },
        { clap::extension::render, &render },
        { clap::extension::gui, &gui },
#if JUCE_LINUX || JUCE_BSD
        { clap::extension::timerSupport, &timerSupport },
        { clap::extension::posixFdSupport, &fdSupport },
#endif
    };

    juce::ignoreUnused (timerSupport, fdSupport);

    for (const auto& extension : extensions)
        if (std::strcmp (id, extension.id) == 0)
            return extension.extension;

    return nullptr;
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
    copyText (isInput ? "Input" : "Output", info.name, sizeof (info.name));
    info.flags = clap::audioPortFlag::isMain;
    info.channelCount = static_cast<std::uint32_t> (numChannels);
    info.portType = numChannels == 1 ? clap::portTypeMono : clap::portTypeStereo;
    info.inPlacePair = 0; // the other side's port, which has ID 0 as well
    return true;
}

// ---------------------------------------------------------------------------
// Parameters

bool TorvaClapPlugin::getParamInfo (std::uint32_t index, clap::ParamInfo& info) const noexcept
{
    if (index >= parameters.second)
        return false;

    const auto& setting = *parameters.first[index];
    info = {};
    info.cookie = nullptr;
    info.id = setting.clap.id;
    copyText (setting.name, info.name, sizeof (info.name));

    if (setting.hasChoices())
    {
        const auto& choices = setting.choices;
        info.flags = clap::paramFlag::isStepped | clap::paramFlag::isAutomatable;
        info.minValue = choices.byDefault().value;
        info.maxValue = choices[choices.count - 1].value;
        info.defaultValue = choices.byDefault().value;
    }
    else
    {
        info.flags = clap::paramFlag::isAutomatable;

        if (setting.clap.isModulatable)
            info.flags |= clap::paramFlag::isModulatable;

        info.minValue = static_cast<double> (setting.range.minimum);
        info.maxValue = static_cast<double> (setting.range.maximum);
        info.defaultValue = static_cast<double> (setting.range.defaultValue);
    }

    if (setting.clap.isBypass)
        info.flags |= clap::paramFlag::isBypass;

    return true;
}

bool TorvaClapPlugin::getParamValue (clap::Id id, double& value) const noexcept
{
    const auto* setting = parameterWithId (id);

    if (setting == nullptr)
        return false;

    const auto values = processor->getSettings();
    value = setting->hasChoices() ? static_cast<double> (values.valueOf (*setting))
                                  : static_cast<double> (values.number (*setting));
    return true;
}

bool TorvaClapPlugin::paramValueToText (clap::Id id, double value, char* text, std::uint32_t capacity) const
{
    const auto* setting = parameterWithId (id);

    if (setting == nullptr)
        return false;

    if (!setting->hasChoices())
        return copyText (torva::settings::textOf (*setting, static_cast<float> (value)).c_str(),
                         text,
                         capacity);

    return copyText (choiceForValue (*setting, value).label.c_str(), text, capacity);
}

bool TorvaClapPlugin::paramTextToValue (clap::Id id, const char* text, double& value) const
{
    const auto* setting = parameterWithId (id);
    const auto typed = juce::String::fromUTF8 (text).trim();

    if (setting == nullptr)
        return false;

    if (!setting->hasChoices())
    {
        const auto typedValue = torva::settings::valueOfText (*setting, text);

        if (typedValue.has_value())
            value = static_cast<double> (*typedValue);

        return typedValue.has_value();
    }

    // A choice's label, in any case, or its value as a whole number.
    for (const auto& choice : setting->choices)
        if (typed.equalsIgnoreCase (choice.label.c_str()) || typed == juce::String (choice.value))
        {
            value = choice.value;
            return true;
        }

    return false;
}

void TorvaClapPlugin::applyEvent (const clap::EventHeader& event) noexcept
{
    if (event.spaceId != clap::coreEventSpace)
        return;

    // Copied out: the host's list need not align the event for a double.
    if (event.type == clap::eventType::paramValue && event.size >= sizeof (clap::ParamValueEvent))
    {
        clap::ParamValueEvent change;
        std::memcpy (&change, &event, sizeof (change));
        const auto* setting = parameterWithId (change.paramId);

        if (setting == nullptr)
            return;

        if (setting->hasChoices())
            processor->setChoice (*setting, choiceForValue (*setting, change.value).value);
        else
            processor->setNumber (*setting, static_cast<float> (change.value));
    }
    else if (event.type == clap::eventType::paramMod && event.size >= sizeof (clap::ParamModEvent))
    {
        clap::ParamModEvent modulation;
        std::memcpy (&modulation, &event, sizeof (modulation));
        const auto* setting = parameterWithId (modulation.paramId);

        // Only the whole plug-in's modulation: no parameter is modulated per note.
        if (setting != nullptr && setting->clap.isModulatable && modulation.noteId == -1)
            processor->setModulation (*setting, static_cast<float> (modulation.amount));
    }
}

std::uint32_t TorvaClapPlugin::HostEvents::size() const noexcept
{
    return events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0;
}

std::uint32_t TorvaClapPlugin::HostEvents::timeOf (std::uint32_t index) const noexcept
{
    const auto* event = events->get (events, index);
    return event != nullptr ? event->time : 0;
}

void TorvaClapPlugin::HostEvents::apply (std::uint32_t index) const noexcept
{
    if (const auto* event = events->get (events, index))
        plugin.applyEvent (*event);
}

void TorvaClapPlugin::flush (const clap::InputEvents* in, const clap::OutputEvents* out) noexcept
{
    // The events of a block without audio.
    runner.run (nullptr, nullptr, 0, HostEvents{ *this, in });
    sendEditorChanges (out);
}

// ---------------------------------------------------------------------------
// Processing

clap::ProcessStatus TorvaClapPlugin::process (const clap::Process& block) noexcept
{
    sendEditorChanges (block.outEvents);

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
                HostEvents{ *this, block.inEvents });

    if (!playable)
        return clap::processStatus::error;

    // Silence in is a small constant out, and the filters ring: never asleep.
    return clap::processStatus::continueProcessing;
}

void TorvaClapPlugin::sendEditorChanges (const clap::OutputEvents* out) noexcept
{
    if (out == nullptr || out->tryPush == nullptr)
        return;

    for (;;)
    {
        int start = 0, size = 0, unused = 0;
        editorChanges.prepareToRead (1, start, size, unused, unused);

        if (size == 0)
            return;

        const auto& change = editorChangeSlots[static_cast<size_t> (start)];
        bool taken = false;

        if (change.eventType == clap::eventType::paramValue)
        {
            clap::ParamValueEvent event{};
            event.header = { sizeof (event), 0, clap::coreEventSpace, change.eventType, 0 };
            event.paramId = change.paramId;
            event.noteId = -1;
            event.portIndex = event.channel = event.key = -1;
            event.value = change.value;
            taken = out->tryPush (out, &event.header);
        }
        else
        {
            clap::ParamGestureEvent event{};
            event.header = { sizeof (event), 0, clap::coreEventSpace, change.eventType, 0 };
            event.paramId = change.paramId;
            taken = out->tryPush (out, &event.header);
        }

        // A host whose list is full hears of the rest next time.
        if (!taken)
            return;

        editorChanges.finishedRead (1);
    }
}

void TorvaClapPlugin::queueEditorChange (std::uint16_t eventType, int parameterIndex, double value)
{
    // Only the processor's parameters that are CLAP parameters (Drive's).
    const auto* setting = TorvaAudioProcessor::settingOfParameter (parameterIndex);

    if (setting == nullptr || !setting->clap.exists)
        return;

    int start = 0, size = 0, unused = 0;
    editorChanges.prepareToWrite (1, start, size, unused, unused);

    // A host that lets the queue fill (a few seconds of dragging) has stopped collecting;
    // later changes are dropped rather than waited for.
    if (size == 0)
        return;

    // The processor's parameters hold their host value, 0 to 1; CLAP's, the row's own.
    editorChangeSlots[static_cast<size_t> (start)] = {
        eventType,
        setting->clap.id,
        static_cast<double> (
            torva::settings::valueFromNormalised (setting->range, static_cast<float> (value)))
    };
    editorChanges.finishedWrite (1);
    requestFlush();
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
    if (!loadingState)
        queueEditorChange (clap::eventType::paramValue, parameterIndex, static_cast<double> (newValue));
}

void TorvaClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    queueEditorChange (clap::eventType::paramGestureBegin, parameterIndex, 0.0);
}

void TorvaClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    queueEditorChange (clap::eventType::paramGestureEnd, parameterIndex, 0.0);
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

    const auto* bytes = static_cast<const char*> (envelope.getData());
    std::uint64_t written = 0;

    // A host may take the bytes a few at a time.
    while (written < envelope.getSize())
    {
        const auto result = stream.write (&stream, bytes + written, envelope.getSize() - written);

        if (result <= 0)
            return false;

        written += static_cast<std::uint64_t> (result);
    }

    return true;
}

bool TorvaClapPlugin::loadState (const clap::InputStream& stream)
{
    juce::MemoryBlock envelope;
    char chunk[4096];

    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));

        if (result == 0)
            break;

        if (result < 0 || static_cast<std::uint64_t> (result) > sizeof (chunk)
            || envelope.getSize() + static_cast<std::uint64_t> (result) > largestState)
            return false;

        envelope.append (chunk, static_cast<size_t> (result));
    }

    // The processor leaves itself as it is for anything but a well-formed envelope, and
    // clamps a restored Drive into 0 to 1, as in every format. A host takes true for a
    // restored state: bytes that are not one are refused.
    loadingState = true;
    const bool restored = processor->restoreState (envelope.getData(), static_cast<int> (envelope.getSize()));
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
