/*
 * Wraps Torva's JUCE editor for the CLAP editor extension: it embeds the editor in the host's
 * window, reports its size scaled by the host's factor, and asks the host to resize when that size
 * changes. On Linux and BSD the plug-in has no event loop of its own, so JUCE's messages are
 * dispatched from the host's timer and from the host watching JUCE's file descriptors. The
 * constructor registers with the host and the destructor unregisters exactly what was registered;
 * fdCallbacksChanged keeps the host's set of descriptors matched to JUCE's.
 */
#include "Formats/CLAP/TorvaClapEditor.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** How often the host's timer runs JUCE's loop: often enough for the knob to follow the
    mouse where the host watches no file descriptors, and a rate every host allows.
*/
constexpr std::uint32_t timerPeriodMs = 16;
} // namespace

// Other platforms run JUCE's loop without the host's help.
bool TorvaClapEditor::canRunIn (const torva::clap::HostTimerSupport* hostTimers,
                                const torva::clap::HostPosixFdSupport* hostFds)
{
#if JUCE_LINUX || JUCE_BSD
    // Without either, JUCE's loop would never run.
    const bool hasTimers = hostTimers != nullptr && hostTimers->registerTimer != nullptr
                           && hostTimers->unregisterTimer != nullptr;
    const bool hasFds =
        hostFds != nullptr && hostFds->registerFd != nullptr && hostFds->unregisterFd != nullptr;
    return hasTimers || hasFds;
#else
    juce::ignoreUnused (hostTimers, hostFds);
    return true;
#endif
}

const char* TorvaClapEditor::windowApi() noexcept
{
#if JUCE_WINDOWS
    return torva::clap::windowApi::win32;
#else
    return torva::clap::windowApi::x11;
#endif
}

// Host tables are kept only when the functions used later exist, so the methods check just for
// null rather than each pointer.
TorvaClapEditor::TorvaClapEditor (TorvaAudioProcessor& processor,
                                  const torva::clap::Host& clapHost,
                                  const torva::clap::HostGui* clapHostGui,
                                  const torva::clap::HostTimerSupport* hostTimers,
                                  const torva::clap::HostPosixFdSupport* hostFds)
    : host (clapHost)
    , hostGui (clapHostGui != nullptr && clapHostGui->requestResize != nullptr ? clapHostGui : nullptr)
    , timers (hostTimers != nullptr && hostTimers->registerTimer != nullptr
                      && hostTimers->unregisterTimer != nullptr
                  ? hostTimers
                  : nullptr)
    , fds (hostFds != nullptr && hostFds->registerFd != nullptr && hostFds->unregisterFd != nullptr ? hostFds
                                                                                                    : nullptr)
{
    // The listener lets a resize chosen inside the editor reach the host.
    editor.reset (processor.createEditorIfNeeded());
    editor->addComponentListener (this);

#if JUCE_LINUX || JUCE_BSD
    // A refused timer leaves timerId invalid, so the destructor skips it and isDrivenByHost does
    // not count it.
    if (timers != nullptr && !timers->registerTimer (&host, timerPeriodMs, &timerId))
        timerId = torva::clap::invalidId;

    if (fds != nullptr)
    {
        // Listens for JUCE adding or removing descriptors, then syncs once for those already open.
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        fdCallbacksChanged();
    }
#endif
}

TorvaClapEditor::~TorvaClapEditor()
{
#if JUCE_LINUX || JUCE_BSD
    if (timerId != torva::clap::invalidId)
        timers->unregisterTimer (&host, timerId);

    if (fds != nullptr)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        for (const int fd : registeredFds)
            fds->unregisterFd (&host, fd);
    }
#endif

    editor->removeComponentListener (this);
    // The native window leaves the host's parent before the component is destroyed.
    editor->removeFromDesktop();
    editor.reset();
}

bool TorvaClapEditor::isDrivenByHost() const noexcept
{
#if JUCE_LINUX || JUCE_BSD
    // True while at least one timer or descriptor is live to run the loop.
    return timerId != torva::clap::invalidId || !registeredFds.empty();
#else
    return true;
#endif
}

// Example: a 600 by 400 editor at scale 1.5 gives 900 by 600, each side rounded to the nearest
// pixel.
juce::Rectangle<int> TorvaClapEditor::getExtent() const
{
    // The editor's own size, times the host's scale, which is the editor's transform.
    const auto area = editor->getLocalBounds().toFloat().transformedBy (editor->getTransform());
    return { static_cast<int> (std::lround (area.getWidth())),
             static_cast<int> (std::lround (area.getHeight())) };
}

bool TorvaClapEditor::setScale (double scale)
{
    // Rejects NaN, infinity, zero and negative scales without touching the editor.
    if (!std::isfinite (scale) || scale <= 0.0)
        return false;

    editor->setScaleFactor (static_cast<float> (scale));
    askHostForSizeIfChanged();
    return true;
}

void TorvaClapEditor::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    const auto extent = getExtent();
    width = static_cast<std::uint32_t> (extent.getWidth());
    height = static_cast<std::uint32_t> (extent.getHeight());
}

bool TorvaClapEditor::isCurrentSize (std::uint32_t width, std::uint32_t height) const
{
    std::uint32_t currentWidth = 0, currentHeight = 0;
    getSize (currentWidth, currentHeight);
    return width == currentWidth && height == currentHeight;
}

bool TorvaClapEditor::setParent (const torva::clap::Window& window)
{
    // Only the one windowing API this platform builds for is accepted.
    if (window.api == nullptr || std::strcmp (window.api, windowApi()) != 0)
        return false;

#if JUCE_WINDOWS
    void* parent = window.win32;
#else
    // An X11 window is an integer ID; it is widened into a pointer for addToDesktop, and ID 0
    // becomes null and is refused.
    void* parent = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window.x11));
#endif

    if (parent == nullptr)
        return false;

    editor->addToDesktop (0, parent);
    embedded = true;
    // Records the size the host sees at embedding, so only a later real change sends a request.
    sizeKnownToHost = getExtent();
    return true;
}

bool TorvaClapEditor::show()
{
    editor->setVisible (true);
    return true;
}

bool TorvaClapEditor::hide()
{
    editor->setVisible (false);
    return true;
}

void TorvaClapEditor::onTimer (torva::clap::Id id)
{
    // Timers of other owners are ignored.
    if (id == timerId)
        messageLoop->dispatchPendingMessages();
}

void TorvaClapEditor::onFd (int fd)
{
    if (std::find (registeredFds.begin(), registeredFds.end(), fd) != registeredFds.end())
        messageLoop->dispatchPendingMessages();
}

void TorvaClapEditor::askHostForSizeIfChanged()
{
    const auto extent = getExtent();

    // No request before embedding or when the size is unchanged. sizeKnownToHost is updated even
    // without hostGui, so the same size is not tried again.
    if (!embedded || extent == sizeKnownToHost)
        return;

    sizeKnownToHost = extent;

    if (hostGui != nullptr)
        hostGui->requestResize (&host,
                                static_cast<std::uint32_t> (extent.getWidth()),
                                static_cast<std::uint32_t> (extent.getHeight()));
}

void TorvaClapEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The user picked another size from the panel's menu.
    if (wasResized)
        askHostForSizeIfChanged();
}

#if JUCE_LINUX || JUCE_BSD
void TorvaClapEditor::fdCallbacksChanged()
{
    auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
    // Sorted so each old descriptor can be found by binary search.
    std::sort (current.begin(), current.end());

    // The host stops watching descriptors JUCE has closed.
    for (const int fd : registeredFds)
        if (!std::binary_search (current.begin(), current.end(), fd))
            fds->unregisterFd (&host, fd);

    std::vector<int> nowRegistered;

    // Descriptors already registered are kept without asking again; new ones are watched for
    // reading and errors. One the host refuses is left out, so it is never unregistered and is
    // retried on the next change.
    for (const int fd : current)
        if (std::find (registeredFds.begin(), registeredFds.end(), fd) != registeredFds.end()
            || fds->registerFd (&host, fd, torva::clap::fdFlag::read | torva::clap::fdFlag::error))
            nowRegistered.push_back (fd);

    registeredFds = std::move (nowRegistered);
}
#endif
