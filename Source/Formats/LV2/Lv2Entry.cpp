// The entry point of Torva's LV2 plug-ins: lv2_descriptor, with one descriptor for the
// stereo plug-in and one for the mono one, both on TorvaLv2Plugin.

#include "Formats/LV2/TorvaLv2Plugin.h"

#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <iterator>
#include <new>

namespace
{
// Exposes the two plug-ins to LV2 hosts: lv2_descriptor hands out a stereo and a mono descriptor
// that share every callback. instantiate picks the port layout by the descriptor's URI and creates
// a TorvaLv2Plugin, whose pointer becomes the host's handle. Every other callback casts that
// handle back with pluginOf and forwards to the plug-in until cleanup deletes it. Saving and
// restoring state are reached through extensionData.
TorvaLv2Plugin* pluginOf (LV2_Handle instance)
{
    return static_cast<TorvaLv2Plugin*> (instance);
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor,
                        double sampleRate,
                        const char*,
                        const LV2_Feature* const* features)
{
    const auto* layout = torva::lv2::layoutForUri (descriptor->URI);
    // Null when the host offers no urid:map; the plug-in gets it as it is.
    const auto* uridMap = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map));

    // The negated comparison also turns away a NaN rate; returning null tells the host that
    // instantiation failed.
    if (layout == nullptr || !(sampleRate > 0.0))
        return nullptr;

    try
    {
        return new TorvaLv2Plugin (*layout, sampleRate, uridMap);
    }
    catch (const std::bad_alloc&)
    {
        // Only a failed allocation becomes a null handle here.
        return nullptr;
    }
}

void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    pluginOf (instance)->connectPort (port, data);
}

void activate (LV2_Handle instance)
{
    pluginOf (instance)->activate();
}

void run (LV2_Handle instance, uint32_t numSamples)
{
    pluginOf (instance)->run (numSamples);
}

void deactivate (LV2_Handle instance)
{
    pluginOf (instance)->deactivate();
}

void cleanup (LV2_Handle instance)
{
    delete pluginOf (instance);
}

LV2_State_Status save (LV2_Handle instance,
                       LV2_State_Store_Function store,
                       LV2_State_Handle handle,
                       uint32_t,
                       const LV2_Feature* const*)
{
    return pluginOf (instance)->save (store, handle);
}

LV2_State_Status restore (LV2_Handle instance,
                          LV2_State_Retrieve_Function retrieve,
                          LV2_State_Handle handle,
                          uint32_t,
                          const LV2_Feature* const*)
{
    return pluginOf (instance)->restore (retrieve, handle);
}

const void* extensionData (const char* uri)
{
    // Static, so the returned pointer outlives the call; it holds only function pointers, so both
    // descriptors and all instances share it.
    static const LV2_State_Interface state{ save, restore };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

// The order fixes the indices lv2_descriptor serves: 0 is stereo, 1 is mono.
const LV2_Descriptor descriptors[] = {
    { torva::lv2::stereoUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData },
    { torva::lv2::monoUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Index 2 or above gives null, which ends a host's enumeration.
    return index < std::size (descriptors) ? &descriptors[index] : nullptr;
}
