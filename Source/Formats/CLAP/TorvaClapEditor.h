#pragma once

#include "Formats/CLAP/ClapAbi.h"
#include "Formats/HostDrivenMessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <cstdint>
#include <memory>
#include <vector>

class TorvaAudioProcessor;

/** Torva's editor (TorvaAudioProcessorEditor, the panel with its menu) embedded in a CLAP
    host's window.

    On Linux the host's main thread is JUCE's message thread, and JUCE's loop runs when the
    host says so: on a timer of the host's (timer support) and whenever one of the file
    descriptors JUCE waits on is ready (the X server's connection and JUCE's own message
    queue, registered with the host's posix-fd support as JUCE opens and closes them).
    Either is enough. On Windows the host's own message loop serves JUCE's windows.

    The size is the editor's, which the user picks from the panel's menu (kept per user)
    times the host's scale: a change the user makes is asked of the host as a resize.
*/
class TorvaClapEditor final : private juce::ComponentListener
#if JUCE_LINUX || JUCE_BSD
    ,
                              private juce::LinuxEventLoopInternal::Listener
#endif
{
public:
    /** True when the host offers what the editor needs on this system. */
    static bool canRunIn (const torva::clap::HostTimerSupport* timers,
                          const torva::clap::HostPosixFdSupport* fds);

    /** The window system this build embeds in ("x11" or "win32"). */
    static const char* windowApi() noexcept;

    TorvaClapEditor (TorvaAudioProcessor& processor,
                     const torva::clap::Host& host,
                     const torva::clap::HostGui* hostGui,
                     const torva::clap::HostTimerSupport* timers,
                     const torva::clap::HostPosixFdSupport* fds);
    ~TorvaClapEditor() override;

    /** False when the host's timer and file descriptor support both refused: nothing would
        run JUCE's loop.
    */
    bool isDrivenByHost() const noexcept;

    bool setScale (double scale);
    void getSize (std::uint32_t& width, std::uint32_t& height) const;

    /** True when the size is the editor's own: the user sizes it from its menu. */
    bool isCurrentSize (std::uint32_t width, std::uint32_t height) const;

    bool setParent (const torva::clap::Window& window);
    bool show();
    bool hide();

    /** The host's timer or file descriptor: runs what waits in JUCE's loop. */
    void onTimer (torva::clap::Id timerId);
    void onFd (int fd);

private:
    juce::Rectangle<int> getExtent() const;
    void askHostForSizeIfChanged();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

#if JUCE_LINUX || JUCE_BSD
    /** Registers with the host the file descriptors JUCE waits on now, and unregisters
        those it no longer does.
    */
    void fdCallbacksChanged() override;
#endif

    /** First in, last out: JUCE stays initialised until the editor has gone. */
    juce::SharedResourcePointer<HostDrivenMessageLoop> messageLoop;

    const torva::clap::Host& host;
    const torva::clap::HostGui* const hostGui;
    const torva::clap::HostTimerSupport* const timers;
    const torva::clap::HostPosixFdSupport* const fds;

    torva::clap::Id timerId = torva::clap::invalidId;
    std::vector<int> registeredFds;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool embedded = false;
    juce::Rectangle<int> sizeKnownToHost;

    JUCE_DECLARE_NON_COPYABLE (TorvaClapEditor)
};
