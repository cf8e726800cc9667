// The built VST 2 plug-in, loaded through its exported entry point by a minimal host
// of our own: no SDK, no JUCE, only the binary interface written out in Vst2Protocol.h.

#include "DSP/Crossfade.h"
#include "DSP/OverdriveCurve.h"
#include "FixedSignal.h"
#include "RealtimeGuard.h"
#include "ReferenceSignal.h"
#include "Settings/SettingsTable.h"
#include "Vst2Protocol.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using torva::test::Channels;

namespace
{
constexpr std::intptr_t hostVstVersion = 2400;

/** What the host answers to the plug-in's "which VST version?" question. */
std::intptr_t versionAnswer = hostVstVersion;

// The only host callback: it answers the version query with versionAnswer and every other opcode
// with 0, so the plug-in sees a host that offers nothing else. The effect, index, value, pointer
// and float arguments are ignored.
std::intptr_t hostCallback (vst2::Effect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == vst2::host::version ? versionAnswer : 0;
}

vst2::EntryPoint entryPoint()
{
    // Resolved once per process in a function-local static, so every test and every Vst2Instance
    // share one loaded library and one entry point. An unset variable, a library that fails to
    // load or a missing symbol leaves the entry null for good, and SetUp turns that into a failed
    // assertion.
    static const vst2::EntryPoint entry = []() -> vst2::EntryPoint
    {
        const char* path = std::getenv ("TORVA_VST2_LIBRARY");

        if (path == nullptr)
            return nullptr;

            // Never unloaded: hosts keep a plug-in library for the life of the process.
#ifdef _WIN32
        const auto library = LoadLibraryA (path);

        if (library == nullptr)
            return nullptr;

        // GetProcAddress returns a generic function pointer, and going through void* converts it
        // to the entry point's pointer type.
        return reinterpret_cast<vst2::EntryPoint> (
            reinterpret_cast<void*> (GetProcAddress (library, "VSTPluginMain")));
#else
        // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails
        // here rather than partway through a test. RTLD_LOCAL keeps its symbols out of later
        // lookups.
        void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return nullptr;

        // dlsym gives null for a missing symbol, which leaves the cached entry null as well.
        return reinterpret_cast<vst2::EntryPoint> (dlsym (library, "VSTPluginMain"));
#endif
    }();

    return entry;
}

/** One plug-in instance, opened and ready to process, closed when it goes. */
class Vst2Instance final
{
public:
    // Resets versionAnswer first, so a test that changed it cannot get new instances refused. It
    // then sends open, the sample rate and the maximum block size, in that order. The instance
    // stays suspended until process() first resumes it.
    Vst2Instance()
    {
        versionAnswer = hostVstVersion;

        if (const auto entry = entryPoint())
            effect = entry (hostCallback);

        if (effect != nullptr)
        {
            dispatch (vst2::op::open);
            // The sample rate travels in the float argument. The block size below travels in the
            // integer value argument.
            dispatch (vst2::op::setSampleRate, 0, 0, nullptr, static_cast<float> (torva::test::sampleRate));
            dispatch (vst2::op::setBlockSize, 0, torva::test::maximumBlockSize);
        }
    }

    // Suspends only if process() resumed the effect, then closes it; with a null effect nothing is
    // sent. Copying is deleted below, so close can never be sent twice for one effect.
    ~Vst2Instance()
    {
        if (effect != nullptr)
        {
            if (resumed)
                dispatch (vst2::op::mainsChanged, 0, 0);

            dispatch (vst2::op::close);
        }
    }

    Vst2Instance (const Vst2Instance&) = delete;
    Vst2Instance& operator= (const Vst2Instance&) = delete;

    // Forwards to the effect's dispatcher, with every unused argument defaulting to zero or null.
    // The effect must be non-null.
    std::intptr_t dispatch (std::int32_t opcode,
                            std::int32_t index = 0,
                            std::intptr_t value = 0,
                            void* ptr = nullptr,
                            float opt = 0.0f) const
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    /** A text answer; the buffer is larger than any the format allows. */
    std::string text (std::int32_t opcode, std::int32_t index = 0) const
    {
        // Zero-filled, so an opcode that writes nothing reads back as the empty string; the
        // neutral-answer tests depend on that.
        std::array<char, 256> buffer{};
        dispatch (opcode, index, 0, buffer.data());
        return buffer.data();
    }

    std::intptr_t canDo (const char* capability) const
    {
        // The capability name goes in the pointer argument, and the dispatcher's signature wants
        // it non-const. The tests below expect 1, -1 or 0 back.
        return dispatch (vst2::op::canDo, 0, 0, const_cast<char*> (capability));
    }

    // Drive is parameter 0. It is set and read through the effect record's own function pointers,
    // not through the dispatcher.
    void setDrive (float value) const { effect->setParameter (effect, 0, value); }
    float drive() const { return effect->getParameter (effect, 0); }

    /** A copy of the bank (index 0) or program (index 1) chunk. */
    std::vector<unsigned char> chunk (std::int32_t index) const
    {
        // getChunk writes a pointer to the plug-in's bytes into data and returns their size. The
        // bytes are then copied into a vector owned by the caller.
        void* data = nullptr;
        const auto size = dispatch (vst2::op::getChunk, index, 0, &data);

        // Null data or a size of zero or less yields an empty vector instead of a copy.
        if (data == nullptr || size <= 0)
            return {};

        const auto* bytes = static_cast<const unsigned char*> (data);
        return { bytes, bytes + size };
    }

    // Takes the bytes by value, so data() can be handed over as a mutable pointer; the size goes
    // in the value argument.
    std::intptr_t setChunk (std::int32_t index, std::vector<unsigned char> bytes) const
    {
        return dispatch (vst2::op::setChunk, index, static_cast<std::intptr_t> (bytes.size()), bytes.data());
    }

    /** Runs the channels through processReplacing in blocks, into separate output buffers. */
    Channels process (const Channels& input, int blockSize)
    {
        // The first call resumes the plug-in (mainsChanged with 1) and starts processing. Later
        // calls keep that state, and the destructor suspends it again.
        if (!resumed)
        {
            dispatch (vst2::op::mainsChanged, 0, 1);
            dispatch (vst2::op::startProcess);
            resumed = true;
        }

        // Copies the input to get buffers of the same shape, then fills them with a sentinel. Any
        // sample the plug-in leaves unwritten then stands out instead of matching the input.
        auto output = input;

        for (auto& channel : output)
            std::fill (channel.begin(), channel.end(), 12345.0f); // must all be overwritten

        // Every channel is taken to be as long as the first, so the input must hold at least one
        // channel.
        const auto numSamples = static_cast<int> (input.front().size());

        // For example, 1000 samples in blocks of 333 start at 0, 333, 666 and 999. The min below
        // makes the last block one sample long.
        for (int start = 0; start < numSamples; start += blockSize)
        {
            std::vector<float*> ins, outs;

            for (size_t c = 0; c < input.size(); ++c)
            {
                // processReplacing takes non-const input pointers, hence the const_cast.
                ins.push_back (const_cast<float*> (input[c].data()) + start);
                outs.push_back (output[c].data() + start);
            }

            // The guard's scope covers only the processReplacing call, so the test's own vector
            // allocations just above are not counted.
            const torva::test::ScopedRealtimeSection section;
            effect->processReplacing (effect,
                                      ins.data(),
                                      outs.data(),
                                      std::min (blockSize, numSamples - start));
            // Violations add up across blocks and calls until a test resets realtime.
            realtime += section.violations();
        }

        return output;
    }

    vst2::Effect* effect = nullptr;

    /** What the audio thread did inside processReplacing, over every block so far. */
    torva::test::RealtimeViolations realtime;

private:
    // Set once mainsChanged(1) has been sent, so the resume happens once and the destructor
    // suspends only what was resumed.
    bool resumed = false;
};

// Counts numChannels up as it places each speaker; stereo with left and right, for example, ends
// at 2. The list must fit in the speakers array.
vst2::SpeakerArrangement arrangementOf (std::int32_t type, std::initializer_list<std::int32_t> speakers)
{
    vst2::SpeakerArrangement arrangement{};
    arrangement.type = type;

    for (const auto speaker : speakers)
        arrangement.speakers[arrangement.numChannels++].type = speaker;

    return arrangement;
}

Channels stereoNoise (int numSamples)
{
    return torva::test::noiseChannels (2, numSamples, 1);
}

// Each test gets a fresh instance, built as a member before SetUp runs. SetUp stops the test if
// the library did not load or the entry point returned no effect.
class RawVst2 : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (entryPoint(), nullptr) << "TORVA_VST2_LIBRARY must name the built VST 2 library";
        ASSERT_NE (plugin.effect, nullptr);
    }

    Vst2Instance plugin;
};
} // namespace

// Calls the entry point directly, without Vst2Instance, so the answer 0 reaches the plug-in's
// version query; a null effect leaves nothing to close. Restoring the answer afterwards keeps
// later tests from being refused.
TEST (RawVst2Entry, RefusesAHostThatAnswersVersionZero)
{
    ASSERT_NE (entryPoint(), nullptr) << "TORVA_VST2_LIBRARY must name the built VST 2 library";

    versionAnswer = 0;
    EXPECT_EQ (entryPoint() (hostCallback), nullptr);
    versionAnswer = hostVstVersion;
}

TEST_F (RawVst2, EffectRecordDeclaresTheIdentity)
{
    const auto& effect = *plugin.effect;
    EXPECT_EQ (effect.magic, vst2::effectMagic);
    EXPECT_EQ (effect.uniqueID, torva::test::fourCharacterCode ("Torv"));
    // The same ID written as a literal, so a mistake in fourCharacterCode cannot hide one in the
    // plug-in.
    EXPECT_EQ (effect.uniqueID, 0x546F7276);
    EXPECT_EQ (effect.version, TORVA_VERSION_CODE);
    // Drive alone: the table holds its VST parameters to Drive (Settings/TableChecks.h).
    EXPECT_EQ (effect.numParams, static_cast<int> (torva::settings::vstParameters.size()));
    // JUCE 7 declares at least one program; the processor has none, and none was
    // asked for. Hosts store nothing of it.
    EXPECT_EQ (effect.numPrograms, 1);
    EXPECT_EQ (effect.numInputs, 2);
    EXPECT_EQ (effect.numOutputs, 2);
    EXPECT_EQ (effect.initialDelay, 0);
    EXPECT_NE (effect.processReplacing, nullptr);
}

TEST_F (RawVst2, FlagsAreSetBitByBit)
{
    const struct
    {
        const char* name;
        std::int32_t bit;
        bool set;
    } flags[] = {
        // JUCE copies TorvaAudioProcessor::hasEditor() into this bit when the host opens the plug-in.
        { "hasEditor", vst2::flag::hasEditor, true },
        { "canReplacing", vst2::flag::canReplacing, true },
        { "programChunks", vst2::flag::programChunks, true },
        { "noSoundInStop", vst2::flag::noSoundInStop, true },
        { "isSynth", vst2::flag::isSynth, false },
        { "canDoubleReplacing", vst2::flag::canDoubleReplacing, false },
    };

    // Each bit is checked alone and labelled with its name, so a failure names the flag instead of
    // printing two whole flag words.
    for (const auto& flag : flags)
        EXPECT_EQ ((plugin.effect->flags & flag.bit) != 0, flag.set) << flag.name;
}

TEST_F (RawVst2, DispatcherAnswersTheHostsQuestions)
{
    const struct
    {
        const char* name;
        std::int32_t opcode;
        std::intptr_t answer;
    } answers[] = {
        { "plug-in category: effect", vst2::op::getPlugCategory, vst2::effectCategory },
        { "VST version", vst2::op::getVstVersion, 2400 },
        { "vendor version", vst2::op::getVendorVersion, TORVA_VERSION_CODE },
        { "tail size", vst2::op::getTailSize, 0 },
        { "current program", vst2::op::getProgram, 0 },
        { "Drive can be automated", vst2::op::canBeAutomated, 1 },
    };

    // Each opcode is sent with index, value and pointer all left at zero.
    for (const auto& answer : answers)
        EXPECT_EQ (plugin.dispatch (answer.opcode), answer.answer) << answer.name;

    EXPECT_EQ (plugin.text (vst2::op::getEffectName), "Torva");
    EXPECT_EQ (plugin.text (vst2::op::getProductString), "Torva");
    EXPECT_EQ (plugin.text (vst2::op::getVendorString), "Veskaudio");
}

TEST_F (RawVst2, CapabilityAnswers)
{
    const struct
    {
        const char* capability;
        std::intptr_t answer;
    } answers[] = {
        { "receiveVstTimeInfo", 1 },
        { "conformsToWindowRules", 1 },
        { "receiveVstEvents", -1 },
        { "receiveVstMidiEvent", -1 },
        { "receiveVstMidiEvents", -1 },
        { "sendVstEvents", -1 },
        { "sendVstMidiEvent", -1 },
        { "sendVstMidiEvents", -1 },
        { "openCloseAnyThread", -1 },
        // JUCE 7's wrapper claims "bypass" for every plug-in, where 0 (no answer) was
        // asked for; hosts store nothing of it.
        { "bypass", 1 },
        { "noSuchCapability", 0 },
    };

    for (const auto& answer : answers)
        EXPECT_EQ (plugin.canDo (answer.capability), answer.answer) << answer.capability;
}

TEST_F (RawVst2, DriveNameDisplayAndLabel)
{
    EXPECT_EQ (plugin.text (vst2::op::getParamName), "Drive");
    EXPECT_EQ (plugin.text (vst2::op::getParamLabel), ""); // the percent sign is in the display text
    EXPECT_EQ (plugin.drive(), torva::defaultDrive);
    EXPECT_EQ (plugin.text (vst2::op::getParamDisplay), "20 %");

    const struct
    {
        float value;
        const char* display;
    } values[] = {
        { 0.0f, "0 %" },   { 1.0f, "100 %" },  { 0.53f, "52 %" }, { 0.59f, "58 %" },   { 0.999f, "99 %" },
        { 0.005f, "0 %" }, { -0.005f, "0 %" }, { 1.5f, "150 %" }, { -0.25f, "-25 %" },
    };

    // Each value is stored as given, and its display is the value times 100, truncated toward
    // zero. 0.53f lies just below 0.53, so it shows 52 %, and -0.005 shows 0 % rather than -1 %.
    for (const auto& value : values)
    {
        plugin.setDrive (value.value);
        EXPECT_EQ (plugin.drive(), value.value) << "stored unclamped";
        EXPECT_EQ (plugin.text (vst2::op::getParamDisplay), value.display) << value.value;
    }
}

TEST_F (RawVst2, OtherParameterIndexesGetNeutralAnswers)
{
    // Indexes 1 and 2 lie past the only parameter and -1 lies before it. Each must be ignored on
    // set and answered with 0.0 and empty text, and Drive must keep its default.
    for (const std::int32_t index : { 1, 2, -1 })
    {
        plugin.effect->setParameter (plugin.effect, index, 0.9f);
        EXPECT_EQ (plugin.effect->getParameter (plugin.effect, index), 0.0f) << index;
        EXPECT_EQ (plugin.text (vst2::op::getParamName, index), "") << index;
        EXPECT_EQ (plugin.text (vst2::op::getParamDisplay, index), "") << index;
    }

    EXPECT_EQ (plugin.drive(), torva::defaultDrive);
}

TEST_F (RawVst2, TypedTextSetsDrive)
{
    char text[] = "35 %";
    // The text goes in the pointer argument for parameter 0, and the dispatcher returns 1 when it
    // accepts it.
    EXPECT_EQ (plugin.dispatch (vst2::op::string2Parameter, 0, 0, text), 1);
    EXPECT_EQ (plugin.drive(), 0.35f);
}

TEST_F (RawVst2, SpeakerArrangementsOfMonoAndStereoPairsOnly)
{
    // Reads back the plug-in's current arrangements through pointers it fills in. -1 marks a
    // pointer left null, so a missing answer cannot pass as a channel count.
    const auto currentLayout = [this]
    {
        vst2::SpeakerArrangement* input = nullptr;
        vst2::SpeakerArrangement* output = nullptr;
        // The address of the input pointer rides in the integer value argument, and the output
        // pointer's address in the pointer argument.
        EXPECT_EQ (plugin.dispatch (vst2::op::getSpeakerArrangement,
                                    0,
                                    reinterpret_cast<std::intptr_t> (&input),
                                    &output),
                   1);
        return std::make_pair (input != nullptr ? input->numChannels : -1,
                               output != nullptr ? output->numChannels : -1);
    };

    // Takes both arrangements by value, so their addresses stay valid for the whole call.
    const auto request = [this] (vst2::SpeakerArrangement input, vst2::SpeakerArrangement output)
    {
        return plugin.dispatch (vst2::op::setSpeakerArrangement,
                                0,
                                reinterpret_cast<std::intptr_t> (&input),
                                &output);
    };

    using namespace vst2::speaker;
    const auto mono = arrangementOf (vst2::arrangement::mono, { vst2::speaker::mono });
    const auto stereo = arrangementOf (vst2::arrangement::stereo, { left, right });
    const auto quad = arrangementOf (vst2::arrangement::quad, { left, right, leftSurround, rightSurround });
    const auto surround = arrangementOf (vst2::arrangement::surround51,
                                         { left, right, centre, lfe, leftSurround, rightSurround });

    EXPECT_EQ (currentLayout(), std::make_pair (2, 2));

    // Switching to mono first gives the refusal checks their meaning: a refused request that fell
    // back to the stereo default would read (2, 2), not (1, 1).
    EXPECT_EQ (request (mono, mono), 1);
    EXPECT_EQ (currentLayout(), std::make_pair (1, 1));

    // Refused pairs leave the layout as it was.
    const struct
    {
        const char* name;
        vst2::SpeakerArrangement input, output;
    } refused[] = {
        { "mono in, stereo out", mono, stereo },
        { "stereo in, mono out", stereo, mono },
        { "quad", quad, quad },
        { "5.1", surround, surround },
    };

    for (const auto& pair : refused)
    {
        EXPECT_EQ (request (pair.input, pair.output), 0) << pair.name;
        EXPECT_EQ (currentLayout(), std::make_pair (1, 1)) << pair.name;
    }

    // Going back to stereo shows the switch works in both directions.
    EXPECT_EQ (request (stereo, stereo), 1);
    EXPECT_EQ (currentLayout(), std::make_pair (2, 2));
}

TEST_F (RawVst2, PinsAreActiveStereoPairs)
{
    // Hosts pair channels by these flags; pins beyond the two are refused.
    for (const auto opcode : { vst2::op::getInputProperties, vst2::op::getOutputProperties })
    {
        for (int index = 0; index < 2; ++index)
        {
            vst2::PinProperties properties{};
            ASSERT_EQ (plugin.dispatch (opcode, index, 0, &properties), 1) << opcode << " pin " << index;
            EXPECT_NE (properties.flags & vst2::pin::isActive, 0) << opcode << " pin " << index;
            EXPECT_NE (properties.flags & vst2::pin::useSpeaker, 0) << opcode << " pin " << index;
            // Only pin 0 of each direction carries the stereo flag; pin 1 must come without it.
            EXPECT_EQ ((properties.flags & vst2::pin::isStereo) != 0, index == 0)
                << opcode << " pin " << index;
            EXPECT_EQ (properties.arrangementType, vst2::arrangement::stereo);
        }

        vst2::PinProperties beyond{};
        // Pin 2 lies past the two channels, so the request returns 0.
        EXPECT_EQ (plugin.dispatch (opcode, 2, 0, &beyond), 0);
    }
}

TEST_F (RawVst2, BankAndProgramChunksAreTheDefaultEnvelope)
{
    const auto bank = plugin.chunk (0);
    const auto program = plugin.chunk (1);

    EXPECT_EQ (bank.size(), 50u);
    EXPECT_EQ (bank, torva::test::defaultStateEnvelope());
    // The bank and program chunks are the same bytes, so a host that stores either one keeps the
    // same state.
    EXPECT_EQ (program, bank);
}

TEST_F (RawVst2, ChunksRestoreDriveInAnotherInstance)
{
    plugin.setDrive (0.75f);
    const auto bank = plugin.chunk (0);
    const auto program = plugin.chunk (1);

    for (const auto& [index, chunk] : { std::make_pair (0, bank), std::make_pair (1, program) })
    {
        // Built inside the loop, so each kind of chunk is restored into an instance at defaults,
        // which is closed before the next one. Drive can reach 0.75 only through setChunk.
        Vst2Instance restored;
        ASSERT_EQ (restored.drive(), torva::defaultDrive);
        restored.setChunk (index, chunk);
        EXPECT_EQ (restored.drive(), 0.75f) << (index == 0 ? "bank chunk" : "program chunk");
        EXPECT_EQ (restored.chunk (index), chunk) << "saving right after restoring gives the same bytes";
    }
}

TEST_F (RawVst2, EmptyChunksAreIgnored)
{
    plugin.setDrive (0.75f);
    // A chunk from a fresh instance at defaults; that temporary instance is closed at the end of
    // this statement, but the copied bytes outlive it. If either empty call below were accepted
    // along with these bytes, Drive would fall back from 0.75 to the default.
    auto valid = Vst2Instance().chunk (0);

    // Size 0 with real data, then the full size with null data: both must be refused with 0.
    EXPECT_EQ (plugin.dispatch (vst2::op::setChunk, 0, 0, valid.data()), 0) << "size 0";
    EXPECT_EQ (plugin.dispatch (vst2::op::setChunk, 0, static_cast<std::intptr_t> (valid.size()), nullptr), 0)
        << "null data";
    EXPECT_EQ (plugin.drive(), 0.75f);
}

TEST_F (RawVst2, ProcessReplacingMatchesTheProcessor)
{
    constexpr int numSamples = 4096;
    const auto input = stereoNoise (numSamples);

    // The same instance processes the same input at every block size, so state carried from
    // earlier runs must not change the result. An empty difference string means a match.
    for (const int blockSize : torva::test::blockSizes)
    {
        const auto output = plugin.process (input, blockSize);

        EXPECT_EQ (torva::test::processedDifference (output, input, torva::defaultDrive), "")
            << "blocks of " << blockSize;
    }
}

TEST_F (RawVst2, ProcessReplacingNeverAllocatesOrWaits)
{
    if (!torva::test::realtimeGuardWatches())
        GTEST_SKIP() << "no real-time guard on this system";

    // The loaded binary on the host's audio thread: after the first block, no allocation,
    // no wait, and no lock but JUCE's wrapper's own, uncontended, one per block; the host
    // bypasses now and then.
    const auto input = stereoNoise (8192);
    (void) plugin.process (input, 8192); // the first block may set things up
    plugin.realtime = {};

    int blocks = 0;

    for (const int blockSize : { 1, 7, 64, 333, 512, 4096 })
    {
        // blockSize % 20 picks Drive: 1 gives 0.05, 7 gives 0.35, 64 gives 0.2, 333 gives 0.65,
        // 512 gives 0.6 and 4096 gives 0.8. Bypass follows the block size's parity, so only the
        // runs in blocks of 1, 7 and 333 are bypassed.
        plugin.setDrive (0.05f * static_cast<float> (blockSize % 20));
        plugin.dispatch (vst2::op::setBypass, 0, blockSize % 2);
        (void) plugin.process (input, blockSize);
        // Ceiling division counts the blocks process() cuts. For example, 8192 samples in blocks
        // of 333 make 25 blocks: 24 full ones and one of 200.
        blocks += (8192 + blockSize - 1) / blockSize;
    }

    EXPECT_EQ (plugin.realtime.allocations, 0) << plugin.realtime.first;
    EXPECT_EQ (plugin.realtime.deallocations, 0) << plugin.realtime.first;
    EXPECT_EQ (plugin.realtime.waits, 0) << plugin.realtime.first;
    // The lock bound is the block count summed over all six runs.
    EXPECT_LE (plugin.realtime.locks, blocks) << plugin.realtime.first;
}

TEST_F (RawVst2, FixedSignalGivesTheCommittedBits)
{
    // The same bits as the Linux x86-64 build's shaper, through the loaded binary, with
    // Drive automated between blocks. Both channels carry the signal.
    const auto [hash, channelsDiffering] = torva::test::fixedSignalHashInStereo (
        [&] (const Channels& block, float drive)
        {
            // Each block goes through process() whole, so a Drive change takes effect at a block
            // boundary.
            plugin.setDrive (drive);
            return plugin.process (block, static_cast<int> (block.front().size()));
        });

    EXPECT_EQ (hash, torva::test::expectedFixedSignalHash)
        << "the plug-in gives " << torva::test::hexText (hash) << ", the Linux x86-64 build "
        << torva::test::hexText (torva::test::expectedFixedSignalHash);
    EXPECT_EQ (channelsDiffering, 0);
}

TEST_F (RawVst2, AutomatedDriveShapesTheNextBlock)
{
    const auto input = stereoNoise (1024);

    // The same instance carries on from the previous Drive, and each run must match the curve at
    // the new Drive from its first block on.
    for (const float drive : { 0.0f, 0.75f, 1.0f })
    {
        plugin.setDrive (drive);
        const auto output = plugin.process (input, 256);

        EXPECT_EQ (torva::test::processedDifference (output, input, drive), "") << "Drive " << drive;
    }
}

TEST_F (RawVst2, MonoArrangementProcessesOneChannel)
{
    // Kept non-const so its address can be passed; the one arrangement serves as both input and
    // output.
    auto mono = arrangementOf (vst2::arrangement::mono, { vst2::speaker::mono });
    ASSERT_EQ (
        plugin.dispatch (vst2::op::setSpeakerArrangement, 0, reinterpret_cast<std::intptr_t> (&mono), &mono),
        1);

    // A single channel, so process() builds one input pointer and one output pointer per block.
    const Channels input{ torva::test::noise (1000, 3) };
    const auto output = plugin.process (input, 333);
    EXPECT_EQ (torva::test::processedDifference (output, input, torva::defaultDrive), "");
}

TEST_F (RawVst2, SoftBypassPassesTheInputThrough)
{
    // The plug-in answers "bypass" with 1, so a host leaves bypassing to it and only
    // sends the request. While audio plays, the plug-in fades into bypass and out of it;
    // in between the audio comes through untouched (oversampling is off: no latency to
    // keep), and once back it is processed as before.
    ASSERT_EQ (plugin.canDo ("bypass"), 1);
    const auto input = stereoNoise (1000);
    // The fade length in samples at the test rate. Output is compared only after it, so the input
    // must be longer for anything to remain.
    const auto fade = static_cast<std::ptrdiff_t> (torva::crossfadeSamples (torva::test::sampleRate));
    ASSERT_LT (fade, 1000);

    // Cuts the first fade samples off every channel. Output and input are cut the same way, so
    // they stay aligned.
    const auto afterTheFade = [fade] (const Channels& channels)
    {
        Channels rest;

        for (const auto& channel : channels)
            rest.emplace_back (channel.begin() + fade, channel.end());

        return rest;
    };

    (void) plugin.process (input, 256);
    // Bypass is requested only after a first run, so the plug-in is already playing when it gets
    // the request.
    plugin.dispatch (vst2::op::setBypass, 0, 1);
    auto output = afterTheFade (plugin.process (input, 256));

    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ (torva::test::bitDifference (output[c].data(), afterTheFade (input)[c]), "")
            << "bypassed, channel " << c;

    // Leaving bypass fades back as well, so the comparison again starts after the fade.
    plugin.dispatch (vst2::op::setBypass, 0, 0);
    output = afterTheFade (plugin.process (input, 256));

    EXPECT_EQ (torva::test::processedDifference (output, afterTheFade (input), torva::defaultDrive), "")
        << "active again";
}
