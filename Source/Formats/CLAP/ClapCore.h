/*
 * Declares, in the format's exact binary layout, the records and constants a CLAP host and plug-in
 * exchange. The host finds PluginEntry under entrySymbol, gets a PluginFactory by pluginFactoryId,
 * and from it creates Plugin records that carry their object in pluginData. Each block then
 * arrives as a Process with audio buffers and event lists whose items start with EventHeader. On
 * 64-bit builds, static_asserts check every size and the key offsets.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/** The core of the CLAP plug-in ABI that Torva uses (ClapAbi.h says how it is declared): the
    entry, the plug-in factory, the plug-in and host records, processing and its events.
*/
namespace torva::clap
{
// Three 32-bit counts make 12 bytes with no padding.
struct Version
{
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

/** The version Torva's records declare; hosts accept any 1.x. */
inline constexpr Version version{ 1, 2, 10 };

/** A host may load a plug-in that declares this version. */
constexpr bool isCompatible (const Version& v) noexcept
{
    // Only the major number decides: {1, 0, 0} and {1, 2, 10} pass, {0, 9, 0} fails, and minor and
    // revision are never read.
    return v.major >= 1;
}

using Id = std::uint32_t;
// All bits set marks the absence of an id.
inline constexpr Id invalidId = 0xFFFFFFFFu;

// Fixed lengths of the format's character arrays for names and paths.
inline constexpr std::size_t nameSize = 256;
inline constexpr std::size_t pathSize = 1024;

// Declared ahead because the factory's createPlugin returns a Plugin and takes a Host before
// either is defined.
struct Plugin;
struct Host;

// ---------------------------------------------------------------------------
// Entry and factory

/** Exported by the plug-in file as the data symbol entrySymbol. */
struct PluginEntry
{
    Version clapVersion;
    // init receives the plug-in file's path and deinit pairs with it; getFactory maps a factory id
    // string to a factory or nullptr.
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

// The host looks the entry up by this exact symbol name, so the exported name must match it.
inline constexpr const char* entrySymbol = "clap_entry";
inline constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct PluginDescriptor
{
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // ends with nullptr
};

namespace feature
{
inline constexpr const char* audioEffect = "audio-effect";
inline constexpr const char* distortion = "distortion";
inline constexpr const char* mono = "mono";
inline constexpr const char* stereo = "stereo";
} // namespace feature

struct PluginFactory
{
    std::uint32_t (*getPluginCount) (const PluginFactory* factory);
    const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory* factory, std::uint32_t index);
    // The index runs from 0 to getPluginCount() - 1; createPlugin gives nullptr when it makes no
    // plug-in.
    const Plugin* (*createPlugin) (const PluginFactory* factory, const Host* host, const char* pluginId);
};

// ---------------------------------------------------------------------------
// Events

struct EventHeader
{
    std::uint32_t size; // of the whole event, header included
    std::uint32_t time; // sample offset within the block
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

// Space 0 holds the core event types below; type numbers mean other things in other spaces.
inline constexpr std::uint16_t coreEventSpace = 0;

namespace eventFlag
{
inline constexpr std::uint32_t isLive = 1u << 0;
inline constexpr std::uint32_t dontRecord = 1u << 1;
} // namespace eventFlag

namespace eventType
{
// The type numbers are fixed by the format; those below 5 belong to types not declared here.
inline constexpr std::uint16_t paramValue = 5;
inline constexpr std::uint16_t paramMod = 6;
inline constexpr std::uint16_t paramGestureBegin = 7;
inline constexpr std::uint16_t paramGestureEnd = 8;
inline constexpr std::uint16_t transport = 9;
} // namespace eventType

// Sets a parameter at header.time within the block; cookie is an opaque value that may be null.
struct ParamValueEvent
{
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId; // -1 for all: Torva's parameters are not per note
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

/** A modulation of a parameter: an offset on top of its value, until the next one. */
struct ParamModEvent
{
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId; // -1 for all
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};

// Gesture begin and gesture end events share this body; the header's type tells them apart.
struct ParamGestureEvent
{
    EventHeader header;
    Id paramId;
};

// The host's context comes back through list, and get takes an index from 0 to size() - 1.
struct InputEvents
{
    void* context;
    std::uint32_t (*size) (const InputEvents* list);
    const EventHeader* (*get) (const InputEvents* list, std::uint32_t index);
};

struct OutputEvents
{
    void* context;
    // Returns false when the host did not take the event.
    bool (*tryPush) (const OutputEvents* list, const EventHeader* event);
};

// ---------------------------------------------------------------------------
// Processing

struct AudioBuffer
{
    // One of data32 and data64 holds the samples, one pointer per channel; bit n of constantMask
    // set means channel n keeps one value through the block.
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

struct Process
{
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    const EventHeader* transport; // a transport event, or nullptr; Torva does not read it
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

using ProcessStatus = std::int32_t;

namespace processStatus
{
// continueIfNotQuiet lets the host stop calling once the output is quiet; tail asks for calls
// while a tail plays; sleep lets the host stop until new input or events arrive.
inline constexpr ProcessStatus error = 0;
inline constexpr ProcessStatus continueProcessing = 1;
inline constexpr ProcessStatus continueIfNotQuiet = 2;
inline constexpr ProcessStatus tail = 3;
inline constexpr ProcessStatus sleep = 4;
} // namespace processStatus

// ---------------------------------------------------------------------------
// Plug-in and host

struct Plugin
{
    // desc and pluginData come first, then the calls in the format's order; a host reaches the
    // object only through these pointers.
    const PluginDescriptor* desc;
    void* pluginData;
    bool (*init) (const Plugin* plugin);
    void (*destroy) (const Plugin* plugin);
    bool (*activate) (const Plugin* plugin,
                      double sampleRate,
                      std::uint32_t minFramesCount,
                      std::uint32_t maxFramesCount);
    void (*deactivate) (const Plugin* plugin);
    bool (*startProcessing) (const Plugin* plugin);
    void (*stopProcessing) (const Plugin* plugin);
    void (*reset) (const Plugin* plugin);
    ProcessStatus (*process) (const Plugin* plugin, const Process* process);
    const void* (*getExtension) (const Plugin* plugin, const char* id);
    void (*onMainThread) (const Plugin* plugin);
};

// hostData belongs to the host and comes back with host; requestCallback asks for a later
// onMainThread call.
struct Host
{
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension) (const Host* host, const char* extensionId);
    void (*requestRestart) (const Host* host);
    void (*requestProcess) (const Host* host);
    void (*requestCallback) (const Host* host);
};

// ---------------------------------------------------------------------------
// The layouts that hosts compiled against the format's own declarations expect.

#if INTPTR_MAX == INT64_MAX
#define TORVA_CLAP_LAYOUT(type, size)                                                                        \
    static_assert (sizeof (type) == (size), #type " must be " #size " bytes")
// Each check names the type and member in its message. The numbers are bytes on 64-bit targets,
// and 32-bit builds skip every check.
#define TORVA_CLAP_OFFSET(type, member, offset)                                                              \
    static_assert (offsetof (type, member) == (offset), #type "::" #member " must be at byte " #offset)

TORVA_CLAP_LAYOUT (Version, 12);
// The 12-byte version is padded to 16 for the pointer init, then three pointers follow: 16 + 3 × 8
// = 40.
TORVA_CLAP_LAYOUT (PluginEntry, 40);
TORVA_CLAP_OFFSET (PluginEntry, init, 16);
TORVA_CLAP_OFFSET (PluginEntry, getFactory, 32);
// The version padded to 16, then nine pointers: id at 16, version at 16 + 6 × 8 = 64, features at
// 80, and 88 in all.
TORVA_CLAP_LAYOUT (PluginDescriptor, 88);
TORVA_CLAP_OFFSET (PluginDescriptor, id, 16);
TORVA_CLAP_OFFSET (PluginDescriptor, version, 64);
TORVA_CLAP_OFFSET (PluginDescriptor, features, 80);
TORVA_CLAP_LAYOUT (PluginFactory, 24);

TORVA_CLAP_LAYOUT (EventHeader, 16);
TORVA_CLAP_OFFSET (EventHeader, time, 4);
TORVA_CLAP_OFFSET (EventHeader, spaceId, 8);
TORVA_CLAP_OFFSET (EventHeader, type, 10);
TORVA_CLAP_OFFSET (EventHeader, flags, 12);
// A 16-byte header, paramId at 16, padding to 24 for cookie, noteId at 32, the three 16-bit fields
// at 36, 38 and 40, then padding to 48 for value: 56 in all.
TORVA_CLAP_LAYOUT (ParamValueEvent, 56);
TORVA_CLAP_OFFSET (ParamValueEvent, paramId, 16);
TORVA_CLAP_OFFSET (ParamValueEvent, cookie, 24);
TORVA_CLAP_OFFSET (ParamValueEvent, noteId, 32);
TORVA_CLAP_OFFSET (ParamValueEvent, key, 40);
TORVA_CLAP_OFFSET (ParamValueEvent, value, 48);
// The header plus one 32-bit id; 4-byte alignment leaves no tail padding, so 20.
TORVA_CLAP_LAYOUT (ParamGestureEvent, 20);
TORVA_CLAP_LAYOUT (InputEvents, 24);
TORVA_CLAP_LAYOUT (OutputEvents, 16);

// Two pointers, two 32-bit counts at 16 and 20, then the mask at 24: 32 in all.
TORVA_CLAP_LAYOUT (AudioBuffer, 32);
TORVA_CLAP_OFFSET (AudioBuffer, channelCount, 16);
TORVA_CLAP_OFFSET (AudioBuffer, constantMask, 24);
// An 8-byte steadyTime, then framesCount padded to 16, five pointers and two counts: 64 in all.
TORVA_CLAP_LAYOUT (Process, 64);
TORVA_CLAP_OFFSET (Process, framesCount, 8);
TORVA_CLAP_OFFSET (Process, transport, 16);
TORVA_CLAP_OFFSET (Process, audioInputs, 24);
TORVA_CLAP_OFFSET (Process, audioOutputs, 32);
TORVA_CLAP_OFFSET (Process, audioInputsCount, 40);
TORVA_CLAP_OFFSET (Process, audioOutputsCount, 44);
TORVA_CLAP_OFFSET (Process, inEvents, 48);
TORVA_CLAP_OFFSET (Process, outEvents, 56);

// Twelve 8-byte pointers: init third at 16, process tenth at 72, onMainThread last at 88.
TORVA_CLAP_LAYOUT (Plugin, 96);
TORVA_CLAP_OFFSET (Plugin, init, 16);
TORVA_CLAP_OFFSET (Plugin, process, 72);
TORVA_CLAP_OFFSET (Plugin, onMainThread, 88);
// The version padded to 16, then nine pointers: getExtension at 56, requestCallback at 80, and 88
// in all.
TORVA_CLAP_LAYOUT (Host, 88);
TORVA_CLAP_OFFSET (Host, hostData, 16);
TORVA_CLAP_OFFSET (Host, getExtension, 56);
TORVA_CLAP_OFFSET (Host, requestCallback, 80);

#undef TORVA_CLAP_LAYOUT
#undef TORVA_CLAP_OFFSET
#endif
} // namespace torva::clap
