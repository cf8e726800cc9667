#pragma once

#include "Formats/CLAP/ClapAbi.h"
#include "Formats/HostBlockRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class TorvaAudioProcessor;
class TorvaClapEditor;

/** One instance of Torva's CLAP plug-in: the host's buffers go straight into the
    TorvaAudioProcessor that every format shares, so state, Drive, oversampling and bypass
    follow one code path everywhere.

    Its parameters are the settings of the table that have one (torva::settings). Parameter
    events take effect at their sample (HostBlockRunner): a block with a Drive event at
    sample k gives what two blocks split at k give. While the bypass parameter is on, the
    block goes to processBlockBypassed.

    What the editor changes (Drive, with its gestures) reaches the host as output events of
    the next process() or flush(), through a lock-free queue; what the host must hear on its
    main thread (latency, a changed state) goes through its main-thread callback.

    process() and flush() allocate nothing, take no lock and wait for nothing.
*/
class TorvaClapPlugin final : private juce::AudioProcessorListener
{
public:
    TorvaClapPlugin (const torva::clap::PluginDescriptor& descriptor,
                     int numChannels,
                     const torva::clap::Host& host);
    ~TorvaClapPlugin() override;

    /** The record the host calls through; its pluginData points back here. */
    const torva::clap::Plugin* getClapPlugin() const noexcept { return &plugin; }

private:
    // The plug-in record's calls and the extensions', in the host's order.
    bool init();
    bool activate (double sampleRate, std::uint32_t maxFramesCount);
    void deactivate();
    void reset() noexcept;
    torva::clap::ProcessStatus process (const torva::clap::Process& block) noexcept;
    const void* getExtension (const char* id) const noexcept;
    void onMainThread();

    bool getAudioPort (std::uint32_t index, bool isInput, torva::clap::AudioPortInfo& info) const noexcept;

    bool getParamInfo (std::uint32_t index, torva::clap::ParamInfo& info) const noexcept;
    bool getParamValue (torva::clap::Id id, double& value) const noexcept;
    bool paramValueToText (torva::clap::Id id, double value, char* text, std::uint32_t capacity) const;
    bool paramTextToValue (torva::clap::Id id, const char* text, double& value) const;
    void flush (const torva::clap::InputEvents* in, const torva::clap::OutputEvents* out) noexcept;

    bool saveState (const torva::clap::OutputStream& stream);
    bool loadState (const torva::clap::InputStream& stream);

    std::uint32_t getLatency() const noexcept;
    std::uint32_t getTail() const noexcept;
    bool setRenderMode (torva::clap::RenderMode mode);

    bool isGuiApiSupported (const char* api, bool isFloating) const noexcept;
    bool createGui (const char* api, bool isFloating);
    void destroyGui();

    // The C entry points that forward to the calls above.
    struct Calls;

    /** The plug-in that a host's call is for. */
    static TorvaClapPlugin& of (const torva::clap::Plugin* clapPlugin) noexcept;

    /** Applies one input event: a value for one of the parameters; anything else is ignored. */
    void applyEvent (const torva::clap::EventHeader& event) noexcept;

    /** The host's input events as the block runner takes them. */
    struct HostEvents
    {
        TorvaClapPlugin& plugin;
        const torva::clap::InputEvents* events;

        std::uint32_t size() const noexcept;
        std::uint32_t timeOf (std::uint32_t index) const noexcept;
        void apply (std::uint32_t index) const noexcept;
    };

    /** Hands the editor's changes to the host, oldest first, as far as the host takes them. */
    void sendEditorChanges (const torva::clap::OutputEvents* out) noexcept;

    /** Asks the host for a process() or flush() call that collects the editor's changes. */
    void requestFlush() const;

    // juce::AudioProcessorListener: what the processor tells a host.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    /** A change made in the editor, on its way to the host. */
    struct EditorChange
    {
        std::uint16_t eventType;
        torva::clap::Id paramId;
        double value;
    };

    /** Queues a change of the processor's parameter at this index, if it is a CLAP parameter. */
    void queueEditorChange (std::uint16_t eventType, int parameterIndex, double value);

    const torva::clap::Host& host;
    const int numChannels;
    torva::clap::Plugin plugin;

    std::unique_ptr<TorvaAudioProcessor> processor;

    // The host's extensions, looked up in init(); null where the host has none.
    const torva::clap::HostParams* hostParams = nullptr;
    const torva::clap::HostState* hostState = nullptr;
    const torva::clap::HostLatency* hostLatency = nullptr;
    const torva::clap::HostGui* hostGui = nullptr;
    const torva::clap::HostTimerSupport* hostTimers = nullptr;
    const torva::clap::HostPosixFdSupport* hostFds = nullptr;

    HostBlockRunner runner;

    bool active = false;

    /** The latency the host last heard of when it activated the plug-in. */
    int activatedLatency = 0;

    /** Set while a state loads: the Drive it restores is the host's to rescan, not a change
        by the user. Main thread.
    */
    bool loadingState = false;

    /** Set by the processor from any thread, handled on the host's main thread. */
    std::atomic<bool> latencyChanged{ false }, stateChanged{ false };

    /** Written by the main thread (the editor), read by process() or flush(). */
    static constexpr int editorQueueSize = 256;
    juce::AbstractFifo editorChanges{ editorQueueSize };
    std::array<EditorChange, editorQueueSize> editorChangeSlots{};

    std::unique_ptr<TorvaClapEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaClapPlugin)
};
