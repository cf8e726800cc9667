/*
 * Declares the C tables through which a CLAP host and Torva call each other for each extension:
 * the string IDs an extension is found by, flag bits, the data structs passed across calls, and
 * structs of function pointers. Tables whose functions take a Plugin* are filled by the plug-in
 * and called by the host; those taking a Host* go the other way. Nothing here holds state. On
 * 64-bit builds, static assertions pin the size of each table and the offsets of chosen fields, so
 * a field that is moved, added or retyped fails to compile instead of silently mismatching a
 * host's layout.
 */
#pragma once

#include "Formats/CLAP/ClapCore.h"

#include <cstddef>
#include <cstdint>

/** The CLAP extensions that Torva offers (ClapAbi.h says how they are declared): audio ports,
    parameters, state, latency, tail, render, the editor, and the editor's timers and file
    descriptors, each with the host's side.
*/
namespace torva::clap
{
// ---------------------------------------------------------------------------
// Extensions: their IDs, the plug-in's side and the host's side

namespace extension
{
// Each string must match the standard's ID exactly, since an extension is asked for by this text;
// a misspelt ID makes the extension look absent.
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
// Bits combine with OR into AudioPortInfo::flags.
inline constexpr std::uint32_t isMain = 1u << 0;
inline constexpr std::uint32_t supports64Bits = 1u << 1;
} // namespace audioPortFlag

// Layout checked below: id takes 4 bytes, so name starts at 4 and, with flags at 260, is 256 bytes
// long; portType needs 8-byte alignment, so 4 bytes of padding follow channelCount at 264 and the
// total rounds up to 288.
struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    // The Id of the port on the other side whose buffer may be shared with this one, as the
    // standard defines it.
    Id inPlacePair;
};

struct PluginAudioPorts
{
    // A host asks for count first, then calls get for each index below it; isInput chooses between
    // the input and output lists.
    std::uint32_t (*count) (const Plugin* plugin, bool isInput);
    bool (*get) (const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

// Parameters

namespace paramFlag
{
// The values are the standard's bit positions, which hosts test directly, so the gaps (bits 6 to 9
// and 11 to 14) must stay as they are.
inline constexpr std::uint32_t isStepped = 1u << 0;
inline constexpr std::uint32_t isPeriodic = 1u << 1;
inline constexpr std::uint32_t isHidden = 1u << 2;
inline constexpr std::uint32_t isReadonly = 1u << 3;
inline constexpr std::uint32_t isBypass = 1u << 4; // implies isStepped
inline constexpr std::uint32_t isAutomatable = 1u << 5;
inline constexpr std::uint32_t isModulatable = 1u << 10;
inline constexpr std::uint32_t requiresProcess = 1u << 15;
} // namespace paramFlag

// With id and flags at 4 bytes each, cookie lands at 8, name takes 256 bytes from 16, module runs
// from 272 to 1296 (1024 bytes), and the three doubles fill 1296 to 1320.
struct ParamInfo
{
    Id id;
    std::uint32_t flags;
    // ClapParameters::describe always sets this to nullptr.
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

// getInfo is addressed by position from 0 to count minus 1; getValue, the text conversions and
// flush are addressed by parameter ID.
struct PluginParams
{
    std::uint32_t (*count) (const Plugin* plugin);
    bool (*getInfo) (const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
    bool (*getValue) (const Plugin* plugin, Id paramId, double* value);
    // capacity is the size of the host's text buffer, terminator included.
    bool (*valueToText) (const Plugin* plugin, Id paramId, double value, char* text, std::uint32_t capacity);
    bool (*textToValue) (const Plugin* plugin, Id paramId, const char* text, double* value);
    void (*flush) (const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

namespace paramRescan
{
// Bits for HostParams::rescan; a plug-in ORs together the parts of its parameter list that
// changed.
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
    // The context belongs to whoever made the stream; read and write receive the stream itself so
    // they can reach it.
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

// Each call uses one stream; ClapStreams loops on it until every byte is written, or read to the
// end.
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
    // Latency, in samples as the standard counts it.
    std::uint32_t (*get) (const Plugin* plugin);
};

struct HostLatency
{
    /** Only while the plug-in is being activated; an active plug-in asks for a restart. */
    void (*changed) (const Host* host);
};

struct PluginTail
{
    // Tail length, in samples as the standard counts it.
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
// Modes passed to PluginRender::set; offline rendering need not keep up with real time.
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

// api names the windowing system and decides which union member is valid. The union's pointer
// members make it 8 bytes on any 64-bit platform, so x11 sits at byte 8 and Window is 16 bytes
// even where unsigned long is only 4.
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

// Three one-byte bools and one byte of padding put aspectRatioWidth at 4; the two uint32s bring
// the total to 12.
struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

// Fifteen 8-byte pointers make 120 bytes; setParent is the eleventh (byte 80) and hide the last
// (byte 112), so inserting a function anywhere before them moves both and trips the checks below.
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
    // Takes a proposed size and writes back the nearest size the plug-in accepts, through the same
    // pointers.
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
    // wasDestroyed tells the host whether the editor was destroyed or only hidden.
    void (*closed) (const Host* host, bool wasDestroyed);
};

// The host's main loop, for the editor's event loop

struct PluginTimerSupport
{
    void (*onTimer) (const Plugin* plugin, Id timerId);
};

struct HostTimerSupport
{
    // On success the host writes the new timer's ID through timerId; onTimer later receives that
    // ID.
    bool (*registerTimer) (const Host* host, std::uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host* host, Id timerId);
};

namespace fdFlag
{
// Bits for the fd calls: which conditions on a descriptor the host watches for, and which it
// reports in onFd.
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
    // registerFd starts watching a descriptor, modifyFd changes its flags, and unregisterFd stops
    // watching it.
    bool (*registerFd) (const Host* host, int fd, std::uint32_t flags);
    bool (*modifyFd) (const Host* host, int fd, std::uint32_t flags);
    bool (*unregisterFd) (const Host* host, int fd);
};

// ---------------------------------------------------------------------------
// The layouts that hosts compiled against the format's own declarations expect.

#if INTPTR_MAX == INT64_MAX
#define TORVA_CLAP_LAYOUT(type, size)                                                                        \
    static_assert (sizeof (type) == (size), #type " must be " #size " bytes")
// Defined only where pointers are 64 bits, so 32-bit builds carry no layout checks.
#define TORVA_CLAP_OFFSET(type, member, offset)                                                              \
    static_assert (offsetof (type, member) == (offset), #type "::" #member " must be at byte " #offset)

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

// Every stream is a context pointer plus one function pointer, 16 bytes.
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
