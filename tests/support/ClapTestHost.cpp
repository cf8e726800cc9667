/*
 * A test host for the CLAP plug-in library named by TORVA_CLAP_FILE. ClapFile loads the library
 * and its plug-in factory once per process. Each ClapHost creates one plug-in from that factory,
 * answers the plug-in's host callbacks by counting or recording them, and hides any extensions the
 * test withholds. Tests activate the host, then drive audio with process or run, and parameters
 * with flush, value and text. State goes through saveState and loadState, whose streams move a
 * limited number of bytes per call. Main-thread work is delivered by runLoopOnce.
 */
#include "ClapTestHost.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <poll.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace torva::test
{
const ClapFile& ClapFile::get()
{
    // The lambda runs on the first call only. Every later call gets the same result, error
    // included, so a failed load is not retried.
    static const ClapFile file = []
    {
        ClapFile opened;
        const char* path = std::getenv ("TORVA_CLAP_FILE");

        if (path == nullptr)
        {
            opened.error = "TORVA_CLAP_FILE names no file";
            return opened;
        }

        // Never unloaded: hosts keep a plug-in library for the life of the process.
#ifdef _WIN32
        const auto library = LoadLibraryA (path);
        const auto* entry =
            library != nullptr
                ? reinterpret_cast<const clap::PluginEntry*> (GetProcAddress (library, clap::entrySymbol))
                : nullptr;
#else
        void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        const auto* entry = library != nullptr
                                ? static_cast<const clap::PluginEntry*> (dlsym (library, clap::entrySymbol))
                                : nullptr;
#endif

        // A library that failed to load also ends up here, because entry stays null.
        if (entry == nullptr)
        {
            opened.error = std::string ("no ") + clap::entrySymbol + " in " + path;
            return opened;
        }

        opened.entry = entry;

        // Short-circuiting means init runs only for a compatible version. On any failure the
        // factory stays null, which the ClapHost constructor checks.
        if (!clap::isCompatible (entry->clapVersion) || !entry->init (path))
        {
            opened.error = "the entry refused to start";
            return opened;
        }

        opened.factory = static_cast<const clap::PluginFactory*> (entry->getFactory (clap::pluginFactoryId));

        if (opened.factory == nullptr)
            opened.error = "no plug-in factory";

        return opened;
    }();

    return file;
}

// The host's side, as C entry points that find the host through host_data.
struct ClapHost::Callbacks
{
    // hostData is set to the ClapHost itself in the constructor, so the reference is valid only
    // while that host lives.
    static ClapHost& of (const clap::Host* host) { return *static_cast<ClapHost*> (host->hostData); }

    static const void* getExtension (const clap::Host* host, const char* id)
    {
        // The tables can be static and shared by every host, since each callback finds its host
        // through the pointer it receives.
        static const clap::HostParams params{ rescan, clear, requestFlush };
        static const clap::HostState state{ markDirty };
        static const clap::HostLatency latency{ latencyChanged };
        static const clap::HostGui gui{ resizeHintsChanged, requestResize, requestShow, requestHide, closed };
        static const clap::HostTimerSupport timerSupport{ registerTimer, unregisterTimer };
        static const clap::HostPosixFdSupport fdSupport{ registerFd, modifyFd, unregisterFd };

        const std::pair<const char*, const void*> offered[] = {
            { clap::extension::params, &params },
            { clap::extension::state, &state },
            { clap::extension::latency, &latency },
            { clap::extension::gui, &gui },
            { clap::extension::timerSupport, &timerSupport },
            { clap::extension::posixFdSupport, &fdSupport },
        };

        // An extension is offered only when its id matches and the test did not withhold it.
        // Unknown ids get nullptr.
        for (const auto& [name, extension] : offered)
            if (std::strcmp (id, name) == 0 && of (host).withheldExtensions.count (name) == 0)
                return extension;

        return nullptr;
    }

    static void requestRestart (const clap::Host* host) { ++of (host).restartRequests; }
    static void requestProcess (const clap::Host* host) { ++of (host).processRequests; }

    static void requestCallback (const clap::Host* host)
    {
        ++of (host).callbackRequests;
        // The flag is consumed by runMainThreadCallback, while the counter keeps the total number
        // of requests.
        of (host).callbackRequested = true;
    }

    static void rescan (const clap::Host* host, std::uint32_t flags) { of (host).rescans.push_back (flags); }
    static void clear (const clap::Host*, clap::Id, std::uint32_t) {}
    static void requestFlush (const clap::Host* host) { ++of (host).flushRequests; }
    static void markDirty (const clap::Host* host) { ++of (host).dirtyMarks; }
    static void latencyChanged (const clap::Host* host) { ++of (host).latencyChanges; }

    static void resizeHintsChanged (const clap::Host*) {}

    static bool requestResize (const clap::Host* host, std::uint32_t width, std::uint32_t height)
    {
        of (host).resizeRequests.emplace_back (width, height);
        return true;
    }

    static bool requestShow (const clap::Host*) { return false; }
    static bool requestHide (const clap::Host*) { return false; }
    static void closed (const clap::Host*, bool) {}

    static bool registerTimer (const clap::Host* host, std::uint32_t periodMs, clap::Id* id)
    {
        auto& self = of (host);
        *id = self.nextTimerId++;
        self.timers[*id] = { periodMs, std::chrono::steady_clock::now() };
        return true;
    }

    static bool unregisterTimer (const clap::Host* host, clap::Id id)
    {
        return of (host).timers.erase (id) == 1;
    }

    static bool registerFd (const clap::Host* host, int fd, std::uint32_t flags)
    {
        // Registering a descriptor that is already present fails and leaves its flags unchanged.
        return of (host).fds.emplace (fd, flags).second;
    }

    static bool modifyFd (const clap::Host* host, int fd, std::uint32_t flags)
    {
        const auto found = of (host).fds.find (fd);

        if (found == of (host).fds.end())
            return false;

        found->second = flags;
        return true;
    }

    static bool unregisterFd (const clap::Host* host, int fd) { return of (host).fds.erase (fd) == 1; }

    // The lists of one process or flush call.

    static std::uint32_t size (const clap::InputEvents* list)
    {
        // The list's context is the ClapHost, and its events are the ones setInputEvents built for
        // the current call.
        return static_cast<std::uint32_t> (static_cast<ClapHost*> (list->context)->inputEvents.size());
    }

    static const clap::EventHeader* get (const clap::InputEvents* list, std::uint32_t index)
    {
        const auto& events = static_cast<ClapHost*> (list->context)->inputEvents;
        // An index past the end yields nullptr.
        return index < events.size() ? &events[index].header : nullptr;
    }

    static bool tryPush (const clap::OutputEvents* list, const clap::EventHeader* event)
    {
        auto& self = *static_cast<ClapHost*> (list->context);

        // Room made beforehand: the audio thread allocates nothing, the host's part included.
        if (self.outputEvents.size() == self.outputEvents.capacity())
            return false;

        // Only value events keep their value. Other events at least the size of a gesture event
        // are stored with their parameter id and 0.0. Smaller events are not stored, yet still
        // reported as taken.
        if (event->type == clap::eventType::paramValue && event->size >= sizeof (clap::ParamValueEvent))
        {
            clap::ParamValueEvent value;
            // Copying the bytes reads the whole event without casting the header pointer to the
            // larger type.
            std::memcpy (&value, event, sizeof (value));
            self.outputEvents.push_back ({ event->type, value.paramId, value.value });
        }
        else if (event->size >= sizeof (clap::ParamGestureEvent))
        {
            clap::ParamGestureEvent gesture;
            std::memcpy (&gesture, event, sizeof (gesture));
            self.outputEvents.push_back ({ event->type, gesture.paramId, 0.0 });
        }

        return true;
    }
};

ClapHost::ClapHost (const char* pluginId, std::set<std::string> withheld)
    : host{ clap::version,
            this,
            "Torva's test host",
            "Veskaudio",
            "",
            "1.0",
            Callbacks::getExtension,
            Callbacks::requestRestart,
            Callbacks::requestProcess,
            Callbacks::requestCallback }
    , withheldExtensions (std::move (withheld))
{
    // Reserving here means setInputEvents with up to 64 changes, and tryPush up to the capacity it
    // checks, do not allocate while processing.
    inputEvents.reserve (64);
    outputEvents.reserve (1024);
    inputList = { this, Callbacks::size, Callbacks::get };
    outputList = { this, Callbacks::tryPush };

    const auto& file = ClapFile::get();

    // Without a factory, plugin stays null. Every method but the destructor assumes a plug-in
    // exists.
    if (file.factory == nullptr)
        return;

    plugin = file.factory->createPlugin (file.factory, &host, pluginId);

    // A plug-in that fails init is destroyed at once and never used.
    if (plugin != nullptr && !plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }

    clap::AudioPortInfo port{};

    // The channel count comes from input port 0. If the query fails, numChannels is left
    // unchanged.
    if (plugin != nullptr
        && extension<clap::PluginAudioPorts> (clap::extension::audioPorts)->get (plugin, 0, true, &port))
        numChannels = port.channelCount;
}

ClapHost::~ClapHost()
{
    if (plugin == nullptr)
        return;

    // A CLAP plug-in has to be deactivated before it is destroyed.
    if (active)
        deactivate();

    plugin->destroy (plugin);
}

bool ClapHost::activate (double sampleRate, std::uint32_t maxFrames)
{
    // The minimum frame count is 1. active records a successful activation even when
    // startProcessing then fails, so the destructor still deactivates.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return active && plugin->startProcessing (plugin);
}

void ClapHost::deactivate()
{
    plugin->stopProcessing (plugin);
    plugin->deactivate (plugin);
    active = false;
}

void ClapHost::setInputEvents (const std::vector<ParamChange>& changes, bool timed)
{
    // A modulation event has the layout of a value event, its amount in the value's place.
    static_assert (sizeof (clap::ParamModEvent) == sizeof (clap::ParamValueEvent));
    inputEvents.clear();

    for (const auto& change : changes)
    {
        clap::ParamValueEvent event{};
        // The header holds size, time (0 when untimed, as flush sends), event space, type and no
        // flags. change.type lets the same layout carry value or modulation events.
        event.header = { sizeof (event), timed ? change.time : 0, clap::coreEventSpace, change.type, 0 };
        event.paramId = change.id;
        event.noteId = -1;
        // -1 for note id, port, channel and key applies the change to all of them.
        event.portIndex = event.channel = event.key = -1;
        event.value = change.value;
        inputEvents.push_back (event);
    }
}

clap::ProcessStatus ClapHost::process (float* const* inputs,
                                       float* const* outputs,
                                       std::uint32_t numFrames,
                                       const std::vector<ParamChange>& changes)
{
    setInputEvents (changes, true);

    // Both buffers claim numChannels channels, so the caller's arrays must hold that many. Latency
    // and constant mask are 0.
    const clap::AudioBuffer input{ const_cast<float**> (inputs), nullptr, numChannels, 0, 0 };
    clap::AudioBuffer output{ const_cast<float**> (outputs), nullptr, numChannels, 0, 0 };

    clap::Process block{};
    // -1 tells the plug-in that no steady time is available.
    block.steadyTime = -1;
    block.framesCount = numFrames;
    block.audioInputs = &input;
    block.audioOutputs = &output;
    block.audioInputsCount = block.audioOutputsCount = 1;
    block.inEvents = &inputList;
    block.outEvents = &outputList;
    return plugin->process (plugin, &block);
}

Channels ClapHost::run (const Channels& input,
                        std::uint32_t blockSize,
                        bool inPlace,
                        const std::vector<ParamChange>& changes)
{
    // blockSize must be nonzero and input must have at least one channel. output starts as a copy
    // of input.
    const auto numFrames = static_cast<std::uint32_t> (input.front().size());
    auto output = input;
    Channels separateInput = input;
    std::vector<ParamChange> inBlock;

    for (std::uint32_t start = 0; start < numFrames; start += blockSize)
    {
        const auto length = std::min (blockSize, numFrames - start);
        inBlock.clear();

        // Each change goes to the block containing its time, rebased to the block's start.
        // Example: with 256-frame blocks, a change at 300 goes to the block starting at 256, at
        // time 44. Changes at or past the end are never sent.
        for (const auto& change : changes)
            if (change.time >= start && change.time < start + length)
                inBlock.push_back ({ change.time - start, change.id, change.value, change.type });

        std::vector<float*> outputs, inputs;

        for (size_t c = 0; c < output.size(); ++c)
        {
            outputs.push_back (output[c].data() + start);
            // In place, the plug-in reads and writes output. Otherwise it reads an untouched copy
            // of the input.
            inputs.push_back (inPlace ? outputs.back() : separateInput[c].data() + start);
        }

        process (inputs.data(), outputs.data(), length, inBlock);
    }

    return output;
}

void ClapHost::flush (const std::vector<ParamChange>& changes)
{
    setInputEvents (changes, false);
    // Any events the plug-in emits land in outputEvents, just as during process.
    extension<clap::PluginParams> (clap::extension::params)->flush (plugin, &inputList, &outputList);
}

double ClapHost::value (clap::Id id) const
{
    // The result stays -1 if getValue leaves it untouched; its return value is not checked.
    double result = -1.0;
    extension<clap::PluginParams> (clap::extension::params)->getValue (plugin, id, &result);
    return result;
}

std::string ClapHost::text (clap::Id id, double value) const
{
    // Zeroing the buffer makes a plug-in that writes nothing yield an empty string.
    char buffer[clap::nameSize] = {};

    if (!extension<clap::PluginParams> (clap::extension::params)
             ->valueToText (plugin, id, value, buffer, sizeof (buffer)))
        return "(refused)";

    return buffer;
}

namespace
{
// Accepts at most bytesPerCall bytes per write and returns the count taken, so the plug-in sees
// short writes. A bytesPerCall of 0 takes nothing on any call.
struct WriteStream
{
    std::vector<unsigned char> bytes;
    std::size_t bytesPerCall;

    static std::int64_t write (const clap::OutputStream* stream, const void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<WriteStream*> (stream->context);
        const auto taken = static_cast<std::size_t> (std::min<std::uint64_t> (size, self.bytesPerCall));
        const auto* data = static_cast<const unsigned char*> (buffer);
        self.bytes.insert (self.bytes.end(), data, data + taken);
        return static_cast<std::int64_t> (taken);
    }
};

// The bytes are a reference and must outlive the load. Example: 10 bytes at 4 per call read as 4,
// 4, 2, then 0 at the end. Once position reaches failAfter, every read returns -1.
struct ReadStream
{
    const std::vector<unsigned char>& bytes;
    std::size_t bytesPerCall, failAfter, position = 0;

    static std::int64_t read (const clap::InputStream* stream, void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<ReadStream*> (stream->context);

        if (self.position >= self.failAfter)
            return -1;

        // The requested size is clamped to size_t first, so the three-way minimum compares like
        // types.
        const auto given = std::min ({ static_cast<std::size_t> (std::min<std::uint64_t> (size, SIZE_MAX)),
                                       self.bytesPerCall,
                                       self.bytes.size() - self.position });
        if (given > 0)
            std::memcpy (buffer, self.bytes.data() + self.position, given);

        self.position += given;
        return static_cast<std::int64_t> (given);
    }
};
} // namespace

std::vector<unsigned char> ClapHost::saveState (std::size_t bytesPerCall)
{
    WriteStream sink{ {}, bytesPerCall };
    const clap::OutputStream stream{ &sink, WriteStream::write };

    // A failed save returns an empty vector, so it looks the same as an empty state.
    if (!extension<clap::PluginState> (clap::extension::state)->save (plugin, &stream))
        return {};

    return sink.bytes;
}

bool ClapHost::loadState (const std::vector<unsigned char>& bytes,
                          std::size_t bytesPerCall,
                          std::size_t failAfter)
{
    ReadStream source{ bytes, bytesPerCall, failAfter };
    const clap::InputStream stream{ &source, ReadStream::read };
    return extension<clap::PluginState> (clap::extension::state)->load (plugin, &stream);
}

void ClapHost::runMainThreadCallback()
{
    // The flag is cleared before the call, so a request made inside onMainThread stays pending
    // until the next pass.
    if (std::exchange (callbackRequested, false))
        plugin->onMainThread (plugin);
}

// One pass runs a pending callback, then due timers, then ready descriptors with a 2 ms poll. When
// nothing was ready, it sleeps 2 ms instead.
void ClapHost::runLoopOnce()
{
    runMainThreadCallback();

    const auto now = std::chrono::steady_clock::now();
    // Due ids are collected first and rescheduled from now, so timers registered or removed inside
    // onTimer do not disturb the map walk. A late timer fires once, not once per missed period.
    std::vector<clap::Id> due;

    for (auto& [id, timer] : timers)
        if (timer.due <= now)
        {
            due.push_back (id);
            timer.due = now + std::chrono::milliseconds (timer.periodMs);
        }

    if (!due.empty())
        if (const auto* timerSupport = extension<clap::PluginTimerSupport> (clap::extension::timerSupport))
            for (const auto id : due)
                timerSupport->onTimer (plugin, id);

#ifndef _WIN32
    std::vector<pollfd> watched;

    for (const auto& [fd, flags] : fds)
        watched.push_back ({ fd, static_cast<short> ((flags & clap::fdFlag::read) != 0 ? POLLIN : 0), 0 });

    if (!watched.empty() && poll (watched.data(), watched.size(), 2) > 0)
    {
        if (const auto* fdSupport = extension<clap::PluginPosixFdSupport> (clap::extension::posixFdSupport))
            for (const auto& ready : watched)
                if (ready.revents != 0 && fds.count (ready.fd) != 0)
                    fdSupport->onFd (
                        plugin,
                        ready.fd,
                        ((ready.revents & POLLIN) != 0 ? clap::fdFlag::read : 0u)
                            | ((ready.revents & (POLLERR | POLLHUP)) != 0 ? clap::fdFlag::error : 0u));

        // poll already waited, so this pass skips the sleep.
        return;
    }
#endif

    std::this_thread::sleep_for (std::chrono::milliseconds (2));
}
} // namespace torva::test
