#pragma once

#include <cstddef>
#include <cstdint>

/** The few parts of the VST 2.4 binary interface that the raw test host speaks.

    Written out here rather than taken from an SDK header, so that this host shares
    no declaration with the plug-in it checks: a wrong layout or number in the
    plug-in's headers shows up as a failed test instead of cancelling out.
*/
namespace vst2
{
struct Effect;

using HostCallback = std::intptr_t (*) (
    Effect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt);
using Dispatcher = std::intptr_t (*) (
    Effect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt);
using ProcessFunction = void (*) (Effect*, float** inputs, float** outputs, std::int32_t numSamples);
using ProcessDoubleFunction = void (*) (Effect*, double** inputs, double** outputs, std::int32_t numSamples);
using SetParameterFunction = void (*) (Effect*, std::int32_t index, float value);
using GetParameterFunction = float (*) (Effect*, std::int32_t index);

/** The effect record (AEffect) that VSTPluginMain returns. */
struct Effect
{
    std::int32_t magic;
    Dispatcher dispatcher;
    ProcessFunction process; // the old accumulating call, unused since 2.4
    SetParameterFunction setParameter;
    GetParameterFunction getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t reserved1;
    std::intptr_t reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessFunction processReplacing;
    ProcessDoubleFunction processDoubleReplacing;
};

static_assert (sizeof (void*) != 8 || offsetof (Effect, uniqueID) == 112,
               "64-bit layout of the effect record");

using EntryPoint = Effect* (*) (HostCallback);

inline constexpr std::int32_t effectMagic = 0x56737450; // 'VstP'

/** Host-side opcodes (audioMaster...) that the plug-in may call. */
namespace host
{
inline constexpr std::int32_t automate = 0; // a parameter changed from the plug-in side
inline constexpr std::int32_t version = 1;  // which VST version the host speaks
} // namespace host

/** Plug-in opcodes (eff...) for the dispatcher. */
namespace op
{
inline constexpr std::int32_t open = 0;
inline constexpr std::int32_t close = 1;           // also deletes the instance
inline constexpr std::int32_t getProgram = 3;      // current program index
inline constexpr std::int32_t getParamLabel = 6;   // unit text into ptr
inline constexpr std::int32_t getParamDisplay = 7; // value text into ptr
inline constexpr std::int32_t getParamName = 8;    // parameter name into ptr
inline constexpr std::int32_t setSampleRate = 10;  // rate in opt
inline constexpr std::int32_t setBlockSize = 11;   // maximum block in value
inline constexpr std::int32_t mainsChanged = 12;   // value 1 resumes, 0 suspends
inline constexpr std::int32_t getChunk = 23;       // index 0 bank, 1 program; ptr gets the data, returns size
inline constexpr std::int32_t setChunk = 24;       // index 0 bank, 1 program; size in value, data in ptr
inline constexpr std::int32_t canBeAutomated = 26; // parameter index in index
inline constexpr std::int32_t string2Parameter = 27;    // text in ptr sets the parameter
inline constexpr std::int32_t getInputProperties = 33;  // pin index in index, PinProperties into ptr
inline constexpr std::int32_t getOutputProperties = 34; // pin index in index, PinProperties into ptr
inline constexpr std::int32_t getPlugCategory = 35;
inline constexpr std::int32_t setSpeakerArrangement = 42; // input arrangement in value, output in ptr
inline constexpr std::int32_t setBypass = 44;             // value 1: the plug-in passes its input through
inline constexpr std::int32_t getEffectName = 45;
inline constexpr std::int32_t getVendorString = 47;
inline constexpr std::int32_t getProductString = 48;
inline constexpr std::int32_t getVendorVersion = 49;
inline constexpr std::int32_t canDo = 51;       // capability name in ptr: 1 can, -1 cannot, 0 no answer
inline constexpr std::int32_t getTailSize = 52; // samples; 0 means the default, 1 means none
inline constexpr std::int32_t getVstVersion = 58;
inline constexpr std::int32_t getSpeakerArrangement = 69; // plug-in's arrangements into value and ptr
inline constexpr std::int32_t startProcess = 71;
inline constexpr std::int32_t stopProcess = 72;
} // namespace op

/** Bits of Effect::flags. */
namespace flag
{
inline constexpr std::int32_t hasEditor = 1 << 0;
inline constexpr std::int32_t canReplacing = 1 << 4;
inline constexpr std::int32_t programChunks = 1 << 5;
inline constexpr std::int32_t isSynth = 1 << 8;
inline constexpr std::int32_t noSoundInStop = 1 << 9;
inline constexpr std::int32_t canDoubleReplacing = 1 << 12;
} // namespace flag

inline constexpr std::intptr_t effectCategory = 1; // kPlugCategEffect

/** What the plug-in says about one input or output pin. */
struct PinProperties
{
    char label[64];
    std::int32_t flags;
    std::int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

/** Bits of PinProperties::flags. */
namespace pin
{
inline constexpr std::int32_t isActive = 1 << 0;
inline constexpr std::int32_t isStereo = 1 << 1; // first pin of a stereo pair
inline constexpr std::int32_t useSpeaker = 1 << 2;
} // namespace pin

/** One speaker of an arrangement; only its type matters here. */
struct SpeakerProperties
{
    float azimuth, elevation, radius, reserved;
    char name[64];
    std::int32_t type;
    char future[28];
};

static_assert (sizeof (SpeakerProperties) == 112, "speaker record size");

/** A speaker arrangement with room for eight channels, as hosts allocate it. */
struct SpeakerArrangement
{
    std::int32_t type;
    std::int32_t numChannels;
    SpeakerProperties speakers[8];
};

namespace arrangement
{
inline constexpr std::int32_t mono = 0;
inline constexpr std::int32_t stereo = 1;
inline constexpr std::int32_t quad = 11;       // 4.0 music: L R Ls Rs
inline constexpr std::int32_t surround51 = 15; // 5.1: L R C Lfe Ls Rs
} // namespace arrangement

namespace speaker
{
inline constexpr std::int32_t mono = 0;
inline constexpr std::int32_t left = 1;
inline constexpr std::int32_t right = 2;
inline constexpr std::int32_t centre = 3;
inline constexpr std::int32_t lfe = 4;
inline constexpr std::int32_t leftSurround = 5;
inline constexpr std::int32_t rightSurround = 6;
} // namespace speaker
} // namespace vst2
