/*
 * Implements the C interface that the audio worklet calls, around one SignalChain with one buffer
 * per channel, a buffer of Drive values for each sample, and the settings' values. The worklet
 * fills the buffers from torva_channel and torva_drive_values, then torva_process runs the chain
 * in place on them. Settings are set and read by their row in settings::all. Drive is kept apart
 * from the SettingsValues, in an atomic float. Saved state goes out through savedState, and comes
 * in through incomingState, which torva_state_buffer sizes before torva_restore_state reads it;
 * the remaining functions take no engine and keep no state.
 */
#include "Web/WebEngine.h"

#include "Chain/SignalChain.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "Oversampling/OversampledShaper.h"
#include "Settings/PercentageText.h"
#include "Settings/SettingsTable.h"
#include "Settings/SettingsValues.h"
#include "State/SettingsEnvelope.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <string_view>
#include <vector>

namespace settings = torva::settings;

/** The plug-in's signal chain with the buffers the worklet fills: Drive as the host's
    parameter (an atomic float) or as the AudioParam's values for each sample, the other
    settings as the table's values.
*/
struct TorvaWebEngine
{
    // Every buffer is allocated here, once, so that process never allocates. Only the first
    // numChannels buffers get storage; the others stay empty.
    TorvaWebEngine (double rate, int numChannels, int maximumBlock)
        : channels (numChannels)
        , maxBlock (maximumBlock)
        , driveValues (static_cast<size_t> (maximumBlock))
    {
        for (int channel = 0; channel < channels; ++channel)
            buffers[static_cast<size_t> (channel)].resize (static_cast<size_t> (maxBlock));

        chain.prepare (rate);
    }

    void process (int numSamples, int driveCount) noexcept
    {
        // The buffers and driveValues hold maxBlock samples each, so the count is clamped to that;
        // a negative count plays nothing.
        numSamples = std::clamp (numSamples, 0, maxBlock);
        // Entries past channels stay null; the chain is told to use only the first channels of
        // them.
        std::array<float*, torva::SignalChain::maximumChannels> pointers{};

        for (int channel = 0; channel < channels; ++channel)
            pointers[static_cast<size_t> (channel)] = buffers[static_cast<size_t> (channel)].data();

        // The offline flag comes from torva_set_rendering_offline; the second member is always
        // false here.
        const torva::SignalChain::Playing playing{ renderingOffline, false };

        // Any driveCount above 1 means one Drive value for each sample, and the chain gets the
        // whole driveValues buffer along with numSamples.
        if (driveCount > 1)
        {
            chain.process (pointers.data(), channels, numSamples, driveValues.data(), values, playing);
        }
        else
        {
            // One value for the whole quantum: the AudioParam's, or Drive's setting.
            blockDrive.store (driveCount == 1 ? driveValues[0] : drive.load (std::memory_order_relaxed),
                              std::memory_order_relaxed);
            // The overload that takes an atomic is fed blockDrive, which holds the one Drive value
            // chosen above for this quantum.
            chain.process (pointers.data(), channels, numSamples, blockDrive, values, playing);
        }
    }

    // Returns false and changes nothing for a row outside the table, or for a NaN or infinite
    // value. For a row with choices, it also returns false for a value that is not a whole number
    // naming one of them: 2.5 fails the round trip through int, and 3 fails when no choice has the
    // value 3.
    bool setSetting (int row, double value) noexcept
    {
        if (row < 0 || row >= static_cast<int> (settings::count) || !std::isfinite (value))
            return false;

        const auto& setting = *settings::all[row];

        // Drive in its atomic, which the curve reads for every sample; any other number with
        // the choices, for the next quantum.
        if (&setting == &settings::drive)
        {
            drive.store (static_cast<float> (value), std::memory_order_relaxed);
            return true;
        }

        // A continuous setting takes the double narrowed to float.
        if (!setting.hasChoices())
        {
            values.setNumber (setting, static_cast<float> (value));
            return true;
        }

        // Truncating and then comparing rejects fractions: 1.0 becomes 1 and passes, while 1.5
        // becomes 1 and fails.
        const int whole = static_cast<int> (value);

        if (static_cast<double> (whole) != value || setting.choices.withValue (whole) == nullptr)
            return false;

        values.set (setting, whole);
        return true;
    }

    // Reads from the same places that setSetting writes: Drive's atomic, a choice's value, or a
    // continuous number. A row outside the table reads 0.
    double getSetting (int row) const noexcept
    {
        if (row < 0 || row >= static_cast<int> (settings::count))
            return 0.0;

        const auto& setting = *settings::all[row];

        if (&setting == &settings::drive)
            return static_cast<double> (drive.load (std::memory_order_relaxed));

        return setting.hasChoices() ? static_cast<double> (values.valueOf (setting))
                                    : static_cast<double> (values.number (setting));
    }

    const int channels;
    const int maxBlock;

    torva::SignalChain chain;
    std::array<std::vector<float>, torva::SignalChain::maximumChannels> buffers;
    // Holds maxBlock floats; the worklet writes a quantum's Drive values here before
    // torva_process.
    std::vector<float> driveValues;

    /** Drive's setting, and the one value a quantum plays at. */
    std::atomic<float> drive{ settings::drive.range.defaultValue };
    // drive is what Drive's row sets through torva_set_setting. blockDrive is rewritten on every
    // quantum that carries at most one Drive value.
    std::atomic<float> blockDrive{ settings::drive.range.defaultValue };

    torva::SettingsValues values;
    bool renderingOffline = false;

    // savedState holds the output of the last torva_save_state for torva_state_data to point at.
    // incomingState is sized by torva_state_buffer and read by torva_restore_state. restoredDrive
    // keeps Drive from the last restored state that held one.
    std::vector<unsigned char> savedState;
    std::vector<unsigned char> incomingState;
    float restoredDrive = settings::drive.range.defaultValue;
};

extern "C"
{
    TorvaWebEngine* torva_create (double sampleRate, int channels, int maxBlock)
    {
        // Rejects channel counts outside 1 to maximumChannels and blocks outside 1 to 65536.
        // nothrow makes a failed allocation return null as well, instead of throwing across the C
        // interface.
        if (channels < 1 || channels > torva::SignalChain::maximumChannels || maxBlock < 1
            || maxBlock > 65536)
            return nullptr;

        return new (std::nothrow) TorvaWebEngine (sampleRate, channels, maxBlock);
    }

    // Deleting a null pointer does nothing.
    void torva_destroy (TorvaWebEngine* engine)
    {
        delete engine;
    }

    // This call, like every call below that takes an engine, needs a live engine from
    // torva_create; the pointer is not checked for null.
    int torva_set_setting (TorvaWebEngine* engine, int row, double value)
    {
        return engine->setSetting (row, value) ? 1 : 0;
    }

    double torva_get_setting (const TorvaWebEngine* engine, int row)
    {
        return engine->getSetting (row);
    }

    void torva_set_rendering_offline (TorvaWebEngine* engine, int offline)
    {
        engine->renderingOffline = offline != 0;
    }

    // Returns null for a channel outside 0 to channels minus 1.
    float* torva_channel (TorvaWebEngine* engine, int channel)
    {
        return channel >= 0 && channel < engine->channels
                   ? engine->buffers[static_cast<size_t> (channel)].data()
                   : nullptr;
    }

    float* torva_drive_values (TorvaWebEngine* engine)
    {
        return engine->driveValues.data();
    }

    void torva_process (TorvaWebEngine* engine, int numSamples, int driveCount)
    {
        engine->process (numSamples, driveCount);
    }

    int torva_latency (const TorvaWebEngine* engine)
    {
        // The chain works out the latency from the current values and the offline flag.
        return torva::SignalChain::latencyFor (engine->values, engine->renderingOffline);
    }

    // factor and filters are choice values; filters is cast straight to OversamplingFilters.
    int torva_latency_for (int factor, int filters)
    {
        return torva::OversampledShaper::latencyFor (factor,
                                                     static_cast<torva::OversamplingFilters> (filters));
    }

    int torva_tail_for (int factor, int filters)
    {
        return torva::OversampledShaper::tailSamplesFor (factor,
                                                         static_cast<torva::OversamplingFilters> (filters));
    }

    // Drive comes from the caller, the page's AudioParam value, not from the engine's drive
    // atomic. The returned size tells how many bytes torva_state_data points at, until the next
    // save.
    int torva_save_state (TorvaWebEngine* engine, float drive)
    {
        engine->savedState =
            torva::SettingsEnvelope::write (engine->values.withNumber (settings::drive, drive));
        return static_cast<int> (engine->savedState.size());
    }

    const unsigned char* torva_state_data (const TorvaWebEngine* engine)
    {
        return engine->savedState.data();
    }

    // The caller writes the state into the returned memory, then passes that size, or a smaller
    // one, to torva_restore_state.
    unsigned char* torva_state_buffer (TorvaWebEngine* engine, int size)
    {
        if (size < 0)
            return nullptr;

        engine->incomingState.resize (static_cast<size_t> (size));
        return engine->incomingState.data();
    }

    int torva_restore_state (TorvaWebEngine* engine, int size)
    {
        // The size may not exceed what torva_state_buffer last allotted.
        if (size < 0 || static_cast<size_t> (size) > engine->incomingState.size())
            return -1;

        const auto contents =
            torva::SettingsEnvelope::read (engine->incomingState.data(), static_cast<size_t> (size));

        // A malformed state returns here, before any setting is touched.
        if (!contents.has_value())
            return -1;

        // The saved settings, as the state has them; the bypass is not saved and stays. Drive
        // goes to the page, which sets it as its AudioParam.
        for (const auto* setting : settings::all)
            if (setting != &settings::drive && contents->restores (*setting))
                engine->values.setFrom (*setting, contents->values);

        // A return of 0 still means that the other saved settings were restored.
        if (!contents->restores (settings::drive))
            return 0;

        // The restored Drive does not go into the engine's drive atomic; the page reads it through
        // torva_restored_drive.
        engine->restoredDrive = contents->values.number (settings::drive);
        return 1;
    }

    float torva_restored_drive (const TorvaWebEngine* engine)
    {
        return engine->restoredDrive;
    }

    // Returns 0 for a null buffer or a negative count. A count of 0 shapes nothing but still
    // returns the gain.
    float torva_transfer_curve (const float* inputs, float* outputs, int count, float drive)
    {
        if (inputs == nullptr || outputs == nullptr || count < 0)
            return 0.0f;

        // What the signal chain does to a block at Off: the block's gain, the curve, and the
        // flush that stands in for the flush-to-zero mode WebAssembly lacks.
        if (outputs != inputs)
            std::copy (inputs, inputs + count, outputs);

        // shape takes Drive as an atomic, as the chain passes it, so the plain value is wrapped in
        // a local one.
        const std::atomic<float> curveDrive{ drive };
        const float gain = torva::levelCompensation (drive);
        torva::shape (outputs, count, curveDrive, gain);
        torva::flushSubnormals (outputs, count);
        return gain;
    }

    // The text is read as a string_view of length bytes, so it needs no terminating zero.
    int torva_drive_for_text (const char* text, int length, float* value)
    {
        if (text == nullptr || length < 0 || value == nullptr)
            return 0;

        const auto read = torva::valueForText (std::string_view (text, static_cast<size_t> (length)));

        if (!read.has_value())
            return 0;

        *value = *read;
        return 1;
    }
}
