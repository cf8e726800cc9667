#pragma once

#include "RealtimeGuard.h"
#include "Signals.h"
#include "UridMap.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct LilvNodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};

struct LilvStateDeleter
{
    void operator() (LilvState* state) const { lilv_state_free (state); }
};

using Node = std::unique_ptr<LilvNode, LilvNodeDeleter>;
using State = std::unique_ptr<LilvState, LilvStateDeleter>;
using torva::test::Channels;

/** An offline LV2 host on the system's lilv: the world from LV2_PATH, one instance of one
    plug-in, its audio ports on buffers of the host and its control ports on floats that the
    host writes before every run, as hosts carry control ports.
*/
class OfflineLv2Host final
{
public:
    explicit OfflineLv2Host (const char* pluginUri);
    ~OfflineLv2Host();

    OfflineLv2Host (const OfflineLv2Host&) = delete;
    OfflineLv2Host& operator= (const OfflineLv2Host&) = delete;

    Node uri (const char* text) const;

    /** The first value of a property of any subject, as text. */
    std::string valueOf (const LilvNode* subject, const char* property) const;

    /** withUridMap false: no features at all, as lv2apply instantiates. inPlace: each
        output port shares its buffer with the input port of the same channel.
    */
    bool instantiate (bool withUridMap = true, bool inPlace = false);

    size_t numChannels() const { return inputs.size(); }

    /** Runs the channels through the plug-in in blocks of blockSize, writing drives[b]
        (cycling) to the Drive port before block b, as automation does.
    */
    Channels process (const Channels& input, int blockSize, const std::vector<float>& drives);
    Channels process (const Channels& input, int blockSize) { return process (input, blockSize, { drive }); }

    /** The plug-in's state as a lilv host saves it, the Drive port's value included. */
    State saveState();

    /** The plug-in's part of a state only: the host's port values stay as they are. */
    void restorePluginState (const LilvState& state);

    /** The port values of a state only, into the host's ports. */
    void restorePortValues (const LilvState& state);

    State stateFromTurtle (const std::string& turtle);
    State stateFromFile (const std::filesystem::path& file);
    std::string toTurtle (const LilvState& state);

    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world{ lilv_world_new(), lilv_world_free };
    const LilvPlugin* plugin = nullptr;

    /** The value of the Drive port, which the plug-in reads at the start of every run. */
    float drive = 0.2f;

    /** Every other control port by symbol, inputs at their defaults to begin with. */
    std::map<std::string, float> controls;

    /** What the audio thread did inside the plug-in's run, over every block so far. */
    torva::test::RealtimeViolations realtime;

    /** False once a run wrote into an input buffer of its own. */
    bool inputsIntact = true;

private:
    void connectPorts (bool inPlace);

    UridMap urids;
    std::array<LV2_Feature, 2> featureRecords{};
    std::array<const LV2_Feature*, 3> features{};
    LilvInstance* instance = nullptr;

    std::vector<std::unique_ptr<std::vector<float>>> buffers;
    std::vector<std::vector<float>*> inputs, outputs;
};
