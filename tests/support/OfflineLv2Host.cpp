/*
 * Runs one LV2 plug-in offline through lilv. The constructor finds the plug-in by URI in the
 * loaded world. instantiate passes the URID features, binds every port to memory the host owns
 * through connectPorts, and then activates the instance. process copies each block into the input
 * buffers, sets Drive, runs the instance inside a realtime section and copies the outputs back.
 * The state methods save, parse, print and restore lilv states, and only the Drive port's value
 * passes between host and state.
 */
#include "OfflineLv2Host.h"

#include "ReferenceSignal.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>

OfflineLv2Host::OfflineLv2Host (const char* pluginUri)
{
    // Only LV2_PATH: no plug-in installed elsewhere may stand in for the built one.
    lilv_world_load_all (world.get());
    // plugin stays null when the URI is not among the loaded plug-ins, and instantiate then
    // returns false.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri (pluginUri).get());
}

OfflineLv2Host::~OfflineLv2Host()
{
    if (instance != nullptr)
    {
        // instance is set only where instantiate also activates it, so it is deactivated before it
        // is freed.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

Node OfflineLv2Host::uri (const char* text) const
{
    return Node{ lilv_new_uri (world.get(), text) };
}

std::string OfflineLv2Host::valueOf (const LilvNode* subject, const char* property) const
{
    const Node value{ lilv_world_get (world.get(), subject, uri (property).get(), nullptr) };
    return value != nullptr ? lilv_node_as_string (value.get()) : "";
}

bool OfflineLv2Host::instantiate (bool withUridMap, bool inPlace)
{
    if (plugin == nullptr)
        return false;

    // The features stay valid for the life of the instance, as LV2 asks.
    featureRecords = { LV2_Feature{ LV2_URID__map, &urids.mapFeature },
                       LV2_Feature{ LV2_URID__unmap, &urids.unmapFeature } };
    // The null pointer ends the list; without the URID map the plug-in gets a null list instead.
    features = { &featureRecords[0], &featureRecords[1], nullptr };
    instance =
        lilv_plugin_instantiate (plugin, torva::test::sampleRate, withUridMap ? features.data() : nullptr);

    if (instance == nullptr)
        return false;

    connectPorts (inPlace);
    lilv_instance_activate (instance);
    return true;
}

Channels OfflineLv2Host::process (const Channels& input, int blockSize, const std::vector<float>& drives)
{
    auto output = input;
    const auto numSamples = static_cast<int> (input.front().size());

    for (int start = 0, block = 0; start < numSamples; start += blockSize, ++block)
    {
        const auto length = std::min (blockSize, numSamples - start);
        // Drives cycle by block: with 1000 samples, blockSize 256 and drives {0, 1}, blocks of
        // 256, 256, 256 and 232 samples run at Drive 0, 1, 0 and 1.
        drive = drives[static_cast<size_t> (block) % drives.size()];

        for (size_t c = 0; c < inputs.size(); ++c)
        {
            // A sample the plug-in leaves unwritten would show up in the output as this value.
            std::fill (outputs[c]->begin(), outputs[c]->end(), 12345.0f); // all overwritten
            std::copy_n (input[c].data() + start, length, inputs[c]->data());
        }

        {
            const torva::test::ScopedRealtimeSection section;
            lilv_instance_run (instance, static_cast<std::uint32_t> (length));
            realtime += section.violations();
        }

        for (size_t c = 0; c < outputs.size(); ++c)
        {
            std::copy_n (outputs[c]->data(), length, output[c].data() + start);

            // A shared buffer is written by the plug-in by design, so only separate input buffers
            // are compared after the run with the block copied in.
            if (outputs[c] != inputs[c])
                inputsIntact =
                    inputsIntact
                    && std::equal (inputs[c]->begin(), inputs[c]->begin() + length, input[c].begin() + start);
        }
    }

    return output;
}

State OfflineLv2Host::saveState()
{
    return State{ lilv_state_new_from_instance (
        plugin,
        instance,
        &urids.mapFeature,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        [] (const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type) -> const void*
        {
            // lilv asks for each port's value; only the Drive port is answered, as a float atom,
            // and every other port gets nullptr.
            auto& host = *static_cast<OfflineLv2Host*> (self);
            *size = sizeof (float);
            *type = host.urids.map (LV2_ATOM__Float);
            return std::strcmp (symbol, "drive") == 0 ? &host.drive : nullptr;
        },
        this,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
        features.data()) };
}

void OfflineLv2Host::restorePluginState (const LilvState& state)
{
    // With no set-value callback, drive and controls keep the values the host holds.
    lilv_state_restore (&state, instance, nullptr, nullptr, 0, features.data());
}

void OfflineLv2Host::restorePortValues (const LilvState& state)
{
    lilv_state_restore (
        &state,
        nullptr,
        [] (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t)
        {
            // A null instance restores port values only; a Drive value of another size is ignored,
            // and memcpy reads it without assuming alignment.
            if (std::strcmp (symbol, "drive") == 0 && size == sizeof (float))
                std::memcpy (&static_cast<OfflineLv2Host*> (self)->drive, value, sizeof (float));
        },
        this,
        0,
        nullptr);
}

State OfflineLv2Host::stateFromTurtle (const std::string& turtle)
{
    return State{ lilv_state_new_from_string (world.get(), &urids.mapFeature, turtle.c_str()) };
}

State OfflineLv2Host::stateFromFile (const std::filesystem::path& file)
{
    return State{ lilv_state_new_from_file (world.get(), &urids.mapFeature, nullptr, file.c_str()) };
}

std::string OfflineLv2Host::toTurtle (const LilvState& state)
{
    char* text = lilv_state_to_string (world.get(),
                                       &urids.mapFeature,
                                       &urids.unmapFeature,
                                       &state,
                                       "urn:torva:test-state",
                                       nullptr);
    const std::string turtle = text != nullptr ? text : "";
    lilv_free (text);
    return turtle;
}

void OfflineLv2Host::connectPorts (bool inPlace)
{
    const Node audioPort = uri (LV2_CORE__AudioPort), inputPort = uri (LV2_CORE__InputPort),
               controlPort = uri (LV2_CORE__ControlPort);
    const auto bufferSize = static_cast<size_t> (torva::test::maximumBlockSize) * 20;

    for (std::uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        void* data = nullptr;

        if (symbol == "drive")
        {
            // Drive is matched by symbol before its port class is checked, so it is bound to drive
            // and never enters controls.
            data = &drive;
        }
        else if (lilv_port_is_a (plugin, port, audioPort.get()))
        {
            // Each buffer lives on the heap under buffers, so the addresses handed to the instance
            // hold while the vectors grow.
            auto* buffer = buffers.emplace_back (std::make_unique<std::vector<float>> (bufferSize)).get();

            if (lilv_port_is_a (plugin, port, inputPort.get()))
                data = inputs.emplace_back (buffer)->data();
            else
                data = outputs.emplace_back (inPlace ? inputs.at (outputs.size()) : buffer)->data();
        }
        else if (lilv_port_is_a (plugin, port, controlPort.get()))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            // std::map keeps each float at one address as entries are added, so the connected
            // pointer stays valid.
            auto& value = controls[symbol];
            value = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            data = &value;
        }

        lilv_instance_connect_port (instance, index, data);
    }
}
