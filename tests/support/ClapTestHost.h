#pragma once

#include "Formats/CLAP/ClapAbi.h"
#include "Signals.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

/** A minimal CLAP host of our own, on nothing but the ABI as Torva declares it: it opens
    Torva.clap as hosts open it, creates instances through the plug-in factory, calls them
    on its "audio thread" (the caller) with buffers and parameter events of its making, and
    records every request the plug-in makes of it. Its main loop runs the plug-in's timers
    and file descriptors, as a host's event loop does for an open editor.
*/
namespace torva::test
{
namespace clap = torva::clap;

/** The plug-in file, opened once per process (TORVA_CLAP_FILE names it) and kept, as hosts
    keep plug-in libraries: clap_entry, its init() and the plug-in factory.
*/
struct ClapFile
{
    const clap::PluginEntry* entry = nullptr;
    const clap::PluginFactory* factory = nullptr;
    std::string error;

    static const ClapFile& get();
};

/** One plug-in instance in a host of its own. */
class ClapHost final
{
public:
    /** A parameter value event at an absolute sample (run) or within the block (process), or
        with the type paramMod, a modulation of the whole plug-in (its amount as the value).
    */
    struct ParamChange
    {
        std::uint32_t time;
        clap::Id id;
        double value;
        std::uint16_t type = clap::eventType::paramValue;
    };

    /** An event the plug-in sent the host: a value (with its value) or a gesture. */
    struct OutputEvent
    {
        std::uint16_t type;
        clap::Id id;
        double value;
    };

    /** withheld: host extensions this host does not offer. */
    ClapHost (const char* pluginId, std::set<std::string> withheld = {});
    ~ClapHost();

    ClapHost (const ClapHost&) = delete;
    ClapHost& operator= (const ClapHost&) = delete;

    /** Null when the factory or init() refused. */
    const clap::Plugin* plugin = nullptr;

    /** Of the main input and output, as the plug-in's audio ports declare them. */
    std::uint32_t numChannels = 0;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->getExtension (plugin, id));
    }

    /** Activates and starts processing. */
    bool activate (double sampleRate, std::uint32_t maxFrames);
    void deactivate();
    bool isActive() const noexcept { return active; }

    /** One process call on the host's own buffers (inputs and outputs may be the same). No
        allocation: the events go through lists made beforehand (up to 64 changes; up to
        1024 output events are kept).
    */
    clap::ProcessStatus process (float* const* inputs,
                                 float* const* outputs,
                                 std::uint32_t numFrames,
                                 const std::vector<ParamChange>& changes = {});

    /** Runs the channels through in blocks of blockSize, in place or from separate input
        buffers; changes are at absolute samples, each sent in its block.
    */
    Channels run (const Channels& input,
                  std::uint32_t blockSize,
                  bool inPlace,
                  const std::vector<ParamChange>& changes = {});

    void flush (const std::vector<ParamChange>& changes = {});

    double value (clap::Id id) const;
    std::string text (clap::Id id, double value) const;

    /** The state, taken from the plug-in at most bytesPerCall bytes per write. */
    std::vector<unsigned char> saveState (std::size_t bytesPerCall = std::numeric_limits<std::size_t>::max());

    /** Offers the bytes at most bytesPerCall per read; failAfter bytes the stream reports an
        error instead.
    */
    bool loadState (const std::vector<unsigned char>& bytes,
                    std::size_t bytesPerCall = std::numeric_limits<std::size_t>::max(),
                    std::size_t failAfter = std::numeric_limits<std::size_t>::max());

    /** Calls the plug-in's on_main_thread if it asked for it, as a host's main loop does. */
    void runMainThreadCallback();

    /** The host's main loop for a while: due timers, ready file descriptors and main-thread
        callbacks, until done() holds or the time is up. True if done() held.
    */
    template <typename Done>
    bool runLoopUntil (Done&& done, int timeoutMs = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        do
        {
            runLoopOnce();

            if (done())
                return true;
        } while (std::chrono::steady_clock::now() < end);

        return false;
    }

    void runLoopFor (int milliseconds)
    {
        runLoopUntil ([] { return false; }, milliseconds);
    }

    // What the plug-in asked of the host.
    std::vector<OutputEvent> outputEvents;
    int restartRequests = 0, processRequests = 0, callbackRequests = 0, flushRequests = 0;
    int latencyChanges = 0, dirtyMarks = 0;
    std::vector<std::uint32_t> rescans;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;

    struct Timer
    {
        std::uint32_t periodMs;
        std::chrono::steady_clock::time_point due;
    };

    std::map<clap::Id, Timer> timers;
    std::map<int, std::uint32_t> fds;

private:
    struct Callbacks;

    /** The input event list of the next call: at their times, or all at 0. */
    void setInputEvents (const std::vector<ParamChange>& changes, bool timed);

    void runLoopOnce();

    clap::Host host;
    std::set<std::string> withheldExtensions;
    bool active = false;
    bool callbackRequested = false;
    clap::Id nextTimerId = 1;

    std::vector<clap::ParamValueEvent> inputEvents;
    clap::InputEvents inputList{};
    clap::OutputEvents outputList{};
};
} // namespace torva::test
