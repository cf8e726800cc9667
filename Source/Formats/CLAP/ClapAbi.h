#pragma once

#include <cstddef>
#include <cstdint>

/** The part of the CLAP plug-in ABI that Torva uses, declared here: the entry, the plug-in
    factory, the plug-in and host records, processing and its events, and the extensions
    Torva offers (audio ports, parameters, state, latency, tail, render, editor, and the
    editor's timers and file descriptors) with the host's side of each.

    Written from the published ABI of CLAP 1.2.10, taking only what CLAP 1.0 already had, so
    any 1.x host loads it. The layouts below are the binary interface: field order, types and
    the ID strings are fixed by the format, and the static_asserts at the end pin the sizes
    and offsets of 64-bit Linux and Windows. Names are ours; the host calls through plain C
    function pointers, which on x86-64 and arm64 have one calling convention.

    Shared by the plug-in (Source/Formats/CLAP) and our test host.
*/
namespace torva::clap
{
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
    return v.major >= 1;
}

using Id = std::uint32_t;
inline constexpr Id invalidId = 0xFFFFFFFFu;

inline constexpr std::size_t nameSize = 256;
inline constexpr std::size_t pathSize = 1024;

struct Plugin;
struct Host;

// ---------------------------------------------------------------------------
// Entry and factory

/** Exported by the plug-in file as the data symbol entrySymbol. */
struct PluginEntry
{
    Version clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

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

inline constexpr std::uint16_t coreEventSpace = 0;

namespace eventFlag
{
inline constexpr std::uint32_t isLive = 1u << 0;
inline constexpr std::uint32_t dontRecord = 1u << 1;
} // namespace eventFlag

namespace eventType
{
inline constexpr std::uint16_t paramValue = 5;
inline constexpr std::uint16_t paramMod = 6;
inline constexpr std::uint16_t paramGestureBegin = 7;
inline constexpr std::uint16_t paramGestureEnd = 8;
inline constexpr std::uint16_t transport = 9;
} // namespace eventType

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

struct ParamGestureEvent
{
    EventHeader header;
    Id paramId;
};

struct InputEvents
{
    void* context;
    std::uint32_t (*size) (const InputEvents* list);
    const EventHeader* (*get) (const InputEvents* list, std::uint32_t index);
};

struct OutputEvents
{
    void* context;
    bool (*tryPush) (const OutputEvents* list, const EventHeader* event);
};

// ---------------------------------------------------------------------------
// Processing

struct AudioBuffer
{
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
// Extensions: their IDs, the plug-in's side and the host's side

namespace extension
{
inline constexpr const char* audioPorts = "clap.audio-ports";
inline constexpr const char* params = "clap.params";
inline constexpr const char* state = "clap.state";
inline constexpr const char* latency = "clap.latency";
inline constexpr const char* tail = "clap.tail";
inline constexpr const char* render = "clap.render";
inline constexpr const char* gui = "clap.gui";
inline constexpr const char* timerSupport = "clap.timer-support";
inline constexpr const char* posixFdSupport = "clap.posix-fd-support";
} // namespace extension

// Audio ports

inline constexpr const char* portTypeMono = "mono";
inline constexpr const char* portTypeStereo = "stereo";

namespace audioPortFlag
{
inline constexpr std::uint32_t isMain = 1u << 0;
inline constexpr std::uint32_t supports64Bits = 1u << 1;
} // namespace audioPortFlag

struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts
{
    std::uint32_t (*count) (const Plugin* plugin, bool isInput);
    bool (*get) (const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

// Parameters

namespace paramFlag
{
inline constexpr std::uint32_t isStepped = 1u << 0;
inline constexpr std::uint32_t isPeriodic = 1u << 1;
inline constexpr std::uint32_t isHidden = 1u << 2;
inline constexpr std::uint32_t isReadonly = 1u << 3;
inline constexpr std::uint32_t isBypass = 1u << 4; // implies isStepped
inline constexpr std::uint32_t isAutomatable = 1u << 5;
inline constexpr std::uint32_t isModulatable = 1u << 10;
inline constexpr std::uint32_t requiresProcess = 1u << 15;
} // namespace paramFlag

struct ParamInfo
{
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams
{
    std::uint32_t (*count) (const Plugin* plugin);
    bool (*getInfo) (const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
    bool (*getValue) (const Plugin* plugin, Id paramId, double* value);
    bool (*valueToText) (const Plugin* plugin, Id paramId, double value, char* text, std::uint32_t capacity);
    bool (*textToValue) (const Plugin* plugin, Id paramId, const char* text, double* value);
    void (*flush) (const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

namespace paramRescan
{
inline constexpr std::uint32_t values = 1u << 0;
inline constexpr std::uint32_t text = 1u << 1;
inline constexpr std::uint32_t info = 1u << 2;
inline constexpr std::uint32_t all = 1u << 3;
} // namespace paramRescan

struct HostParams
{
    void (*rescan) (const Host* host, std::uint32_t flags);
    void (*clear) (const Host* host, Id paramId, std::uint32_t flags);
    void (*requestFlush) (const Host* host);
};

// State

struct InputStream
{
    void* context;
    /** Bytes read; 0 at the end, -1 on error. */
    std::int64_t (*read) (const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream
{
    void* context;
    /** Bytes written; -1 on error. */
    std::int64_t (*write) (const OutputStream* stream, const void* buffer, std::uint64_t size);
};

struct PluginState
{
    bool (*save) (const Plugin* plugin, const OutputStream* stream);
    bool (*load) (const Plugin* plugin, const InputStream* stream);
};

struct HostState
{
    void (*markDirty) (const Host* host);
};

// Latency and tail

struct PluginLatency
{
    std::uint32_t (*get) (const Plugin* plugin);
};

struct HostLatency
{
    /** Only while the plug-in is being activated; an active plug-in asks for a restart. */
    void (*changed) (const Host* host);
};

struct PluginTail
{
    std::uint32_t (*get) (const Plugin* plugin);
};

struct HostTail
{
    void (*changed) (const Host* host);
};

// Render

using RenderMode = std::int32_t;

namespace renderMode
{
inline constexpr RenderMode realtime = 0;
inline constexpr RenderMode offline = 1;
} // namespace renderMode

struct PluginRender
{
    bool (*hasHardRealtimeRequirement) (const Plugin* plugin);
    bool (*set) (const Plugin* plugin, RenderMode mode);
};

// Editor

namespace windowApi
{
inline constexpr const char* x11 = "x11";
inline constexpr const char* win32 = "win32";
} // namespace windowApi

struct Window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11; // an X11 Window
        void* win32;       // an HWND
        void* pointer;
    };
};

struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

struct PluginGui
{
    bool (*isApiSupported) (const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi) (const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create) (const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy) (const Plugin* plugin);
    bool (*setScale) (const Plugin* plugin, double scale);
    bool (*getSize) (const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize) (const Plugin* plugin);
    bool (*getResizeHints) (const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjustSize) (const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize) (const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool (*setParent) (const Plugin* plugin, const Window* window);
    bool (*setTransient) (const Plugin* plugin, const Window* window);
    void (*suggestTitle) (const Plugin* plugin, const char* title);
    bool (*show) (const Plugin* plugin);
    bool (*hide) (const Plugin* plugin);
};

struct HostGui
{
    void (*resizeHintsChanged) (const Host* host);
    bool (*requestResize) (const Host* host, std::uint32_t width, std::uint32_t height);
    bool (*requestShow) (const Host* host);
    bool (*requestHide) (const Host* host);
    void (*closed) (const Host* host, bool wasDestroyed);
};

// The host's main loop, for the editor's event loop

struct PluginTimerSupport
{
    void (*onTimer) (const Plugin* plugin, Id timerId);
};

struct HostTimerSupport
{
    bool (*registerTimer) (const Host* host, std::uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host* host, Id timerId);
};

namespace fdFlag
{
inline constexpr std::uint32_t read = 1u << 0;
inline constexpr std::uint32_t write = 1u << 1;
inline constexpr std::uint32_t error = 1u << 2;
} // namespace fdFlag

struct PluginPosixFdSupport
{
    void (*onFd) (const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport
{
    bool (*registerFd) (const Host* host, int fd, std::uint32_t flags);
    bool (*modifyFd) (const Host* host, int fd, std::uint32_t flags);
    bool (*unregisterFd) (const Host* host, int fd);
};

// ---------------------------------------------------------------------------
// The layouts that hosts compiled against the format's own declarations expect.

#if INTPTR_MAX == INT64_MAX
#define TORVA_CLAP_LAYOUT(type, size)                                                                        \
    static_assert (sizeof (type) == (size), #type " must be " #size " bytes")
#define TORVA_CLAP_OFFSET(type, member, offset)                                                              \
    static_assert (offsetof (type, member) == (offset), #type "::" #member " must be at byte " #offset)

TORVA_CLAP_LAYOUT (Version, 12);
TORVA_CLAP_LAYOUT (PluginEntry, 40);
TORVA_CLAP_OFFSET (PluginEntry, init, 16);
TORVA_CLAP_OFFSET (PluginEntry, getFactory, 32);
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
TORVA_CLAP_LAYOUT (ParamValueEvent, 56);
TORVA_CLAP_OFFSET (ParamValueEvent, paramId, 16);
TORVA_CLAP_OFFSET (ParamValueEvent, cookie, 24);
TORVA_CLAP_OFFSET (ParamValueEvent, noteId, 32);
TORVA_CLAP_OFFSET (ParamValueEvent, key, 40);
TORVA_CLAP_OFFSET (ParamValueEvent, value, 48);
TORVA_CLAP_LAYOUT (ParamGestureEvent, 20);
TORVA_CLAP_LAYOUT (InputEvents, 24);
TORVA_CLAP_LAYOUT (OutputEvents, 16);

TORVA_CLAP_LAYOUT (AudioBuffer, 32);
TORVA_CLAP_OFFSET (AudioBuffer, channelCount, 16);
TORVA_CLAP_OFFSET (AudioBuffer, constantMask, 24);
TORVA_CLAP_LAYOUT (Process, 64);
TORVA_CLAP_OFFSET (Process, framesCount, 8);
TORVA_CLAP_OFFSET (Process, transport, 16);
TORVA_CLAP_OFFSET (Process, audioInputs, 24);
TORVA_CLAP_OFFSET (Process, audioOutputs, 32);
TORVA_CLAP_OFFSET (Process, audioInputsCount, 40);
TORVA_CLAP_OFFSET (Process, audioOutputsCount, 44);
TORVA_CLAP_OFFSET (Process, inEvents, 48);
TORVA_CLAP_OFFSET (Process, outEvents, 56);

TORVA_CLAP_LAYOUT (Plugin, 96);
TORVA_CLAP_OFFSET (Plugin, init, 16);
TORVA_CLAP_OFFSET (Plugin, process, 72);
TORVA_CLAP_OFFSET (Plugin, onMainThread, 88);
TORVA_CLAP_LAYOUT (Host, 88);
TORVA_CLAP_OFFSET (Host, hostData, 16);
TORVA_CLAP_OFFSET (Host, getExtension, 56);
TORVA_CLAP_OFFSET (Host, requestCallback, 80);

TORVA_CLAP_LAYOUT (AudioPortInfo, 288);
TORVA_CLAP_OFFSET (AudioPortInfo, name, 4);
TORVA_CLAP_OFFSET (AudioPortInfo, flags, 260);
TORVA_CLAP_OFFSET (AudioPortInfo, channelCount, 264);
TORVA_CLAP_OFFSET (AudioPortInfo, portType, 272);
TORVA_CLAP_OFFSET (AudioPortInfo, inPlacePair, 280);
TORVA_CLAP_LAYOUT (PluginAudioPorts, 16);

TORVA_CLAP_LAYOUT (ParamInfo, 1320);
TORVA_CLAP_OFFSET (ParamInfo, cookie, 8);
TORVA_CLAP_OFFSET (ParamInfo, name, 16);
TORVA_CLAP_OFFSET (ParamInfo, module, 272);
TORVA_CLAP_OFFSET (ParamInfo, minValue, 1296);
TORVA_CLAP_OFFSET (ParamInfo, defaultValue, 1312);
TORVA_CLAP_LAYOUT (PluginParams, 48);
TORVA_CLAP_LAYOUT (HostParams, 24);

TORVA_CLAP_LAYOUT (InputStream, 16);
TORVA_CLAP_LAYOUT (OutputStream, 16);
TORVA_CLAP_LAYOUT (PluginState, 16);
TORVA_CLAP_LAYOUT (HostState, 8);
TORVA_CLAP_LAYOUT (PluginLatency, 8);
TORVA_CLAP_LAYOUT (HostLatency, 8);
TORVA_CLAP_LAYOUT (PluginTail, 8);
TORVA_CLAP_LAYOUT (HostTail, 8);
TORVA_CLAP_LAYOUT (PluginRender, 16);

TORVA_CLAP_LAYOUT (Window, 16);
TORVA_CLAP_OFFSET (Window, x11, 8);
TORVA_CLAP_LAYOUT (GuiResizeHints, 12);
TORVA_CLAP_OFFSET (GuiResizeHints, aspectRatioWidth, 4);
TORVA_CLAP_LAYOUT (PluginGui, 120);
TORVA_CLAP_OFFSET (PluginGui, setParent, 80);
TORVA_CLAP_OFFSET (PluginGui, hide, 112);
TORVA_CLAP_LAYOUT (HostGui, 40);
TORVA_CLAP_OFFSET (HostGui, requestResize, 8);
TORVA_CLAP_LAYOUT (PluginTimerSupport, 8);
TORVA_CLAP_LAYOUT (HostTimerSupport, 16);
TORVA_CLAP_LAYOUT (PluginPosixFdSupport, 8);
TORVA_CLAP_LAYOUT (HostPosixFdSupport, 24);

#undef TORVA_CLAP_LAYOUT
#undef TORVA_CLAP_OFFSET
#endif
} // namespace torva::clap
