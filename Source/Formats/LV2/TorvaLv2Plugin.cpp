#include "Formats/LV2/TorvaLv2Plugin.h"

#include "DSP/FloatBits.h"
#include "Oversampling/OversamplingSettings.h"
#include "Parameters/DriveParameter.h"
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
    , drive{ nullptr, bitsOf (DriveParameter::defaultValue) }
    , freeWheeling{ nullptr, bitsOf (0.0f) }
    , oversampling{ nullptr, bitsOf (static_cast<float> (OversamplingSettings{}.playback)) }
    , renderOversampling{ nullptr, bitsOf (torva::lv2::renderPortValue (OversamplingSettings{}.rendering)) }
    , filters{ nullptr, bitsOf (torva::lv2::filtersPortValue (OversamplingSettings{}.filters)) }
    , stateKey (mapped (uridMap, torva::lv2::stateKey))
    , stringType (mapped (uridMap, LV2_ATOM__String))
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    processor = std::make_unique<TorvaAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto channels =
        layout.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channels);
    buses.outputBuses.add (channels);
    processor->setBusesLayout (buses);
    processor->setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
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

    if (index == layout.drive())
        drive.port = static_cast<const float*> (data);
    else if (index == layout.latency())
        latencyPort = static_cast<float*> (data);
    else if (index == layout.freeWheeling())
        freeWheeling.port = static_cast<const float*> (data);
    else if (index == layout.oversampling())
        oversampling.port = static_cast<const float*> (data);
    else if (index == layout.renderOversampling())
        renderOversampling.port = static_cast<const float*> (data);
    else if (index == layout.enabled())
        enabledPort = static_cast<const float*> (data);
    else if (index == layout.filters())
        filters.port = static_cast<const float*> (data);
}

void TorvaLv2Plugin::activate()
{
    processor->prepareToPlay (sampleRate, preparedBlockSize);
}

void TorvaLv2Plugin::deactivate()
{
    processor->releaseResources();
}

void TorvaLv2Plugin::run (std::uint32_t numSamples) noexcept
{
    // A host writes the ports once per cycle: this is how LV2 automation arrives.
    float value = 0.0f;

    if (drive.changed (value))
        processor->getDriveParameter().setValue (value);

    if (freeWheeling.changed (value))
        processor->setNonRealtime (value > 0.5f);

    float playback = 0.0f, rendering = 0.0f, family = 0.0f;
    const bool playbackChanged = oversampling.changed (playback);
    const bool renderingChanged = renderOversampling.changed (rendering);
    const bool filtersChanged = filters.changed (family);

    if (playbackChanged || renderingChanged || filtersChanged)
    {
        // Only what changed: the other setting may have come from a restored state since.
        auto settings = processor->getOversampling();

        if (playbackChanged)
            settings.playback = torva::lv2::settingFromPort (playback);

        if (renderingChanged)
            settings.rendering = torva::lv2::renderingFromPort (torva::lv2::settingFromPort (rendering));

        if (filtersChanged)
            settings.filters = torva::lv2::filtersFromPort (torva::lv2::settingFromPort (family));

        processor->setOversampling (settings); // anything not on offer becomes its default
    }

    if (latencyPort != nullptr)
        *latencyPort = static_cast<float> (processor->getLatencyForCurrentSettings());

    const auto channels = static_cast<int> (layout.numChannels);

    for (int channel = 0; channel < channels; ++channel)
        if (inputs[static_cast<size_t> (channel)] == nullptr
            || outputs[static_cast<size_t> (channel)] == nullptr)
            return;

    // Read once for the run, as the other control ports are.
    const bool processing = enabledPort == nullptr || torva::lv2::processingFromPort (*enabledPort);

    for (std::uint32_t start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length =
            static_cast<int> (std::min<std::uint32_t> (numSamples - start, preparedBlockSize));

        // The processor shapes in place: the output buffer, with the input in it.
        for (size_t channel = 0; channel < static_cast<size_t> (channels); ++channel)
            if (inputs[channel] != outputs[channel])
                std::copy_n (inputs[channel] + start, length, outputs[channel] + start);

        block.setDataToReferTo (outputs.data(), channels, static_cast<int> (start), length);

        if (processing)
            processor->processBlock (block, noMidi);
        else
            processor->processBlockBypassed (block, noMidi);
    }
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
