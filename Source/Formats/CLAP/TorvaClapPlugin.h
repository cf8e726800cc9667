#pragma once

#include "Formats/CLAP/ClapAbi.h"
#include "Formats/CLAP/ClapParameters.h"
#include "Formats/HostBlockRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

class TorvaAudioProcessor;
class TorvaClapEditor;

/** One instance of Torva's CLAP plug-in: the host's buffers go straight into the
    TorvaAudioProcessor that every format shares, so state, Drive, oversampling and bypass
    follow one code path everywhere.

    Its parameters are the settings of the table that have one (ClapParameters). Parameter
    events take effect at their sample (HostBlockRunner): a block with a Drive event at
    sample k gives what two blocks split at k give. While the bypass parameter is on, the
    block goes to processBlockBypassed.

    What the editor changes (Drive, with its gestures) reaches the host as output events of
    the next process() or flush(); what the host must hear on its main thread (latency, a
    changed state) goes through its main-thread callback. The host's C calls come in through
    ClapCalls.cpp, the state through ClapStreams.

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

    void flush (const torva::clap::InputEvents* in, const torva::clap::OutputEvents* out) noexcept;

    bool saveState (const torva::clap::OutputStream& stream);
    bool loadState (const torva::clap::InputStream& stream);

    std::uint32_t getLatency() const noexcept;
    std::uint32_t getTail() const noexcept;
    bool setRenderMode (torva::clap::RenderMode mode);

    bool isGuiApiSupported (const char* api, bool isFloating) const noexcept;
    bool createGui (const char* api, bool isFloating);
    void destroyGui();

    // The C entry points that forward to the calls above (ClapCalls.cpp).
    struct Calls;

    /** The record whose calls reach this plug-in. */
    static torva::clap::Plugin recordFor (const torva::clap::PluginDescriptor& descriptor,
                                          TorvaClapPlugin& self) noexcept;

    /** The plug-in that a host's call is for. */
    static TorvaClapPlugin& of (const torva::clap::Plugin* clapPlugin) noexcept;

    /** Asks the host for a process() or flush() call that collects the editor's changes. */
    void requestFlush() const;

    // juce::AudioProcessorListener: what the processor tells a host.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    const torva::clap::Host& host;
    const int numChannels;
    torva::clap::Plugin plugin;

    std::unique_ptr<TorvaAudioProcessor> processor;
    ClapParameters parameters;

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

    std::unique_ptr<TorvaClapEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaClapPlugin)
};
