// A minimal LV2 host that times plug-ins on uniform noise, so that Torva and other
// drive plug-ins are measured the same way in the same run.
//
//   torva-lv2-bench [--block 512] [--frames N] [--rounds R] PLUGIN...
//
// PLUGIN is [label=]URI[@bundle-folder]: with a bundle folder only that bundle is
// loaded (so two builds of the same plug-in can be compared), otherwise the system's
// LV2 path is searched. Each plug-in gets its own world. Every round runs each
// plug-in over N frames in blocks; the best round counts (other processes on the
// machine only ever make a round slower), the median is shown next to it.
//
// The host offers what JUCE's LV2 plug-ins require: urid:map (and unmap), the options
// interface with the block lengths and the sample rate, and bounded block lengths.
// Control ports sit at their defaults; atom inputs get an empty sequence.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** urid:map and urid:unmap over a plain list; only used while instantiating. */
class UridMap final
{
public:
    UridMap()
    {
        mapFeature.handle = this;
        mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        { return static_cast<UridMap*> (handle)->map (uri); };
        unmapFeature.handle = this;
        unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
        { return static_cast<UridMap*> (handle)->unmap (urid); };
    }

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);

        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    const char* unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature{};
    LV2_URID_Unmap unmapFeature{};

private:
    std::vector<std::string> uris;
};

struct PluginChoice
{
    std::string label, uri, bundle;
};

/** One instantiated plug-in with all its ports connected. */
class Subject final
{
public:
    Subject (const PluginChoice& choiceToLoad, int blockLength)
        : choice (choiceToLoad)
        , block (blockLength)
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

        connectPorts (plugin);
        lilv_instance_activate (instance);
    }

    ~Subject()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    Subject (const Subject&) = delete;
    Subject& operator= (const Subject&) = delete;

    /** Runs frames frames of the noise through the plug-in; returns seconds taken. */
    double run (const std::vector<float>& noise, int64_t frames)
    {
        const int64_t blocks = frames / block;
        size_t offset = 0;
        const auto start = std::chrono::steady_clock::now();

        for (int64_t b = 0; b < blocks; ++b)
        {
            for (auto& input : audioInputs)
            {
                std::memcpy (input.data(),
                             noise.data() + offset,
                             static_cast<size_t> (block) * sizeof (float));
                offset =
                    (offset + static_cast<size_t> (block) * 7) % (noise.size() - static_cast<size_t> (block));
            }

            for (auto& sequence : atomInputs)
                resetInputSequence (*sequence);

            for (auto& sequence : atomOutputs)
                resetOutputSequence (*sequence);

            lilv_instance_run (instance, static_cast<uint32_t> (block));
        }

        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    int channels() const { return static_cast<int> (std::max (audioInputs.size(), audioOutputCount)); }

    PluginChoice choice;
    std::string error;
    std::vector<double> nsPerFrame;

private:
    static constexpr size_t atomCapacity = 16384;

    struct AtomBuffer
    {
        alignas (16) std::uint8_t bytes[atomCapacity];
    };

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

    void connectPorts (const LilvPlugin* plugin)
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
        audioInputs.reserve (portCount);
        audioOutputs.reserve (portCount);

        for (uint32_t index = 0; index < portCount; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            void* location = nullptr;

            if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
            {
                auto& list = isInput ? audioInputs : audioOutputs;
                list.emplace_back (static_cast<size_t> (block), 0.0f);
                location = list.back().data();

                if (!isInput && lilv_port_is_a (plugin, port, audioClass))
                    ++audioOutputCount;
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                const float value = std::isnan (defaults[index])
                                        ? (std::isnan (minimums[index]) ? 0.0f : minimums[index])
                                        : defaults[index];
                controls[index] = value;
                location = &controls[index];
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

    int block;
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    int32_t blockLengthValue = 0;
    float sampleRateValue = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    LV2_URID sequenceType = 0, chunkType = 0;
    std::vector<std::vector<float>> audioInputs, audioOutputs, scratch;
    size_t audioOutputCount = 0;
    std::vector<float> controls;
    std::vector<std::unique_ptr<AtomBuffer>> atomInputs, atomOutputs;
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

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    int block = 512;
    int64_t frames = 2'000'000;
    int rounds = 5;
    std::vector<PluginChoice> choices;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--block" && i + 1 < argc)
            block = std::max (1, std::atoi (argv[++i]));
        else if (argument == "--frames" && i + 1 < argc)
            frames = std::max<int64_t> (1, std::atoll (argv[++i]));
        else if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max (1, std::atoi (argv[++i]));
        else if (argument.rfind ("--", 0) == 0)
        {
            std::fprintf (
                stderr,
                "usage: %s [--block 512] [--frames N] [--rounds R] [label=]URI[@bundle-folder]...\n",
                argv[0]);
            return 2;
        }
        else
            choices.push_back (parseChoice (argument));
    }

    if (choices.empty())
    {
        std::fprintf (stderr, "no plug-in given\n");
        return 2;
    }

    // Uniform noise in -1..1, the same for every plug-in.
    std::vector<float> noise (1 << 20);
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (auto& sample : noise)
        sample = uniform (random);

    std::vector<std::unique_ptr<Subject>> subjects;

    for (const auto& choice : choices)
    {
        subjects.push_back (std::make_unique<Subject> (choice, block));

        if (!subjects.back()->error.empty())
        {
            std::fprintf (stderr,
                          "%s (%s): %s\n",
                          choice.label.c_str(),
                          choice.uri.c_str(),
                          subjects.back()->error.c_str());
            return 1;
        }

        subjects.back()->run (noise, frames / 10); // warm up
    }

    for (int round = 0; round < rounds; ++round)
        for (auto& subject : subjects)
            subject->nsPerFrame.push_back (subject->run (noise, frames) * 1.0e9
                                           / static_cast<double> (frames - frames % block));

    std::printf ("LV2 plug-ins on uniform noise, blocks of %d frames, %d rounds of %lld frames (best round; "
                 "median in brackets)\n",
                 block,
                 rounds,
                 static_cast<long long> (frames));
    std::printf ("%-24s %8s %14s %22s\n", "plug-in", "channels", "ns per frame", "ns per channel-sample");

    for (const auto& subject : subjects)
    {
        const double best = *std::min_element (subject->nsPerFrame.begin(), subject->nsPerFrame.end());
        const double middle = median (subject->nsPerFrame);
        const int channels = std::max (1, subject->channels());
        std::printf ("%-24s %8d %6.2f (%6.2f) %13.3f (%6.3f)\n",
                     subject->choice.label.c_str(),
                     channels,
                     best,
                     middle,
                     best / channels,
                     middle / channels);
    }

    return 0;
}
