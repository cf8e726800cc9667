// The built Torva.clap in a minimal CLAP host of our own (ClapTestHost): found through its
// entry and factory, activated and run block by block with parameter events at chosen
// samples, its state saved and restored, its latency, tail and render mode, and the audio
// thread watched by the real-time guard. The editor cases run under Xvfb
// (host.clap.EditorUnderXvfb).

#include "ClapTestHost.h"
#include "DSP/DriveShaper.h"
#include "Formats/CLAP/ClapIds.h"
#include "ReferenceSignal.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace
{
using torva::test::Channels;
using torva::test::ClapHost;
namespace clap = torva::clap;
namespace clapid = torva::clapid;

// One of the two plug-ins the factory offers, and the parameter of every ClapPlugin case: the ID
// to instantiate plus the channel count, port type and channel feature each case checks against.
struct Kind
{
    // Label used both in the cases' names through kindName and when gtest prints the parameter.
    const char* name;
    const char* id;
    std::uint32_t numChannels;
    const char* portType;
    const char* channelFeature;
};

// gtest finds this overload by argument-dependent lookup and prints the kind's name instead of the
// raw bytes of the struct when a parameterised case fails.
void PrintTo (const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

// The two kinds differ only in these fields; every other expectation in the parameterised cases is
// shared.
const Kind stereo{ "Stereo", clapid::stereo, 2, clap::portTypeStereo, clap::feature::stereo };
const Kind mono{ "Mono", clapid::mono, 1, clap::portTypeMono, clap::feature::mono };

// One noise signal per channel, each with its own seed (21 for channel 0, 22 for channel 1), so
// stereo channels differ and a swapped or mixed channel shows up in the comparisons.
Channels noise (std::uint32_t numChannels, int numSamples)
{
    Channels channels;

    for (std::uint32_t c = 0; c < numChannels; ++c)
        channels.push_back (torva::test::noise (numSamples, 21 + c));

    return channels;
}

// Walks the descriptor's null-terminated array of feature strings; a null array gives an empty
// list, so the comparison fails instead of crashing.
std::vector<std::string> featuresOf (const clap::PluginDescriptor& descriptor)
{
    std::vector<std::string> features;

    for (auto* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    return features;
}

/** Where an impulse comes out: the sample furthest from what silence gives. */
int impulseDelay (ClapHost& host)
{
    // A single 0.5 spike at frame 1000 of 4096 on every channel, leaving 3095 frames after it for
    // a delayed spike to land in.
    Channels impulse (host.numChannels, std::vector<float> (4096, 0.0f));

    for (auto& channel : impulse)
        channel[1000] = 0.5f;

    // The last output frame stands for what silence gives, since the spike has long passed by
    // then; measuring distance from that level rather than from zero still finds the spike if
    // silence comes out at some other level.
    const auto output = host.run (impulse, 64, true);
    const float silence = output[0].back();
    int peak = 0;

    // Only channel 0 is examined, and only a strictly larger distance moves peak, so of equal
    // distances the earliest frame wins.
    for (int i = 0; i < 4096; ++i)
        if (std::abs (output[0][static_cast<size_t> (i)] - silence)
            > std::abs (output[0][static_cast<size_t> (peak)] - silence))
            peak = i;

    // Offset from where the spike went in: with no latency the peak stays at 1000 and 0 is
    // returned; a peak at 1000 + L returns L.
    return peak - 1000;
}

class ClapPlugin : public testing::TestWithParam<Kind>
{
protected:
    // Runs before each parameterised case: a missing factory stops the case with the loader's
    // error text, then a fresh, inactive host instance of this kind is made and its channel count
    // checked.
    void SetUp() override
    {
        ASSERT_NE (torva::test::ClapFile::get().factory, nullptr) << torva::test::ClapFile::get().error;
        host = std::make_unique<ClapHost> (GetParam().id);
        ASSERT_NE (host->plugin, nullptr);
        ASSERT_EQ (host->numChannels, GetParam().numChannels);
    }

    const clap::PluginParams& params() const
    {
        // Dereferenced without a check: every caller relies on the plug-in offering the params
        // extension.
        return *host->extension<clap::PluginParams> (clap::extension::params);
    }

    std::uint32_t latency() const
    {
        // Asks the latency extension on every call, so a value read after a restart reflects the
        // new activation.
        return host->extension<clap::PluginLatency> (clap::extension::latency)->get (host->plugin);
    }

    /** Restarts the plug-in as a host does when the plug-in asks for it. */
    void restartIfAsked()
    {
        // The main-thread callback is where the plug-in's request to restart surfaces; comparing
        // the counter before and after tells whether this call brought one.
        const int before = host->restartRequests;
        host->runMainThreadCallback();

        if (host->restartRequests > before)
        {
            // The plug-in comes back at 48000 Hz and 512 frames whatever it ran at before, which
            // matches every caller's own activation.
            host->deactivate();
            ASSERT_TRUE (host->activate (48000.0, 512));
        }
    }

    // Made anew in SetUp for each case, so no parameter value or state passes from one case to the
    // next.
    std::unique_ptr<ClapHost> host;
};

// Turns each parameter into the suffix of the case's name, giving Plugins/ClapPlugin.X/Stereo and
// Plugins/ClapPlugin.X/Mono.
std::string kindName (const testing::TestParamInfo<Kind>& info)
{
    return info.param.name;
}
} // namespace

// Every TEST_P below runs twice, once per kind.
INSTANTIATE_TEST_SUITE_P (Plugins, ClapPlugin, testing::Values (stereo, mono), kindName);

TEST (ClapFile, OffersAStereoAndAMonoTorva)
{
    const auto& file = torva::test::ClapFile::get();
    ASSERT_NE (file.factory, nullptr) << file.error;

    // Only the major number of the entry's CLAP version is pinned.
    EXPECT_EQ (file.entry->clapVersion.major, 1u);
    // An unknown factory ID gives null rather than the plug-in factory.
    EXPECT_EQ (file.entry->getFactory ("clap.something-else"), nullptr);

    ASSERT_EQ (file.factory->getPluginCount (file.factory), 2u);
    // Indexes run 0 and 1; 2 is one past the end and yields no descriptor.
    EXPECT_EQ (file.factory->getPluginDescriptor (file.factory, 2), nullptr);

    for (std::uint32_t index = 0; index < 2; ++index)
    {
        // Index 0 is expected to be stereo and index 1 mono, the order hosts see when they list by
        // index.
        const auto& kind = index == 0 ? stereo : mono;
        const auto* descriptor = file.factory->getPluginDescriptor (file.factory, index);
        ASSERT_NE (descriptor, nullptr);

        // Hosts store the ID in projects.
        EXPECT_STREQ (descriptor->id, kind.id);
        EXPECT_STREQ (descriptor->name, "Torva");
        EXPECT_STREQ (descriptor->vendor, "Veskaudio");
        EXPECT_STREQ (descriptor->version, "1.1.0");
        EXPECT_TRUE (clap::isCompatible (descriptor->clapVersion));
        // The vector comparison is element by element, so the order of the features is checked as
        // well as their presence.
        EXPECT_EQ (featuresOf (*descriptor),
                   (std::vector<std::string>{ clap::feature::audioEffect,
                                              clap::feature::distortion,
                                              kind.channelFeature }));
    }

    // An ID the factory does not know leaves the host without a plug-in instead of failing the
    // test.
    ClapHost unknown ("com.veskaudio.torva.surround");
    EXPECT_EQ (unknown.plugin, nullptr);
}

TEST_P (ClapPlugin, HasOneMainPortEachWayThatMayBeProcessedInPlace)
{
    const auto* ports = host->extension<clap::PluginAudioPorts> (clap::extension::audioPorts);
    ASSERT_NE (ports, nullptr);

    // Input and output are checked alike; only the port name differs between them.
    for (const bool isInput : { true, false })
    {
        EXPECT_EQ (ports->count (host->plugin, isInput), 1u);

        clap::AudioPortInfo info{};
        ASSERT_TRUE (ports->get (host->plugin, 0, isInput, &info));
        EXPECT_EQ (info.id, 0u);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        // Exactly the main flag, with no other bits set.
        EXPECT_EQ (info.flags, clap::audioPortFlag::isMain);
        EXPECT_EQ (info.channelCount, GetParam().numChannels);
        EXPECT_STREQ (info.portType, GetParam().portType);
        // inPlacePair names port 0 on the other side, so the host may hand the plug-in one buffer
        // as both input and output.
        EXPECT_EQ (info.inPlacePair, 0u);

        // Port index 1 does not exist on either side.
        EXPECT_FALSE (ports->get (host->plugin, 1, isInput, &info));
    }
}

TEST_P (ClapPlugin, OffersDriveAndABypass)
{
    ASSERT_EQ (params().count (host->plugin), 2u);

    // Default values compare exactly as doubles: the bypass default must be exactly 0.0 and
    // Drive's the float default widened.
    const struct
    {
        clap::Id id;
        const char* name;
        std::uint32_t flags;
        double defaultValue;
    } expected[] = {
        { clapid::drive,
          "Drive",
          clap::paramFlag::isAutomatable,
          static_cast<double> (torva::defaultDrive) },
        { clapid::bypass,
          "Bypass",
          clap::paramFlag::isBypass | clap::paramFlag::isStepped | clap::paramFlag::isAutomatable,
          0.0 },
    };

    // Parameter order is checked too: Drive at index 0, Bypass at index 1.
    for (std::uint32_t index = 0; index < 2; ++index)
    {
        clap::ParamInfo info{};
        ASSERT_TRUE (params().getInfo (host->plugin, index, &info));
        EXPECT_EQ (info.id, expected[index].id);
        EXPECT_STREQ (info.name, expected[index].name);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.flags, expected[index].flags) << info.name;
        EXPECT_EQ (info.minValue, 0.0);
        EXPECT_EQ (info.maxValue, 1.0);
        EXPECT_EQ (info.defaultValue, expected[index].defaultValue) << info.name;
        // The value read back before any flush or state load equals the advertised default.
        EXPECT_EQ (host->value (info.id), info.defaultValue) << info.name;
    }

    clap::ParamInfo info{};
    // Index 2 is past the end and ID 7 belongs to no parameter; both calls report failure.
    EXPECT_FALSE (params().getInfo (host->plugin, 2, &info));
    double value = 0.0;
    EXPECT_FALSE (params().getValue (host->plugin, 7, &value));
}

TEST_P (ClapPlugin, DriveTextIsTheOtherFormats)
{
    // The expected texts show the fraction cut off rather than rounded (0.999 gives 99 %), 1e12
    // giving the largest int, and NaN reading as 0 %.
    const struct
    {
        double value;
        const char* text;
    } values[] = { { 0.0, "0 %" },          { 0.2, "20 %" },   { 1.0, "100 %" },
                   { 0.53, "52 %" },        { 0.999, "99 %" }, { 1.0e12, "2147483647 %" },
                   { std::nan (""), "0 %" } };

    for (const auto& value : values)
        EXPECT_EQ (host->text (clapid::drive, value.value), value.text) << value.value;

    EXPECT_EQ (host->text (clapid::bypass, 0.0), "Off");
    EXPECT_EQ (host->text (clapid::bypass, 1.0), "On");
    // ID 7 has no parameter, so the host gets its marker text for a refused call.
    EXPECT_EQ (host->text (7, 0.0), "(refused)");

    // A short buffer gets the text cut short, still terminated.
    char shortBuffer[3] = { 'x', 'x', 'x' };
    ASSERT_TRUE (params().valueToText (host->plugin, clapid::drive, 1.0, shortBuffer, sizeof (shortBuffer)));
    EXPECT_STREQ (shortBuffer, "10");

    // Typed text parses to a float value widened to double: "53 %" gives 0.530000031f, not 0.53,
    // and "52.5" without a percent sign still reads as 52.5 %. Bypass takes "On" and also
    // lower-case "off".
    const struct
    {
        clap::Id id;
        const char* text;
        double value;
    } typed[] = { { clapid::drive, "35 %", static_cast<double> (0.35f) },
                  { clapid::drive, "53 %", static_cast<double> (0.530000031f) },
                  { clapid::drive, "52.5", static_cast<double> (0.525f) },
                  { clapid::bypass, "On", 1.0 },
                  { clapid::bypass, "off", 0.0 } };

    for (const auto& entry : typed)
    {
        // Starting at -1 catches a call that reports success without writing the value.
        double value = -1.0;
        EXPECT_TRUE (params().textToValue (host->plugin, entry.id, entry.text, &value)) << entry.text;
        EXPECT_EQ (value, entry.value) << entry.text;
    }

    // Text without a number names no value.
    for (const auto& [id, text] : { std::pair (clapid::drive, "loud"),
                                    std::pair (clapid::drive, "5 dB"),
                                    std::pair (clapid::bypass, "maybe") })
    {
        double value = -1.0;
        // "5 dB" has a number, but with a unit other than %, and is refused as well.
        EXPECT_FALSE (params().textToValue (host->plugin, id, text, &value)) << text;
    }
}

TEST_P (ClapPlugin, ProcessesLikeTheProcessorAtEveryRateBlockSizeAndBufferLayout)
{
    // The same 4096 frames feed every rate and block size, so each run compares against the same
    // reference at the default Drive.
    const auto input = noise (GetParam().numChannels, 4096);

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const std::uint32_t blockSize : { 1u, 7u, 64u, 333u, 512u })
        {
            // Each rate and block size gets its own activation, ended by deactivate before the
            // next combination.
            ASSERT_TRUE (host->activate (rate, blockSize));

            // Both buffer layouts run back to back in the same activation, so the second run also
            // shows that the first left no state behind.
            for (const bool inPlace : { true, false })
                EXPECT_EQ (torva::test::processedDifference (host->run (input, blockSize, inPlace),
                                                          input,
                                                          torva::defaultDrive),
                           "")
                    << rate << " Hz, blocks of " << blockSize
                    << (inPlace ? ", in place" : ", separate buffers");

            host->deactivate();
        }
}

TEST_P (ClapPlugin, DriveEventTakesEffectAtItsSample)
{
    // Drive 0.8 from sample k of a 512-sample block: the frames before k are shaped at 0.2,
    // the rest at 0.8, each part with its own level compensation, as two blocks split at k are.
    const auto input = noise (GetParam().numChannels, 512);
    // Activated once; each k below starts from Drive reset by flush, not from a fresh instance.
    ASSERT_TRUE (host->activate (48000.0, 512));

    for (const std::uint32_t k : { 0u, 1u, 100u, 256u, 511u })
    {
        // Puts Drive back to its default before each run, since the previous run's event left it
        // at 0.8.
        host->flush ({ { 0, clapid::drive, torva::defaultDrive } });
        const auto output = host->run (input, 512, true, { { k, clapid::drive, 0.8 } });

        // For k = 0 the before part is empty and all 512 frames must match shaping at 0.8; for k =
        // 511 only the last frame does.
        Channels before, after, outputAfter;

        for (size_t c = 0; c < input.size(); ++c)
        {
            before.emplace_back (input[c].begin(), input[c].begin() + k);
            after.emplace_back (input[c].begin() + k, input[c].end());
            outputAfter.emplace_back (output[c].begin() + k, output[c].end());
        }

        // The whole output is compared against just the first k input frames at the default Drive,
        // then its tail from k against the remaining frames at 0.8.
        EXPECT_EQ (torva::test::processedDifference (output, before, torva::defaultDrive), "")
            << "before " << k;
        EXPECT_EQ (torva::test::processedDifference (outputAfter, after, 0.8f), "") << "from " << k;
        // The parameter reads back as the float 0.8f widened, so the stored value has float
        // precision.
        EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.8f));
    }
}

TEST_P (ClapPlugin, EventsInsideABlockEqualBlocksSplitAtThem)
{
    // With oversampling too, whose filters carry state from piece to piece: a block with
    // events gives the bits of the same frames sent as blocks that end where the events are.
    const auto input = noise (GetParam().numChannels, 512);
    // Two changes share time 200; in the split run they are flushed in list order, so 0.6 lands
    // after 1.0 and holds from frame 200 on.
    const std::vector<ClapHost::ParamChange> changes{ { 3, clapid::drive, 0.05 },
                                                      { 200, clapid::drive, 1.0 },
                                                      { 200, clapid::drive, 0.6 }, // the later one wins
                                                      { 350, clapid::drive, 0.35 } };

    for (const char* settings :
         { "<VESKTORVASETTINGS Drive=\"0.2\"/>", "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"4\"/>" })
    {
        // Two fresh instances with identical state, so any difference comes only from how the
        // frames are delivered.
        ClapHost oneBlock (GetParam().id), splitBlocks (GetParam().id);

        for (auto* instance : { &oneBlock, &splitBlocks })
        {
            ASSERT_TRUE (instance->loadState (torva::test::stateEnvelope (settings)));
            ASSERT_TRUE (instance->activate (48000.0, 512));
        }

        // The whole block runs with separate buffers and the pieces run in place, so the
        // comparison crosses buffer layouts too.
        const auto whole = oneBlock.run (input, 512, false, changes);

        Channels pieces (input.size());
        std::uint32_t start = 0;

        // Piece boundaries are the event times plus the block's end: frames 0 to 3, 3 to 200, 200
        // to 350 and 350 to 512.
        for (const std::uint32_t end : { 3u, 200u, 350u, 512u })
        {
            Channels piece;

            for (const auto& channel : input)
                piece.emplace_back (channel.begin() + start, channel.begin() + end);

            const auto output = splitBlocks.run (piece, end - start, true);

            for (size_t c = 0; c < input.size(); ++c)
                pieces[c].insert (pieces[c].end(), output[c].begin(), output[c].end());

            // After the piece ending at frame 3 runs, the event at time 3 is flushed, so it holds
            // from the first frame of the next piece, just as it holds from frame 3 of the whole
            // block. The end at 512 matches no event.
            for (const auto& change : changes)
                if (change.time == end)
                    splitBlocks.flush ({ { 0, change.id, change.value } });

            start = end;
        }

        // Bit for bit, not within a tolerance: the oversampling filters' state must carry across
        // the pieces unchanged.
        for (size_t c = 0; c < input.size(); ++c)
            EXPECT_EQ (torva::test::bitDifference (whole[c].data(), pieces[c]), "")
                << settings << ", channel " << c;
    }
}

TEST_P (ClapPlugin, FlushSetsParametersWithoutAudio)
{
    // Inactive, on the main thread, and active, between blocks.
    host->flush ({ { 0, clapid::drive, 0.65 } });
    // Read back as the float 0.65f widened, as every Drive value is.
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.65f));

    ASSERT_TRUE (host->activate (48000.0, 512));
    const auto input = noise (GetParam().numChannels, 512);
    EXPECT_EQ (torva::test::processedDifference (host->run (input, 512, true), input, 0.65f), "");

    // Two parameters in one flush both take effect.
    host->flush ({ { 0, clapid::drive, 0.1 }, { 0, clapid::bypass, 1.0 } });
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.1f));
    EXPECT_EQ (host->value (clapid::bypass), 1.0);

    // Bypass goes off before the check, so the block is shaped at the Drive set while bypass was
    // on.
    host->flush ({ { 0, clapid::bypass, 0.0 } });
    EXPECT_EQ (torva::test::processedDifference (host->run (input, 512, true), input, 0.1f), "");

    // Host automation goes one way: nothing comes back.
    EXPECT_TRUE (host->outputEvents.empty());
}

TEST_P (ClapPlugin, BypassPlaysTheInput)
{
    ASSERT_TRUE (host->activate (48000.0, 512));
    // 8192 frames run as 16 blocks of 512; the bypass switched on at frame 300 has 14 more blocks
    // to settle before the last one is compared.
    const auto input = noise (GetParam().numChannels, 8192);

    // Switched on at a sample of the first block; long after, the output is the input
    // (oversampling is off: no latency to keep).
    const auto output = host->run (input, 512, false, { { 300, clapid::bypass, 1.0 } });
    EXPECT_EQ (host->value (clapid::bypass), 1.0);

    for (size_t c = 0; c < input.size(); ++c)
    {
        // Only the final 512 frames must equal the input exactly; frames around the switch are
        // left unchecked.
        const std::vector<float> lastBlock (input[c].end() - 512, input[c].end());
        EXPECT_EQ (torva::test::bitDifference (output[c].data() + 8192 - 512, lastBlock), "") << "channel " << c;
    }

    // And off again: shaped as before.
    host->flush ({ { 0, clapid::bypass, 0.0 } });
    const auto afterwards = noise (GetParam().numChannels, 8192);
    const auto shaped = host->run (afterwards, 512, true);

    // The last block is compared bit for bit with those 512 frames processed alone.
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ (torva::test::bitDifference (
                       shaped[c].data() + 8192 - 512,
                       torva::test::processedByTorva ({ afterwards[c].end() - 512, afterwards[c].end() },
                                                   torva::defaultDrive)),
                   "")
            << "channel " << c;
}

TEST_P (ClapPlugin, BypassKeepsTheReportedLatency)
{
    // With oversampling on, a bypassed impulse comes out as late as a processed one: the
    // latency the host compensates does not change with the bypass.
    ASSERT_TRUE (
        host->loadState (torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\"/>")));
    ASSERT_TRUE (host->activate (48000.0, 512));
    // Read after activation with eight-times oversampling; it must be positive for the comparisons
    // below to tell bypass from no latency.
    const auto latency = static_cast<int> (this->latency());
    ASSERT_GT (latency, 0);
    EXPECT_EQ (impulseDelay (*host), latency);

    const Channels silence (GetParam().numChannels, std::vector<float> (4096, 0.0f));
    // Bypass switches on at frame 100 of silence; the 4096 silent frames let the switch finish
    // before the next impulse is measured.
    host->run (silence, 512, true, { { 100, clapid::bypass, 1.0 } });
    EXPECT_EQ (impulseDelay (*host), latency);
    // The reported latency, not only the measured delay, stays as it was.
    EXPECT_EQ (this->latency(), static_cast<std::uint32_t> (latency));

    host->run (silence, 512, true, { { 100, clapid::bypass, 0.0 } });
    EXPECT_EQ (impulseDelay (*host), latency);
}

TEST_P (ClapPlugin, StateIsTheSettingsEnvelope)
{
    // The bytes every format stores, taken whole or a few at a time.
    EXPECT_EQ (host->saveState(), torva::test::defaultStateEnvelope());
    EXPECT_EQ (host->saveState (7), torva::test::defaultStateEnvelope());

    host->flush ({ { 0, clapid::drive, 0.75 } });
    const auto state = host->saveState();
    // The envelope carries Drive as the text 0.75, from the value set by the flush above.
    EXPECT_EQ (state, torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.75\"/>"));

    // Restored in a fresh instance, read a byte at a time; the host rescans the values.
    ClapHost fresh (GetParam().id);
    EXPECT_EQ (fresh.value (clapid::drive), static_cast<double> (torva::defaultDrive));
    EXPECT_TRUE (fresh.loadState (state, 1));
    EXPECT_EQ (fresh.value (clapid::drive), static_cast<double> (0.75f));
    // Exactly one rescan, of values only: the load changes no parameter info or count.
    EXPECT_EQ (fresh.rescans, std::vector<std::uint32_t>{ clap::paramRescan::values });
    // The fresh instance saves the very bytes it loaded.
    EXPECT_EQ (fresh.saveState(), state);

    // A restored value is the host's to rescan: no automation events come back.
    fresh.flush();
    EXPECT_TRUE (fresh.outputEvents.empty());
}

TEST_P (ClapPlugin, RestoredDriveIsClampedAsInEveryFormat)
{
    const struct
    {
        const char* settings;
        float drive;
    } states[] = { { "<VESKTORVASETTINGS Drive=\"1.5\"/>", 1.0f },
                   { "<VESKTORVASETTINGS Drive=\"-3\"/>", 0.0f },
                   { "<VESKTORVASETTINGS Drive=\"0.35\" Oversampling=\"4\"/>", 0.35f } };

    // Each state loads into the same instance: 1.5 reads back as 1 and -3 as 0, and an in-range
    // 0.35 passes unchanged alongside an oversampling setting.
    for (const auto& state : states)
    {
        EXPECT_TRUE (host->loadState (torva::test::stateEnvelope (state.settings))) << state.settings;
        EXPECT_EQ (host->value (clapid::drive), static_cast<double> (state.drive)) << state.settings;
    }
}

TEST_P (ClapPlugin, DamagedOrBrokenStateChangesNothing)
{
    host->flush ({ { 0, clapid::drive, 0.4 } });
    // The reference that every ignored or refused load below must leave untouched.
    const auto before = host->saveState();

    auto truncated = torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.9\"/>");
    // Dropping the last 10 bytes leaves an envelope cut short, which still loads without error.
    truncated.resize (truncated.size() - 10);

    // Bytes that are not an envelope are read and ignored, as in every format; a stream
    // that fails, or one far larger than any state of Torva's, is refused.
    EXPECT_TRUE (host->loadState ({}));
    EXPECT_TRUE (host->loadState (truncated));
    EXPECT_TRUE (host->loadState (torva::test::stateEnvelope ("<OTHERPLUGIN Drive=\"0.9\"/>")));
    EXPECT_FALSE (host->loadState (torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.9\"/>"), 16, 20));
    // 4 << 20 is 4194304 bytes of 'x', which is refused.
    EXPECT_FALSE (host->loadState (std::vector<unsigned char> (4 << 20, 'x')));

    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.4f));
    // The saved bytes are compared as well as Drive, so no other setting may have changed either.
    EXPECT_EQ (host->saveState(), before);
}

TEST_P (ClapPlugin, LatencyFollowsOversamplingThroughARestart)
{
    ASSERT_TRUE (host->activate (48000.0, 512));
    // Oversampling is off in the default state, so the first activation has no latency.
    EXPECT_EQ (latency(), 0u);

    // A project that turns oversampling on, loaded while the plug-in plays: it asks to be
    // restarted, and tells the host of the new latency as it is activated again.
    ASSERT_TRUE (
        host->loadState (torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"8\"/>")));
    // Loading while active does not restart on the spot: it asks for a main-thread callback, from
    // which the restart request comes.
    EXPECT_GT (host->callbackRequests, 0);
    restartIfAsked();
    // One restart and one latency-change notice for this change of oversampling.
    EXPECT_EQ (host->restartRequests, 1);
    EXPECT_EQ (host->latencyChanges, 1);
    const auto oversampled = latency();
    EXPECT_GT (oversampled, 0u);
    // The measured delay equals the reported latency, so a host's compensation lines up.
    EXPECT_EQ (impulseDelay (*host), static_cast<int> (oversampled));

    ASSERT_TRUE (host->loadState (torva::test::defaultStateEnvelope()));
    restartIfAsked();
    EXPECT_EQ (host->restartRequests, 2);
    EXPECT_EQ (host->latencyChanges, 2);
    EXPECT_EQ (latency(), 0u);
    // Back at the defaults the impulse comes out at its own frame.
    EXPECT_EQ (impulseDelay (*host), 0);

    // The same settings again ask for nothing.
    ASSERT_TRUE (host->loadState (torva::test::defaultStateEnvelope()));
    restartIfAsked();
    // The counter stays at 2: loading the current settings again neither restarts nor changes the
    // latency.
    EXPECT_EQ (host->restartRequests, 2);
}

TEST_P (ClapPlugin, OfflineRenderPlaysTheRenderingFactor)
{
    const auto* render = host->extension<clap::PluginRender> (clap::extension::render);
    ASSERT_NE (render, nullptr);
    // The plug-in does not demand real-time processing, so a host may render faster or slower than
    // real time.
    EXPECT_FALSE (render->hasHardRealtimeRequirement (host->plugin));

    ASSERT_TRUE (host->loadState (
        torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.2\" RenderOversampling=\"16\"/>")));
    ASSERT_TRUE (host->activate (48000.0, 512));
    EXPECT_EQ (latency(), 0u);

    // Switching to offline brings in the rendering factor and its latency, which takes a restart.
    EXPECT_TRUE (render->set (host->plugin, clap::renderMode::offline));
    restartIfAsked();
    const auto rendering = latency();
    EXPECT_GT (rendering, 0u);
    EXPECT_EQ (impulseDelay (*host), static_cast<int> (rendering));

    EXPECT_TRUE (render->set (host->plugin, clap::renderMode::realtime));
    restartIfAsked();
    EXPECT_EQ (latency(), 0u);
    // Two restarts in all: one into offline mode and one back to real time.
    EXPECT_EQ (host->restartRequests, 2);

    // 7 is neither mode and is refused.
    EXPECT_FALSE (render->set (host->plugin, 7));
}

TEST_P (ClapPlugin, TailIsHowLongTheFiltersRing)
{
    const auto* tail = host->extension<clap::PluginTail> (clap::extension::tail);
    ASSERT_NE (tail, nullptr);
    ASSERT_TRUE (host->activate (48000.0, 512));

    // The curve has no memory: without oversampling nothing rings on.
    EXPECT_EQ (tail->get (host->plugin), 0u);

    // With it, the filters' impulse response, latency included: the same number of samples
    // at every rate, as the latency is.
    ASSERT_TRUE (
        host->loadState (torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\"/>")));
    std::uint32_t samples = 0;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Each rate, the first included, starts from a deactivated plug-in, so the state loaded
        // above takes effect at every activation.
        host->deactivate();
        ASSERT_TRUE (host->activate (rate, 512));

        // The tail is taken at the first rate, 44100 Hz; later rates must report the same count.
        if (samples == 0)
            samples = tail->get (host->plugin);

        // The ringing lasts past the delayed peak, so the tail exceeds the latency.
        EXPECT_GT (samples, latency()) << rate;
        EXPECT_EQ (tail->get (host->plugin), samples) << rate;
    }
}

TEST_P (ClapPlugin, AudioThreadNeverAllocatesLocksOrWaits)
{
    // Without the guard the sections below would record nothing, so the case is skipped rather
    // than passed.
    if (!torva::test::realtimeGuardWatches())
        GTEST_SKIP() << "no real-time guard on this system";

    for (const char* settings :
         { "<VESKTORVASETTINGS Drive=\"0.2\"/>", "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\"/>" })
    {
        // Loading state and activating happen outside any guarded section; only the process calls
        // below are watched.
        ClapHost instance (GetParam().id);
        ASSERT_TRUE (instance.loadState (torva::test::stateEnvelope (settings)));
        ASSERT_TRUE (instance.activate (48000.0, 512));

        // buffers is written in place and receives every output; separate stays as it is and
        // serves as input to the blocks that are not in place.
        auto buffers = noise (GetParam().numChannels, 512);
        const auto separate = noise (GetParam().numChannels, 512);
        std::vector<float*> outputs, inputs;

        for (size_t c = 0; c < buffers.size(); ++c)
        {
            outputs.push_back (buffers[c].data());
            // const_cast only makes the pointer fit the float* array the process call takes.
            inputs.push_back (const_cast<float*> (separate[c].data()));
        }

        // Everything the host hands over is made before the audio thread runs.
        const struct
        {
            std::uint32_t frames;
            bool inPlace;
            std::vector<ClapHost::ParamChange> changes;
        } blocks[] = {
            { 512, true, {} },
            { 512,
              false,
              { { 0, clapid::drive, 0.05 }, { 17, clapid::drive, 0.9 }, { 511, clapid::drive, 0.4 } } },
            { 1, true, { { 0, clapid::bypass, 1.0 } } },
            { 333, false, { { 100, clapid::bypass, 0.0 }, { 200, clapid::drive, 1.0 } } },
            { 64, true, { { 10, clapid::bypass, 1.0 }, { 20, clapid::bypass, 0.0 } } },
            { 512, true, {} },
        };

        torva::test::RealtimeViolations seen;

        // Three passes over the list, so later blocks also run on the state left by earlier ones,
        // such as bypass last turned off inside the 64-frame block.
        for (int round = 0; round < 3; ++round)
            for (const auto& block : blocks)
            {
                // A section is opened and closed around each of the 18 process calls (3 passes × 6
                // blocks), and their violations are summed.
                const torva::test::ScopedRealtimeSection section;
                EXPECT_EQ (instance.process (block.inPlace ? outputs.data() : inputs.data(),
                                             outputs.data(),
                                             block.frames,
                                             block.changes),
                           clap::processStatus::continueProcessing);
                seen += section.violations();
            }

        EXPECT_EQ (seen.total(), 0) << seen.first << ", " << settings;
    }
}

TEST_P (ClapPlugin, OddCallsFromTheHostAreSafe)
{
    auto buffers = noise (GetParam().numChannels, 512);
    std::vector<float*> channels;

    for (auto& channel : buffers)
        channels.push_back (channel.data());

    // Before activation there is nothing to play.
    EXPECT_EQ (host->process (channels.data(), channels.data(), 512), clap::processStatus::error);
    ASSERT_TRUE (host->activate (48000.0, 512));

    // Events that are not Torva's, too short, out of order or beyond the block.
    struct Events
    {
        std::vector<clap::ParamValueEvent> events;

        static std::uint32_t size (const clap::InputEvents* list)
        {
            return static_cast<std::uint32_t> (static_cast<Events*> (list->context)->events.size());
        }

        static const clap::EventHeader* get (const clap::InputEvents* list, std::uint32_t index)
        {
            // Returns the header's address; the rest of each event sits right behind it, since the
            // vector holds whole ParamValueEvent entries.
            return &static_cast<Events*> (list->context)->events[index].header;
        }
    } odd;

    // Builds a parameter value event with a chosen header size, time, event space and type, and
    // flags of 0.
    const auto event = [] (std::uint32_t size,
                           std::uint32_t time,
                           std::uint16_t space,
                           std::uint16_t type,
                           clap::Id id,
                           double value)
    {
        clap::ParamValueEvent e{};
        e.header = { size, time, space, type, 0 };
        e.paramId = id;
        e.value = value;
        return e;
    };

    // In order: event space 7, a size of 20 (smaller than the event), a paramMod instead of a
    // paramValue, unknown ID 99, then valid Drive events at 400, at 100 (out of order after it)
    // and at 90000, far beyond the 512 frames.
    odd.events = {
        event (sizeof (clap::ParamValueEvent), 10, 7, clap::eventType::paramValue, clapid::drive, 0.9),
        event (20, 10, 0, clap::eventType::paramValue, clapid::drive, 0.9),
        event (sizeof (clap::ParamValueEvent), 10, 0, clap::eventType::paramMod, clapid::drive, 0.9),
        event (sizeof (clap::ParamValueEvent), 10, 0, clap::eventType::paramValue, 99, 0.9),
        event (sizeof (clap::ParamValueEvent), 400, 0, clap::eventType::paramValue, clapid::drive, 0.3),
        event (sizeof (clap::ParamValueEvent), 100, 0, clap::eventType::paramValue, clapid::drive, 0.6),
        event (sizeof (clap::ParamValueEvent), 90000, 0, clap::eventType::paramValue, clapid::drive, 0.7)
    };
    // Context, count and accessor, in the order of the InputEvents fields.
    const clap::InputEvents oddList{ &odd, Events::size, Events::get };

    // The same channel pointers serve as input and output, so the block runs in place; there are
    // no 64-bit pointers, and latency and constant mask are zero.
    const clap::AudioBuffer audio{ channels.data(), nullptr, GetParam().numChannels, 0, 0 };
    clap::AudioBuffer output = audio;

    clap::Process block{};
    block.framesCount = 512;
    block.audioInputs = &audio;
    block.audioOutputs = &output;
    block.audioInputsCount = block.audioOutputsCount = 1;
    block.inEvents = &oddList;
    block.outEvents = nullptr;
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::continueProcessing);
    // Drive ends at 0.7: the last valid event counts even at a time past the block, overriding 0.3
    // and 0.6.
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.7f));

    // No events, no input (silence), zero frames, no output.
    block.inEvents = nullptr;
    // With no input port the input counts as silence: the output, written over buffers, must equal
    // 512 zeros processed at 0.7.
    block.audioInputsCount = 0;
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::continueProcessing);
    EXPECT_EQ (torva::test::bitDifference (buffers[0].data(),
                                        torva::test::processedByTorva (std::vector<float> (512, 0.0f), 0.7f)),
               "");

    block.framesCount = 0;
    // Zero frames is not an error.
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::continueProcessing);

    block.framesCount = 512;
    // No output buffer is an error, even with the same events.
    block.audioOutputsCount = 0;
    block.inEvents = &oddList;
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::error);
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.7f));

    // A host that activates with nothing to play gets no plug-in to play it.
    host->deactivate();
    // The arguments are sample rate, minimum frames and maximum frames; a rate of 0 and a maximum
    // of 0 frames are both refused.
    EXPECT_FALSE (host->plugin->activate (host->plugin, 0.0, 1, 512));
    EXPECT_FALSE (host->plugin->activate (host->plugin, 48000.0, 1, 0));
}

#ifndef _WIN32
// ---------------------------------------------------------------------------
// The editor, embedded in a window of the host's on a virtual display. (On Windows the
// plug-in embeds in the host's HWND; these cases drive X11.)

namespace
{
/** A home folder of the test's own while it lives (HOME points there): the editor size
    it stores reaches no other test.
*/
class ScratchHome final
{
public:
    // Keeps the old HOME, or an empty string when it is unset, and makes a folder beneath it whose
    // name has a random number in it, so concurrent runs do not share it.
    ScratchHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
        , home (std::filesystem::path (previous) / ("clap-editor-" + std::to_string (std::random_device{}())))
    {
        std::filesystem::create_directories (home);
        setenv ("HOME", home.c_str(), 1);
    }

    // Restores the previous HOME before removing the folder; a HOME that was unset comes back as
    // an empty string, not unset.
    ~ScratchHome()
    {
        setenv ("HOME", previous.c_str(), 1);
        std::filesystem::remove_all (home);
    }

    /** As the panel's menu keeps it: per user, never in a project. */
    void storeEditorSize (int percent) const
    {
        // Written under HOME, where the plug-in looks for its per-user settings; the percent lands
        // in the editorSize value, e.g. 150 turns the 300-pixel panel into 450.
        const auto folder = home / ".config" / "Veskaudio";
        std::filesystem::create_directories (folder);
        std::ofstream (folder / "Torva.settings")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorSize\" val=\""
            << percent << "\"/>\n</PROPERTIES>\n";
    }

private:
    // HOME as it was when the object was made, put back by the destructor.
    std::string previous;
    // The scratch folder, removed with all its contents by the destructor.
    std::filesystem::path home;
};

class ClapEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a display no window can be opened, so the case is skipped instead of failed.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display (host.clap.EditorUnderXvfb runs this under Xvfb)";

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        // XTest supplies the fake pointer and button events the editor cases use.
        ASSERT_TRUE (XTestQueryExtension (display, &event, &error, &major, &minor));

        // The host's window, at the screen's corner: no window manager moves it.
        hostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 700, 700, 0, 0, 0);
        XMapWindow (display, hostWindow);
        // XSync makes sure the window exists on the server before the plug-in is given it as
        // parent.
        XSync (display, False);

        host = std::make_unique<ClapHost> (clapid::stereo);
        ASSERT_NE (host->plugin, nullptr);
        gui = host->extension<clap::PluginGui> (clap::extension::gui);
        ASSERT_NE (gui, nullptr);
    }

    // The host goes first, so the plug-in and its editor are gone before their parent window and
    // the display connection.
    void TearDown() override
    {
        host.reset();

        if (display != nullptr)
        {
            XDestroyWindow (display, hostWindow);
            XCloseDisplay (display);
        }
    }

    /** The plug-in's window inside the host's, once there is one. */
    Window pluginWindow() const
    {
        // XQueryTree lists children from bottom to top, so the last is the topmost; 0 comes back
        // while the host window has none.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, hostWindow, &root, &parent, &children, &count);
        const Window child = count > 0 ? children[count - 1] : 0;
        XFree (children);
        return child;
    }

    XWindowAttributes attributesOf (Window window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window, &attributes);
        return attributes;
    }

    /** A real pointer event at a point of a window, then the host's loop for a while. */
    void pointerAt (Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        // XTest's motion event with screen -1 takes root coordinates, so the point in the window
        // is translated first.
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XFlush (display);
        // The host's loop runs for 30 so the editor's timers and file descriptors can handle the
        // event.
        host->runLoopFor (30);
    }

    void button (unsigned int number, bool pressed)
    {
        // Button 1 is the left button and 3 the right one; the event applies at once
        // (CurrentTime).
        XTestFakeButtonEvent (display, number, pressed ? True : False, CurrentTime);
        XFlush (display);
        host->runLoopFor (30);
    }

    // Top-level windows mapped right now; comparing two calls reveals a newly opened popup menu.
    std::vector<Window> viewableTopLevelWindows() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
        std::vector<Window> viewable;

        for (unsigned int i = 0; i < count; ++i)
            if (attributesOf (children[i]).map_state == IsViewable)
                viewable.push_back (children[i]);

        XFree (children);
        return viewable;
    }

    Display* display = nullptr;
    Window hostWindow = 0;
    std::unique_ptr<ClapHost> host;
    const clap::PluginGui* gui = nullptr;
};
} // namespace

TEST (ClapEditorHost, WithoutTimersOrFileDescriptorsThereIsNoEditor)
{
    // Nothing would run JUCE's loop.
    ClapHost host (clapid::stereo, { clap::extension::timerSupport, clap::extension::posixFdSupport });
    ASSERT_NE (host.plugin, nullptr);
    const auto* gui = host.extension<clap::PluginGui> (clap::extension::gui);
    ASSERT_NE (gui, nullptr);
    EXPECT_FALSE (gui->create (host.plugin, clap::windowApi::x11, false));
}

TEST_F (ClapEditor, EmbedsThePanelAndTellsTheHostOfADrag)
{
    ScratchHome home;

    // Only embedded X11 is offered here: floating windows and Win32 are refused.
    EXPECT_TRUE (gui->isApiSupported (host->plugin, clap::windowApi::x11, false));
    EXPECT_FALSE (gui->isApiSupported (host->plugin, clap::windowApi::x11, true));
    EXPECT_FALSE (gui->isApiSupported (host->plugin, clap::windowApi::win32, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (host->plugin, &api, &floating));
    EXPECT_STREQ (api, clap::windowApi::x11);
    EXPECT_FALSE (floating);
    // A floating create is refused before the embedded one succeeds.
    EXPECT_FALSE (gui->create (host->plugin, clap::windowApi::x11, true));

    ASSERT_TRUE (gui->create (host->plugin, clap::windowApi::x11, false));
    // Creating the editor registers timers and file descriptors with the host, which drive its
    // message loop.
    EXPECT_FALSE (host->timers.empty());
    EXPECT_FALSE (host->fds.empty()) << "JUCE's message queue, at least";
    EXPECT_FALSE (gui->canResize (host->plugin));
    // The hints start out true so that a call returning without writing them is caught.
    clap::GuiResizeHints hints{ true, true, false, 0, 0 };
    ASSERT_TRUE (gui->getResizeHints (host->plugin, &hints));
    EXPECT_FALSE (hints.canResizeHorizontally || hints.canResizeVertically);

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->setScale (host->plugin, 1.0));
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    // 300 × 300 at scale 1 when no size is stored.
    EXPECT_EQ (width, 300u);
    EXPECT_EQ (height, 300u);

    clap::Window window{ clap::windowApi::x11, { nullptr } };
    window.x11 = hostWindow;
    ASSERT_TRUE (gui->setParent (host->plugin, &window));
    ASSERT_TRUE (gui->show (host->plugin));

    Window panel = 0;
    // Waits until the panel exists inside the host window and is mapped.
    ASSERT_TRUE (host->runLoopUntil (
        [&]
        {
            panel = pluginWindow();
            return panel != 0 && attributesOf (panel).map_state == IsViewable;
        }));
    EXPECT_EQ (attributesOf (panel).width, 300);
    EXPECT_EQ (attributesOf (panel).height, 300);

    // Automation moves the knob: the host sets Drive, the panel follows on its next poll.
    host->flush ({ { 0, clapid::drive, 0.3 } });
    // Time for the editor's poll to pick up Drive 0.3, the starting point of the drag.
    host->runLoopFor (150);

    // Up 50 pixels from the knob's centre: 50 of the 250 that span the range.
    pointerAt (panel, 150, 150);
    button (1, true);

    // Ten motion events from y = 145 to 100 in steps of 5 pixels, 2 pixels to the right of the
    // centre: 50 pixels up in all.
    for (int y = 145; y >= 100; y -= 5)
        pointerAt (panel, 152, y);

    button (1, false);
    host->runLoopFor (100);
    // The editor asks the host for a flush so the gesture's events can be delivered.
    EXPECT_GT (host->flushRequests, 0);

    // The host collects the gesture at its next flush (or process).
    host->flush();
    const auto& events = host->outputEvents;
    // At least a gesture begin, one value and a gesture end.
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().type, clap::eventType::paramGestureBegin);
    EXPECT_EQ (events.back().type, clap::eventType::paramGestureEnd);

    double previous = static_cast<double> (0.3f);

    // Each value lies strictly above the one before, starting from 0.3f: the drag only goes up.
    for (size_t i = 1; i + 1 < events.size(); ++i)
    {
        EXPECT_EQ (events[i].type, clap::eventType::paramValue);
        EXPECT_GT (events[i].value, previous);
        previous = events[i].value;
    }

    for (const auto& event : events)
        EXPECT_EQ (event.id, clapid::drive);

    // 0.3f + 50/250 = 0.3f + 0.2, about 0.5, rounded to float and widened, the same way the stored
    // value is.
    const auto dragged = static_cast<double> (static_cast<float> (static_cast<double> (0.3f) + 50.0 / 250.0));
    // The value just before the gesture end is the final one of the drag.
    EXPECT_EQ (events[events.size() - 2].value, dragged);
    EXPECT_EQ (host->value (clapid::drive), dragged);

    gui->destroy (host->plugin);
    // Destroying the editor unregisters every timer and file descriptor it made.
    EXPECT_TRUE (host->timers.empty());
    EXPECT_TRUE (host->fds.empty());

    // The plug-in plays on, at the dragged Drive.
    ASSERT_TRUE (host->activate (48000.0, 512));
    const auto input = noise (2, 512);
    EXPECT_EQ (
        torva::test::processedDifference (host->run (input, 512, true), input, static_cast<float> (dragged)),
        "");
}

TEST_F (ClapEditor, TakesTheUsersSizeTimesTheHostsScaleAndAsksForTheMenusSize)
{
    ScratchHome home;
    // 150 % of the 300-pixel panel gives 450 × 450.
    home.storeEditorSize (150);

    ASSERT_TRUE (gui->create (host->plugin, clap::windowApi::x11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (450u, 450u));

    // A host at 200 % doubles it; nothing is asked of the host before the window is embedded.
    ASSERT_TRUE (gui->setScale (host->plugin, 2.0));
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (900u, 900u));
    // Only the current size, 900 × 900 at scale 2, is accepted; 640 × 480 is refused, as the
    // editor does not resize.
    EXPECT_TRUE (gui->setSize (host->plugin, 900, 900));
    EXPECT_FALSE (gui->setSize (host->plugin, 640, 480));
    // A scale of 0 is refused.
    EXPECT_FALSE (gui->setScale (host->plugin, 0.0));

    // Back to scale 1, so the embedded panel is 450 pixels.
    ASSERT_TRUE (gui->setScale (host->plugin, 1.0));
    clap::Window window{ clap::windowApi::x11, { nullptr } };
    window.x11 = hostWindow;
    ASSERT_TRUE (gui->setParent (host->plugin, &window));
    ASSERT_TRUE (gui->show (host->plugin));
    // Showing the editor asks for no resize.
    EXPECT_TRUE (host->resizeRequests.empty());

    Window panel = 0;
    ASSERT_TRUE (host->runLoopUntil (
        [&]
        {
            panel = pluginWindow();
            // Waits until the panel is mapped at the stored width of 450.
            return panel != 0 && attributesOf (panel).map_state == IsViewable
                   && attributesOf (panel).width == 450;
        }));

    // The user's way to another size: a right-click on the panel opens its menu, and its
    // last item, "200 %", asks the host for 600 by 600. JUCE's menu takes a click once its
    // timer has seen the pointer over it, so the click is tried again on a slow machine.
    for (int attempt = 0; attempt < 5 && host->resizeRequests.empty(); ++attempt)
    {
        // Snapshot of the windows before the click, so the menu can be found as the new one.
        const auto before = viewableTopLevelWindows();
        // A right-click at (20, 150), near the panel's left edge and away from the knob at its
        // centre.
        pointerAt (panel, 20, 150);
        button (3, true);
        button (3, false);

        Window menu = 0;
        host->runLoopUntil (
            [&]
            {
                for (const auto shown : viewableTopLevelWindows())
                    if (std::find (before.begin(), before.end(), shown) == before.end())
                        menu = shown;

                return menu != 0;
            });
        // Stops the case if no menu appeared after the click.
        ASSERT_NE (menu, 0u) << "no menu opened";

        const auto menuSize = attributesOf (menu);
        // 12 pixels above the menu's bottom edge, inside its last item.
        pointerAt (menu, menuSize.width / 2, menuSize.height - 12);
        // Gives the menu's timer time to see the pointer before the click.
        host->runLoopFor (300);
        button (1, true);
        button (1, false);
        // Waits a bounded time for the resize request before trying again.
        host->runLoopUntil ([&] { return !host->resizeRequests.empty(); }, 1000);
    }

    ASSERT_FALSE (host->resizeRequests.empty());
    // 600 = 300 × 200 % at host scale 1.
    EXPECT_EQ (host->resizeRequests.back(), std::make_pair (600u, 600u));
    ASSERT_TRUE (gui->getSize (host->plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (600u, 600u));
    // The editor settles after the resize before it is destroyed.
    host->runLoopFor (300);

    gui->destroy (host->plugin);
}

#else
// ---------------------------------------------------------------------------
// The editor in a window of the host's on Windows (under Wine, on a virtual display).

TEST (ClapEditor, EmbedsThePanelInTheHostsWindow)
{
    // Plug-in windows need a display; host.clap.EditorUnderXvfb runs this case with one.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ClapHost host (clapid::stereo);
    ASSERT_NE (host.plugin, nullptr);
    const auto* gui = host.extension<clap::PluginGui> (clap::extension::gui);
    ASSERT_NE (gui, nullptr);
    // On Windows only Win32 embedding is offered.
    EXPECT_TRUE (gui->isApiSupported (host.plugin, clap::windowApi::win32, false));
    EXPECT_FALSE (gui->isApiSupported (host.plugin, clap::windowApi::x11, false));

    // A plain STATIC window, visible, 700 × 700 at the screen's origin, to be the panel's parent.
    const auto hostWindow = CreateWindowExA (0,
                                             "STATIC",
                                             "Torva's test host",
                                             WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                             0,
                                             0,
                                             700,
                                             700,
                                             nullptr,
                                             nullptr,
                                             GetModuleHandleA (nullptr),
                                             nullptr);
    ASSERT_NE (hostWindow, nullptr);

    // The host's own message loop serves the plug-in's windows: no timers needed.
    ASSERT_TRUE (gui->create (host.plugin, clap::windowApi::win32, false));
    ASSERT_TRUE (gui->setScale (host.plugin, 1.0));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (host.plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (300u, 300u));

    clap::Window window{ clap::windowApi::win32, { nullptr } };
    window.win32 = hostWindow;
    ASSERT_TRUE (gui->setParent (host.plugin, &window));
    ASSERT_TRUE (gui->show (host.plugin));

    // Drains the thread's message queue every 10 ms for the given time, dispatching each message.
    const auto pumpMessages = [] (int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 10)
        {
            MSG message;

            while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageA (&message);
            }

            Sleep (10);
        }
    };

    HWND panel = nullptr;
    RECT area{};

    // Up to 100 tries of about 20 each, until the client area is 300 × 300; right and bottom of a
    // client rectangle are its width and height, since its origin is 0, 0.
    for (int attempt = 0; attempt < 100 && (area.right != 300 || area.bottom != 300); ++attempt)
    {
        pumpMessages (20);
        // The first child window of the host's, which should be the panel.
        panel = FindWindowExA (hostWindow, nullptr, nullptr, nullptr);

        if (panel != nullptr)
            GetClientRect (panel, &area);
    }

    ASSERT_NE (panel, nullptr) << "no window of the plug-in's inside the host's";
    EXPECT_TRUE (IsWindowVisible (panel));
    EXPECT_EQ (area.right, 300);
    EXPECT_EQ (area.bottom, 300);

    gui->destroy (host.plugin);
    pumpMessages (100);
    // Destroying the editor leaves the host window with no child.
    EXPECT_EQ (FindWindowExA (hostWindow, nullptr, nullptr, nullptr), nullptr);
    DestroyWindow (hostWindow);
}
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
#ifndef _WIN32
    // Runs once, before any test.
    createWindowManagerAtoms();
#endif
    return RUN_ALL_TESTS();
}
