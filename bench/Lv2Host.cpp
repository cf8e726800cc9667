// A minimal LV2 host that times plug-ins on uniform noise, so that Torva and other
// drive plug-ins are measured the same way in the same run. torva-lv2-bench --help
// lists the options.
//
// PLUGIN is [label=]URI[@bundle-folder]: with a bundle folder only that bundle is
// loaded (so two builds of the same plug-in can be compared), otherwise the system's
// LV2 path is searched. Each plug-in gets its own world. Every round runs each
// plug-in over N frames in blocks; the best round counts (other processes on the
// machine only ever make a round slower), the median is shown next to it. Each block
// length in the list gets its own rounds and table.
//
// --levels times every plug-in at input levels from full scale down to silence (uniform
// noise times a gain: tests/support/InputLevels.h), the levels interleaved within every
// round, and prints each plug-in's time at each level (the median run() call, which a busy
// machine disturbs least, and the best round), its ratio to the same plug-in's at full
// scale, and the first plug-in's ratio to each other one; beside a Torva plug-in, how
// this build's vector shaper settles the samples at each level (at the plug-in's Drive).
//
// Control ports sit at their defaults unless --control names their symbol (Drive is
// `drive` in Torva's LV2); the value is written to the port before every run, as a host
// does. Atom inputs get an empty sequence. Audio outputs get buffers of their own, as
// JACK hosts such as jalv give them, or with --in-place the input buffer of the same
// channel, as hosts that process in place (Ardour among them) do with plug-ins that allow it.
//
// Time per run() call: after its throughput, each round times calls one by one and takes
// their median, which a busy machine's interruptions, hitting a few calls, do not move.
//
// Torva's fixed cost per run() call: right before each Torva plug-in in every round,
// Torva's own shaper (torva::shape, linked from the DSP core) shapes the same noise in the
// same blocks and channels with nothing around it. The plug-in's time per call less the
// shaper's, taken within each round and then the median over the rounds, is what the
// plug-in adds per call: the level compensation, the CPU mode switch, copies, and whatever
// the format's glue does.
//
// The host offers what JUCE 7's LV2 plug-ins require, so that older builds can be
// timed beside newer ones: urid:map (and unmap), the options interface with the block
// lengths and the sample rate, and bounded block lengths.

#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "DSP/VectorShaper.h"
#include "InputLevels.h"
#include "Measures.h"
#include "ToolOptions.h"
#include "UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr const char* torvaUri = "https://veskaudio.com/plugins/torva";

struct PluginChoice
{
    std::string label, uri, bundle;
};

using ControlSettings = std::map<std::string, float>;

/** Something timed in rounds: a loaded plug-in or the bare shaper. */
class Subject
{
public:
    Subject (std::string labelToShow, int blockLength)
        : label (std::move (labelToShow))
        , block (blockLength)
    {
    }

    virtual ~Subject() = default;

    /** Runs frames frames of the noise through it in blocks; returns seconds taken. */
    double run (const std::vector<float>& noise, int64_t frames)
    {
        const int64_t blocks = frames / block;
        size_t offset = 0;
        const auto start = std::chrono::steady_clock::now();

        for (int64_t b = 0; b < blocks; ++b)
        {
            fillInputs (noise, offset);
            prepareBlock();
            processBlock();
        }

        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    /** Times numCalls blocks one by one; returns the median ns per call, clock included. */
    double medianCallNs (const std::vector<float>& noise, int numCalls)
    {
        callNs.resize (static_cast<size_t> (numCalls));
        size_t offset = 0;

        for (auto& ns : callNs)
        {
            fillInputs (noise, offset);
            prepareBlock();
            const auto start = std::chrono::steady_clock::now();
            processBlock();
            ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        }

        std::nth_element (callNs.begin(), callNs.begin() + numCalls / 2, callNs.end());
        return callNs[static_cast<size_t> (numCalls / 2)];
    }

    virtual int channels() const { return static_cast<int> (inputs.size()); }

    std::string label;
    const Subject* bareShaper = nullptr; // for Torva plug-ins: timed right before, same rounds
    std::string error;
    int block;
    std::vector<std::vector<double>> nsPerFrame, nsPerCall; // a list of rounds for each level

protected:
    /** What the host does before each run, untimed in the call times. */
    virtual void prepareBlock() {}
    virtual void processBlock() = 0;

    std::vector<double> callNs;

    void fillInputs (const std::vector<float>& noise, size_t& offset)
    {
        for (auto& input : inputs)
        {
            std::memcpy (input.data(), noise.data() + offset, static_cast<size_t> (block) * sizeof (float));
            offset =
                (offset + static_cast<size_t> (block) * 7) % (noise.size() - static_cast<size_t> (block));
        }
    }

    std::vector<std::vector<float>> inputs;
};

/** One instantiated plug-in with all its ports connected. */
class PluginSubject final : public Subject
{
public:
    PluginSubject (const PluginChoice& choiceToLoad,
                   int blockLength,
                   const ControlSettings& settings,
                   bool inPlace)
        : Subject (choiceToLoad.label, blockLength)
        , choice (choiceToLoad)
    {
        world = lilv_world_new();

        if (choice.bundle.empty())
        {
            lilv_world_load_all (world);
        }
        else
        {
            std::string folder = choice.bundle;

            if (folder.back() != '/')
                folder += '/';

            LilvNode* bundleNode = lilv_new_file_uri (world, nullptr, folder.c_str());
            lilv_world_load_bundle (world, bundleNode);
            lilv_node_free (bundleNode);
        }

        LilvNode* uriNode = lilv_new_uri (world, choice.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);

        if (plugin == nullptr)
        {
            error = "not found";
            return;
        }

        blockLengthValue = block;
        sampleRateValue = static_cast<float> (sampleRate);
        const LV2_URID intType = urids.map (LV2_ATOM__Int);
        options = {
            { LV2_OPTIONS_INSTANCE,
              0,
              urids.map (LV2_BUF_SIZE__minBlockLength),
              sizeof (int32_t),
              intType,
              &blockLengthValue },
            { LV2_OPTIONS_INSTANCE,
              0,
              urids.map (LV2_BUF_SIZE__maxBlockLength),
              sizeof (int32_t),
              intType,
              &blockLengthValue },
            { LV2_OPTIONS_INSTANCE,
              0,
              urids.map (LV2_BUF_SIZE__nominalBlockLength),
              sizeof (int32_t),
              intType,
              &blockLengthValue },
            { LV2_OPTIONS_INSTANCE,
              0,
              urids.map (LV2_PARAMETERS__sampleRate),
              sizeof (float),
              urids.map (LV2_ATOM__Float),
              &sampleRateValue },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        mapFeature = { LV2_URID__map, &urids.mapFeature };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature,
                                          &unmapFeature,
                                          &optionsFeature,
                                          &boundedFeature,
                                          nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);

        if (instance == nullptr)
        {
            error = "could not be instantiated";
            return;
        }

        connectPorts (plugin, settings, inPlace);
        lilv_instance_activate (instance);
    }

    ~PluginSubject() override
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    PluginSubject (const PluginSubject&) = delete;
    PluginSubject& operator= (const PluginSubject&) = delete;

    int channels() const override { return static_cast<int> (std::max (inputs.size(), audioOutputCount)); }

    bool isTorva() const { return choice.uri.rfind (torvaUri, 0) == 0; }

    PluginChoice choice;

private:
    static constexpr size_t atomCapacity = 16384;

    struct AtomBuffer
    {
        alignas (16) std::uint8_t bytes[atomCapacity];
    };

    /** A control input with the value the host writes before every run. */
    struct ControlInput
    {
        float* port;
        float value;
    };

    void prepareBlock() override
    {
        for (const auto& control : setControls)
            *control.port = control.value;

        for (auto& sequence : atomInputs)
            resetInputSequence (*sequence);

        for (auto& sequence : atomOutputs)
            resetOutputSequence (*sequence);
    }

    void processBlock() override { lilv_instance_run (instance, static_cast<uint32_t> (block)); }

    void resetInputSequence (AtomBuffer& buffer)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.bytes);
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->atom.type = sequenceType;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    void resetOutputSequence (AtomBuffer& buffer)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (buffer.bytes);
        atom->size = atomCapacity - sizeof (LV2_Atom);
        atom->type = chunkType;
    }

    void connectPorts (const LilvPlugin* plugin, const ControlSettings& settings, bool inPlace)
    {
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* cvClass = lilv_new_uri (world, LV2_CORE__CVPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        sequenceType = urids.map (LV2_ATOM__Sequence);
        chunkType = urids.map (LV2_ATOM__Chunk);

        const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (portCount, 0.0f), minimums (portCount, 0.0f), maximums (portCount, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());
        controls.resize (portCount, 0.0f);
        inputs.reserve (portCount);
        outputs.reserve (portCount);

        for (uint32_t index = 0; index < portCount; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            void* location = nullptr;

            if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
            {
                auto& list = isInput ? inputs : outputs;
                list.emplace_back (static_cast<size_t> (block), 0.0f);
                location = list.back().data();

                if (!isInput && lilv_port_is_a (plugin, port, audioClass))
                {
                    if (inPlace && audioOutputCount < inputs.size())
                        location = inputs[audioOutputCount].data();

                    ++audioOutputCount;
                }
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                const float value = std::isnan (defaults[index])
                                        ? (std::isnan (minimums[index]) ? 0.0f : minimums[index])
                                        : defaults[index];
                controls[index] = value;
                location = &controls[index];

                const auto setting =
                    settings.find (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));

                if (isInput && setting != settings.end())
                    setControls.push_back ({ &controls[index], setting->second });
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                auto buffer = std::make_unique<AtomBuffer>();
                location = buffer->bytes;
                (isInput ? atomInputs : atomOutputs).push_back (std::move (buffer));
            }
            else
            {
                scratch.emplace_back (static_cast<size_t> (block) * 4, 0.0f);
                location = scratch.back().data();
            }

            lilv_instance_connect_port (instance, index, location);
        }

        // CV inputs were counted with the audio inputs; only audio carries noise.
        for (auto* node : { audioClass, controlClass, cvClass, atomClass, inputClass })
            lilv_node_free (node);
    }

    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    int32_t blockLengthValue = 0;
    float sampleRateValue = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    LV2_URID sequenceType = 0, chunkType = 0;
    std::vector<std::vector<float>> outputs, scratch;
    size_t audioOutputCount = 0;
    std::vector<float> controls;
    std::vector<ControlInput> setControls;
    std::vector<std::unique_ptr<AtomBuffer>> atomInputs, atomOutputs;
};

/** Torva's shaper alone on the same noise: what any Torva plug-in must spend per block. */
class ShaperSubject final : public Subject
{
public:
    ShaperSubject (int numChannels, int blockLength, float driveValue)
        : Subject (numChannels == 1 ? "(shaper alone, mono)" : "(shaper alone, stereo)", blockLength)
        , drive (driveValue)
        , gain (torva::levelCompensation (driveValue))
    {
        torva::prepareShaper();
        inputs.assign (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (block)));
    }

private:
    void processBlock() override
    {
        for (auto& channel : inputs)
            torva::shape (channel.data(), block, drive, gain);
    }

    std::atomic<float> drive;
    float gain;
};

PluginChoice parseChoice (const std::string& argument)
{
    PluginChoice choice;
    std::string rest = argument;
    const auto equals = rest.find ('=');

    if (equals != std::string::npos && rest.find ("://") > equals)
    {
        choice.label = rest.substr (0, equals);
        rest = rest.substr (equals + 1);
    }

    const auto at = rest.rfind ('@');

    if (at != std::string::npos)
    {
        choice.bundle = rest.substr (at + 1);
        rest = rest.substr (0, at);
    }

    choice.uri = rest;

    if (choice.label.empty())
        choice.label = choice.uri.substr (choice.uri.find_last_of ("/#") + 1);

    return choice;
}

double best (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

/** Prints the table of one level: each subject's throughput and call, and what a Torva
    plug-in adds per call to its bare shaper.
*/
void printLevelTable (const std::vector<std::unique_ptr<Subject>>& subjects,
                      size_t level,
                      double clockOverhead,
                      bool inPlace,
                      int rounds,
                      int64_t frames)
{
    std::printf (
        "LV2 plug-ins on uniform noise, blocks of %d frames%s, %d rounds of %lld frames (best round; "
        "median in brackets; a run() is the median call of a round; fixed cost: median over the rounds)\n",
        subjects.front()->block,
        inPlace ? " in place" : "",
        rounds,
        static_cast<long long> (frames));
    std::printf ("%-26s %8s %16s %22s %18s %20s\n",
                 "plug-in",
                 "channels",
                 "ns per frame",
                 "ns per channel-sample",
                 "ns per run()",
                 "fixed ns per run()");

    std::set<std::string> shownShapers;

    for (const auto& subject : subjects)
    {
        // One row for the bare shaper of each channel count.
        if (dynamic_cast<const ShaperSubject*> (subject.get()) != nullptr
            && !shownShapers.insert (subject->label).second)
            continue;

        const auto& nsPerFrame = subject->nsPerFrame[level];
        const auto& nsPerCall = subject->nsPerCall[level];
        const int channels = std::max (1, subject->channels());
        const double perFrame = best (nsPerFrame), perFrameMedian = torva::test::median (nsPerFrame);
        std::printf ("%-26s %8d %7.2f (%6.2f) %13.3f (%6.3f) %9.1f (%6.1f)",
                     subject->label.c_str(),
                     channels,
                     perFrame,
                     perFrameMedian,
                     perFrame / channels,
                     perFrameMedian / channels,
                     best (nsPerCall) - clockOverhead,
                     torva::test::median (nsPerCall) - clockOverhead);

        if (subject->bareShaper != nullptr)
        {
            std::vector<double> differences;

            for (size_t round = 0; round < nsPerCall.size(); ++round)
                differences.push_back (nsPerCall[round] - subject->bareShaper->nsPerCall[level][round]);

            std::printf (" %20.1f", torva::test::median (differences));
        }

        std::printf ("\n");
    }
}

/** Prints every subject's cost at every level, against its own at the first level and the
    first plug-in's against each other one; and how the vector shaper settles each level.
*/
void printLevelsTable (const std::vector<std::unique_ptr<Subject>>& subjects,
                       const std::vector<torva::test::InputLevel>& levels,
                       const std::vector<std::vector<float>>& noise,
                       double clockOverhead,
                       bool inPlace,
                       int rounds,
                       int64_t frames,
                       float drive)
{
    std::printf (
        "LV2 plug-ins on uniform noise times a gain, blocks of %d frames%s, %d rounds of %lld frames at "
        "each level, the levels interleaved in every round\n"
        "ns per channel-sample: the median run() call (the median over the rounds), the best round's "
        "throughput in brackets (the host's copying of the noise included), and the median call "
        "against the same plug-in's at %s (x)\n",
        subjects.front()->block,
        inPlace ? " in place" : "",
        rounds,
        static_cast<long long> (frames),
        levels.front().name);

    // The plug-ins in the order given, then the bare shapers.
    std::vector<const Subject*> shown;
    std::set<std::string> shownShapers;

    for (const auto& subject : subjects)
        if (dynamic_cast<const ShaperSubject*> (subject.get()) == nullptr)
            shown.push_back (subject.get());

    for (const auto& subject : subjects)
        if (dynamic_cast<const ShaperSubject*> (subject.get()) != nullptr
            && shownShapers.insert (subject->label).second)
            shown.push_back (subject.get());

    std::printf ("%-12s", "level");

    for (const auto* subject : shown)
        std::printf (" | %-24s", subject->label.c_str());

    std::printf ("\n");

    const auto bestRound = [&] (const Subject& subject, size_t level)
    { return best (subject.nsPerFrame[level]) / std::max (1, subject.channels()); };

    const auto call = [&] (const Subject& subject, size_t level)
    {
        return (torva::test::median (subject.nsPerCall[level]) - clockOverhead)
               / (subject.block * std::max (1, subject.channels()));
    };

    for (size_t level = 0; level < levels.size(); ++level)
    {
        std::printf ("%-12s", levels[level].name);

        for (const auto* subject : shown)
            std::printf (" | %6.3f (%6.3f) %6.2fx",
                         call (*subject, level),
                         bestRound (*subject, level),
                         call (*subject, level) / call (*subject, 0));

        std::printf ("\n");
    }

    // The first plug-in against every other one, level by level.
    const auto* first = shown.front();
    std::printf ("\n%s against each of the others (median calls)\n%-12s", first->label.c_str(), "level");

    for (size_t i = 1; i < shown.size(); ++i)
        std::printf (" | %-24s", shown[i]->label.c_str());

    std::printf ("\n");

    for (size_t level = 0; level < levels.size(); ++level)
    {
        std::printf ("%-12s", levels[level].name);

        for (size_t i = 1; i < shown.size(); ++i)
            std::printf (" | %23.2fx", call (*first, level) / call (*shown[i], level));

        std::printf ("\n");
    }

    // How this build's vector shaper settles each level's noise, as the Torva plug-ins shape it.
    std::printf (
        "\nthe vector shaper on %s at Drive %g, share of the samples: in vectors of silence, decided "
        "by the bracket, replayed below the band (whole vectors; gathered), the hump alone recomputed, "
        "recomputed by sigmoid()\n",
        torva::dispatch::targetName(),
        static_cast<double> (drive));

    for (size_t level = 0; level < levels.size(); ++level)
    {
        const auto& input = noise[level];
        std::vector<float> approximate (input.size());
        std::vector<std::uint8_t> recomputed (input.size());
        torva::VectorShaperPaths paths;
        const float gain = torva::levelCompensation (drive);

        for (size_t first = 0; first < input.size(); first += static_cast<size_t> (subjects.front()->block))
        {
            const size_t n = std::min (input.size() - first, static_cast<size_t> (subjects.front()->block));
            torva::VectorShaperPaths blockPaths;
            torva::probeVectorShaper (input.data() + first,
                                      approximate.data() + first,
                                      recomputed.data() + first,
                                      static_cast<int> (n),
                                      drive,
                                      gain,
                                      &blockPaths);
            paths.silent += blockPaths.silent;
            paths.bracketed += blockPaths.bracketed;
            paths.replayed += blockPaths.replayed;
            paths.deferred += blockPaths.deferred;
            paths.humpAlone += blockPaths.humpAlone;
            paths.recomputed += blockPaths.recomputed;
        }

        const auto share = [&] (std::uint64_t count)
        { return 100.0 * static_cast<double> (count) / static_cast<double> (input.size()); };

        std::printf ("%-12s   silence %6.2f %%   bracket %6.2f %%   replayed %6.2f %% ; %7.4f %%   "
                     "hump alone %7.4f %%   recomputed %7.4f %%\n",
                     levels[level].name,
                     share (paths.silent),
                     share (paths.bracketed),
                     share (paths.replayed),
                     share (paths.deferred),
                     share (paths.humpAlone),
                     share (paths.recomputed));
    }
}

/** Times every plug-in at one block length and every level and prints the tables; false if
    one failed to load.
*/
bool timeAtBlockLength (const std::vector<PluginChoice>& choices,
                        const ControlSettings& settings,
                        bool inPlace,
                        const std::vector<torva::test::InputLevel>& levels,
                        const std::vector<std::vector<float>>& noise,
                        int block,
                        int64_t frames,
                        int rounds)
{
    std::vector<std::unique_ptr<Subject>> subjects;
    const auto driveSetting = settings.find ("drive");
    const float drive = driveSetting != settings.end() ? driveSetting->second : torva::defaultDrive;

    for (const auto& choice : choices)
    {
        auto subject = std::make_unique<PluginSubject> (choice, block, settings, inPlace);

        if (!subject->error.empty())
        {
            std::fprintf (stderr,
                          "%s (%s): %s\n",
                          choice.label.c_str(),
                          choice.uri.c_str(),
                          subject->error.c_str());
            return false;
        }

        if (subject->isTorva())
        {
            auto shaper = std::make_unique<ShaperSubject> (subject->channels(), block, drive);
            subject->bareShaper = shaper.get();
            subjects.push_back (std::move (shaper));
        }

        subjects.push_back (std::move (subject));
    }

    for (auto& subject : subjects)
    {
        subject->nsPerFrame.resize (levels.size());
        subject->nsPerCall.resize (levels.size());

        for (const auto& levelNoise : noise)
            subject->run (levelNoise, frames / 10); // warm up
    }

    const int timedCalls = static_cast<int> (std::clamp<int64_t> (frames / block, 101, 20001));

    for (int round = 0; round < rounds; ++round)
        for (size_t level = 0; level < levels.size(); ++level)
            for (auto& subject : subjects)
            {
                subject->nsPerFrame[level].push_back (subject->run (noise[level], frames) * 1.0e9
                                                      / static_cast<double> (frames - frames % block));
                subject->nsPerCall[level].push_back (subject->medianCallNs (noise[level], timedCalls));
            }

    // What reading the clock twice adds to every timed call.
    std::vector<double> clockNs (1001);

    for (auto& ns : clockNs)
    {
        const auto start = std::chrono::steady_clock::now();
        ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    }

    const double clockOverhead = torva::test::median (clockNs);

    if (levels.size() == 1)
        printLevelTable (subjects, 0, clockOverhead, inPlace, rounds, frames);
    else
        printLevelsTable (subjects, levels, noise, clockOverhead, inPlace, rounds, frames, drive);

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> blocks{ 512 };
    int64_t frames = 2'000'000;
    int rounds = 5;
    ControlSettings settings;
    bool inPlace = false;
    std::vector<PluginChoice> choices;

    CLI::App app ("Times LV2 plug-ins on uniform noise, as a host runs them.", "torva-lv2-bench");
    app.add_option ("--block",
                    blocks,
                    "block lengths in frames, separated by commas; each gets its own table")
        ->delimiter (',')
        ->allow_extra_args (false)
        ->check (torva::tools::countFromOne)
        ->capture_default_str();
    app.add_option ("--frames", frames, "frames a round")
        ->check (torva::tools::countFromOne)
        ->capture_default_str();
    app.add_option ("--rounds", rounds, "rounds; the best counts")
        ->check (torva::tools::countFromOne)
        ->capture_default_str();
    app.add_option_function<std::string> (
           "--control",
           [&] (const std::string& setting)
           {
               const auto equals = setting.find ('=');
               float value = 0.0f;

               if (equals == std::string::npos
                   || !CLI::detail::lexical_cast (setting.substr (equals + 1), value))
                   throw CLI::ValidationError ("--control", "takes SYMBOL=VALUE, not " + setting);

               settings[setting.substr (0, equals)] = value;
           },
           "SYMBOL=VALUE: a control input's value, written before every run")
        ->trigger_on_parse();
    app.add_flag ("--in-place", inPlace, "each audio output on the input buffer of its channel");
    std::vector<std::string> levelKeys;
    app.add_option ("--levels",
                    levelKeys,
                    "input levels, separated by commas, or all: 0 (full scale), -20, -60, -90, -120, -140 "
                    "(dBFS), subnormal, silence")
        ->delimiter (',')
        ->allow_extra_args (false);
    app.add_option_function<std::vector<std::string>> (
           "PLUGIN",
           [&] (const std::vector<std::string>& arguments)
           {
               for (const auto& argument : arguments)
                   choices.push_back (parseChoice (argument));
           },
           "[label=]URI[@bundle-folder]")
        ->required();

    if (const auto stop = torva::tools::parseCommandLine (app, argc, argv))
        return *stop;

    // Uniform noise in -1..1 times each level's gain, the same for every plug-in.
    std::vector<torva::test::InputLevel> levels;

    for (const auto& level : torva::test::inputLevels)
        if ((levelKeys.empty() && levels.empty())
            || std::find_if (levelKeys.begin(),
                             levelKeys.end(),
                             [&] (const std::string& key) { return key == "all" || key == level.key; })
                   != levelKeys.end())
            levels.push_back (level);

    if (levels.size() < levelKeys.size()
        && std::find (levelKeys.begin(), levelKeys.end(), "all") == levelKeys.end())
    {
        std::fprintf (
            stderr,
            "--levels: not every level is known (0, -20, -60, -90, -120, -140, subnormal, silence)\n");
        return 2;
    }

    std::vector<std::vector<float>> noise;

    for (const auto& level : levels)
        noise.push_back (torva::test::levelNoise (1 << 20, level.gain, 1234));

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (b > 0)
            std::printf ("\n");

        if (!timeAtBlockLength (choices, settings, inPlace, levels, noise, blocks[b], frames, rounds))
            return 1;
    }

    return 0;
}
