#include "Formats/LV2/TorvaLv2Plugin.h"

#include "DSP/FloatBits.h"
#include "PluginProcessor.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
using torva::bitsOf;

/** The bytes of JUCE's base-64 text ("<byte count>.<characters>"), or nothing. JUCE's own
    decoder sizes its block by the count before it looks at the characters, so a crafted
    count would make it allocate gigabytes or write through a failed allocation; a count
    is only believed when the characters can hold it.
*/
std::optional<juce::MemoryBlock> decodeStateText (const char* text, size_t size)
{
    const auto length = static_cast<size_t> (std::find (text, text + size, '\0') - text);
    const auto* dot = std::find (text, text + length, '.');

    if (dot == text || dot == text + length || dot - text > 9)
        return std::nullopt;

    size_t count = 0;

    for (const auto* digit = text; digit != dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return std::nullopt;

        count = count * 10 + static_cast<size_t> (*digit - '0');
    }

    const auto characters = static_cast<size_t> (text + length - (dot + 1));

    // Six bits a character; JUCE counts the decoded bits in an int.
    if (count > characters * 6 / 8 + 1
        || characters > static_cast<size_t> (std::numeric_limits<int>::max() / 6))
        return std::nullopt;

    juce::MemoryBlock bytes;

    if (!bytes.fromBase64Encoding (juce::String::fromUTF8 (text, static_cast<int> (length))))
        return std::nullopt;

    return bytes;
}

LV2_URID mapped (const LV2_URID_Map* uridMap, const char* uri)
{
    return uridMap != nullptr && uridMap->map != nullptr ? uridMap->map (uridMap->handle, uri) : 0;
}
} // namespace

bool TorvaLv2Plugin::ControlInput::changed (float& value) noexcept
{
    if (port == nullptr)
        return false;

    value = *port;

    if (bitsOf (value) == lastBits)
        return false;

    lastBits = bitsOf (value);
    return true;
}

TorvaLv2Plugin::TorvaLv2Plugin (const torva::lv2::PortLayout& portLayout,
                                double hostSampleRate,
                                const LV2_URID_Map* uridMap)
    : layout (portLayout)
    , sampleRate (hostSampleRate)
    , processor (HostBlockRunner::createProcessor (static_cast<int> (portLayout.numChannels),
                                                   juce::AudioProcessor::wrapperType_LV2))
    , runner (*processor, static_cast<int> (portLayout.numChannels))
    , freeWheeling{ nullptr, bitsOf (torva::lv2::freeWheelingDefault) }
    , stateKey (mapped (uridMap, torva::lv2::stateKey))
    , stringType (mapped (uridMap, LV2_ATOM__String))
{
    for (size_t i = 0; i < settingPorts.size(); ++i)
        settingPorts[i] = { nullptr, bitsOf (torva::lv2::defaultPortValueOf (*torva::settings::all[i])) };

    // The rate from the start; the block size the host never announces.
    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (HostBlockRunner::largestPiece));
}

TorvaLv2Plugin::~TorvaLv2Plugin() = default;

void TorvaLv2Plugin::connectPort (std::uint32_t index, void* data) noexcept
{
    for (std::uint32_t channel = 0; channel < layout.numChannels; ++channel)
    {
        if (index == layout.audioInput (channel))
            inputs[channel] = static_cast<const float*> (data);
        else if (index == layout.audioOutput (channel))
            outputs[channel] = static_cast<float*> (data);
    }

    if (index == layout.latency())
        latencyPort = static_cast<float*> (data);
    else if (index == layout.freeWheeling())
        freeWheeling.port = static_cast<const float*> (data);

    for (size_t i = 0; i < settingPorts.size(); ++i)
        if (const auto& setting = *torva::settings::all[i];
            setting.lv2.symbol != nullptr && index == layout.port (setting))
            settingPorts[i].port = static_cast<const float*> (data);
}

void TorvaLv2Plugin::activate()
{
    runner.prepare (sampleRate, 0);
}

void TorvaLv2Plugin::deactivate()
{
    processor->releaseResources();
}

void TorvaLv2Plugin::run (std::uint32_t numSamples) noexcept
{
    // A host writes the ports once per cycle: this is how LV2 automation arrives.
    float value = 0.0f;

    if (freeWheeling.changed (value))
        processor->setNonRealtime (value > 0.5f);

    // Only the settings whose port changed: the others may have come from a restored state.
    for (size_t i = 0; i < settingPorts.size(); ++i)
    {
        if (!settingPorts[i].changed (value))
            continue;

        const auto& setting = *torva::settings::all[i];

        // A continuous port holds the value in its unit, as the description gives its range.
        if (setting.hasChoices())
            processor->setChoice (setting, torva::lv2::choiceFromPort (setting, value).value);
        else
            processor->setNumber (setting, value);
    }

    if (latencyPort != nullptr)
        *latencyPort = static_cast<float> (processor->getLatencyForCurrentSettings());

    for (std::uint32_t channel = 0; channel < layout.numChannels; ++channel)
        if (inputs[channel] == nullptr || outputs[channel] == nullptr)
            return;

    runner.run (inputs.data(), outputs.data(), numSamples, HostBlockRunner::NoChanges{});
}

LV2_State_Status TorvaLv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock envelope;
    processor->getStateInformation (envelope);

    // As Torva 1.1.0 stored it: JUCE's base-64 text with its terminating zero.
    const auto text = envelope.toBase64Encoding();
    return store (handle,
                  stateKey,
                  text.toRawUTF8(),
                  text.getNumBytesAsUTF8() + 1,
                  stringType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status TorvaLv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* data = retrieve (handle, stateKey, &size, &type, &flags);

    if (data == nullptr)
        return LV2_STATE_SUCCESS;

    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    if (const auto envelope = decodeStateText (static_cast<const char*> (data), size))
        processor->setStateInformation (envelope->getData(), static_cast<int> (envelope->getSize()));

    return LV2_STATE_SUCCESS;
}
