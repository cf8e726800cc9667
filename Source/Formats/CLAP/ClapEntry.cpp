// The entry point of Torva.clap: clap_entry, with a plug-in factory that offers a stereo and
// a mono plug-in, both on TorvaClapPlugin.

#include "Formats/CLAP/ClapAbi.h"
#include "Formats/CLAP/ClapIds.h"
#include "Formats/CLAP/TorvaClapPlugin.h"
#include "Formats/ChannelVariants.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

namespace clap = torva::clap;

namespace
{
// nullptr ends each list, as PluginDescriptor::features requires; the two lists differ only in
// their last feature.
const char* const stereoFeatures[] = {
    clap::feature::audioEffect, clap::feature::distortion, clap::feature::stereo, nullptr
};
const char* const monoFeatures[] = {
    clap::feature::audioEffect, clap::feature::distortion, clap::feature::mono, nullptr
};

// Checked at compile time: the stereo variant's name must equal the build's product name.
static_assert (std::string_view (torva::stereoVariant.name) == JucePlugin_Name,
               "the stereo plug-in carries the product's name");

constexpr clap::PluginDescriptor
describe (const char* id, const torva::ChannelVariant& variant, const char* const* features)
{
    // The manual and support links both point at the product page, and the version is the build's
    // version string.
    return { clap::version,
             id,
             variant.name,
             JucePlugin_Manufacturer,
             JucePlugin_ManufacturerWebsite,
             torva::productPage,
             torva::productPage,
             JucePlugin_VersionString,
             variant.description,
             features };
}

// Index 0 is stereo and index 1 is mono, the order hosts see through getPluginDescriptor;
// numChannels goes to the new object.
const struct
{
    clap::PluginDescriptor descriptor;
    int numChannels;
} plugins[] = {
    { describe (torva::clapid::stereo, torva::stereoVariant, stereoFeatures),
      torva::stereoVariant.numChannels },
    { describe (torva::clapid::mono, torva::monoVariant, monoFeatures), torva::monoVariant.numChannels },
};

std::uint32_t getPluginCount (const clap::PluginFactory*)
{
    return static_cast<std::uint32_t> (std::size (plugins));
}

const clap::PluginDescriptor* getPluginDescriptor (const clap::PluginFactory*, std::uint32_t index)
{
    // Any index from 2 up gives nullptr.
    return index < std::size (plugins) ? &plugins[index].descriptor : nullptr;
}

const clap::Plugin* createPlugin (const clap::PluginFactory*, const clap::Host* host, const char* pluginId)
{
    // A null host or id, or a host whose major version is 0, gets no plug-in.
    if (host == nullptr || pluginId == nullptr || !clap::isCompatible (host->clapVersion))
        return nullptr;

    for (const auto& plugin : plugins)
    {
        if (std::strcmp (pluginId, plugin.descriptor.id) != 0)
            continue;

        // An allocation failure must not cross the C interface, so it becomes nullptr. Otherwise
        // the object lives on until the record's destroy deletes it.
        try
        {
            return (new TorvaClapPlugin (plugin.descriptor, plugin.numChannels, *host))->getClapPlugin();
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }

    // Reached when the id matches no descriptor.
    return nullptr;
}

const clap::PluginFactory factory{ getPluginCount, getPluginDescriptor, createPlugin };

// Nothing is set up per load, so any path is accepted, and deinit has nothing to undo.
bool init (const char*)
{
    return true;
}

void deinit()
{
}

const void* getFactory (const char* factoryId)
{
    // Only the plug-in factory is offered; any other id, or null, gets nullptr.
    return factoryId != nullptr && std::strcmp (factoryId, clap::pluginFactoryId) == 0 ? &factory : nullptr;
}
} // namespace

#if JUCE_WINDOWS
#define TORVA_CLAP_EXPORT __declspec(dllexport)
#else
#define TORVA_CLAP_EXPORT __attribute__ ((visibility ("default")))
#endif

// extern "C" keeps the name unmangled so that it matches entrySymbol; the entry is a data record,
// not a function.
extern "C" TORVA_CLAP_EXPORT const clap::PluginEntry clap_entry{ clap::version, init, deinit, getFactory };

#if JUCE_WINDOWS
#include <windows.h>

// JUCE registers its window classes with the module that holds them: this file, not the host.
extern "C" BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    // Runs when the DLL loads, before any factory call, so JUCE's window classes register against
    // this DLL's handle.
    if (reason == DLL_PROCESS_ATTACH)
        juce::Process::setCurrentModuleInstanceHandle (instance);

    return TRUE;
}
#endif
