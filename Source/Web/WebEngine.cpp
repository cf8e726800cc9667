#include "Web/WebEngine.h"

#include "Bypass/BypassCrossfade.h"
#include "DSP/Crossfade.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "Oversampling/OversampledShaper.h"
#include "Oversampling/OversamplingSettings.h"
#include "Settings/SettingsTable.h"
#include "Web/SavedState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <new>
#include <string>
#include <vector>

static_assert (BypassCrossfade::maximumChannels == torva::OversampledShaper::maximumChannels);

/** The processor's block, without JUCE: the bypass in time, the oversampling engine or the
    curve at the host's rate, the level compensation once per quantum.
*/
struct TorvaWebEngine
{
    TorvaWebEngine (double rate, int numChannels, int maximumBlock)
        : channels (numChannels)
        , maxBlock (maximumBlock)
        , bypass (torva::OversampledShaper::largestLatency())
        , driveValues (static_cast<size_t> (maximumBlock))
    {
        for (int channel = 0; channel < channels; ++channel)
            buffers[static_cast<size_t> (channel)].resize (static_cast<size_t> (maxBlock));

        torva::prepareShaper();
        const int fadeSamples = torva::crossfadeSamples (rate);
        oversampling.setFadeSamples (fadeSamples);
        bypass.setFadeSamples (fadeSamples);
    }

    int wantedFactor() const noexcept { return settings.factorFor (renderingOffline); }

    float compensationFor (float blockDrive) noexcept
    {
        if (!compensationKnown || torva::bitsOf (blockDrive) != compensatedDriveBits)
        {
            compensationGain = torva::levelCompensation (blockDrive);
            compensatedDriveBits = torva::bitsOf (blockDrive);
            compensationKnown = true;
        }

        return compensationGain;
    }

    /** Shapes count samples from offset on, in runs of one Drive value each. */
    void shape (float* const* piece, int count, int offset, int driveCount, float gain) noexcept
    {
        for (int start = 0; start < count;)
        {
            int end = count;

            if (driveCount > 1)
            {
                const auto* values = driveValues.data() + offset;
                end = start + 1;

                while (end < count && torva::bitsOf (values[end]) == torva::bitsOf (values[start]))
                    ++end;

                playedDrive.store (values[start], std::memory_order_relaxed);
            }

            std::array<float*, 2> run{};

            for (int channel = 0; channel < channels; ++channel)
                run[static_cast<size_t> (channel)] = piece[channel] + start;

            if (oversampling.isIdleAt (wantedFactor()))
                for (int channel = 0; channel < channels; ++channel)
                    torva::shape (run[static_cast<size_t> (channel)], end - start, playedDrive, gain);
            else
                oversampling.process (run.data(),
                                      channels,
                                      end - start,
                                      wantedFactor(),
                                      settings.filters,
                                      playedDrive,
                                      gain);

            start = end;
        }
    }

    void process (int numSamples, int driveCount) noexcept
    {
        numSamples = std::clamp (numSamples, 0, maxBlock);
        driveCount = driveCount <= 0 ? 0 : (driveCount == 1 ? 1 : numSamples);

        const float blockDrive = driveCount == 0 ? driveSetting : driveValues[0];
        playedDrive.store (blockDrive, std::memory_order_relaxed);
        const float gain = compensationFor (blockDrive);

        if (resetPending)
        {
            oversampling.reset (wantedFactor(), settings.filters);
            bypass.reset (bypassed);
            resetPending = false;
        }

        const BypassCrossfade::Request request{
            bypassed,
            torva::OversampledShaper::latencyFor (wantedFactor(), settings.filters),
            torva::OversampledShaper::tailSamplesFor (wantedFactor(), settings.filters)
        };
        std::array<float*, BypassCrossfade::maximumChannels> piece{};

        for (int offset = 0; offset < numSamples;)
        {
            for (int channel = 0; channel < channels; ++channel)
                piece[static_cast<size_t> (channel)] = buffers[static_cast<size_t> (channel)].data() + offset;

            const auto next = bypass.beginPiece (piece.data(), channels, numSamples - offset, request);

            if (next.restart)
                oversampling.reset (wantedFactor(), settings.filters);

            if (next.process)
                shape (piece.data(), next.length, offset, driveCount, gain);

            bypass.endPiece (piece.data(), channels, next);
            offset += next.length;
        }

        // WebAssembly has no flush-to-zero mode: no subnormal sample leaves, as on every CPU.
        for (int channel = 0; channel < channels; ++channel)
            torva::flushSubnormals (buffers[static_cast<size_t> (channel)].data(), numSamples);
    }

    bool setSetting (int row, double value) noexcept
    {
        if (row < 0 || row >= static_cast<int> (std::size (torva::settings::all)) || !std::isfinite (value))
            return false;

        const auto& setting = *torva::settings::all[row];

        if (&setting == &torva::settings::drive)
        {
            driveSetting = static_cast<float> (value);
            return true;
        }

        const int whole = static_cast<int> (value);

        if (static_cast<double> (whole) != value || setting.choices.withValue (whole) == nullptr)
            return false;

        if (&setting == &torva::settings::bypass)
            bypassed = whole != torva::settings::bypass.choices.byDefault().value;
        else
            settings.setValue (setting, whole);

        return true;
    }

    double getSetting (int row) const noexcept
    {
        if (row < 0 || row >= static_cast<int> (std::size (torva::settings::all)))
            return 0.0;

        const auto& setting = *torva::settings::all[row];

        if (&setting == &torva::settings::drive)
            return static_cast<double> (driveSetting);

        if (&setting == &torva::settings::bypass)
            return bypassed ? 1.0 : 0.0;

        return static_cast<double> (settings.valueOf (setting));
    }

    const int channels;
    const int maxBlock;

    torva::OversampledShaper oversampling;
    BypassCrossfade bypass;

    std::array<std::vector<float>, BypassCrossfade::maximumChannels> buffers;
    std::vector<float> driveValues;
    std::atomic<float> playedDrive{ torva::defaultDrive };
    float driveSetting = torva::defaultDrive;

    OversamplingSettings settings;
    bool bypassed = false;
    bool renderingOffline = false;
    bool resetPending = true;

    float compensationGain = 0.0f;
    std::uint32_t compensatedDriveBits = 0;
    bool compensationKnown = false;

    std::string savedState;
    std::vector<unsigned char> incomingState;
    float restoredDrive = torva::defaultDrive;
};

extern "C"
{
    TorvaWebEngine* torva_create (double sampleRate, int channels, int maxBlock)
    {
        if (channels < 1 || channels > BypassCrossfade::maximumChannels || maxBlock < 1 || maxBlock > 65536)
            return nullptr;

        return new (std::nothrow) TorvaWebEngine (sampleRate, channels, maxBlock);
    }

    void torva_destroy (TorvaWebEngine* engine)
    {
        delete engine;
    }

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
        return torva::OversampledShaper::latencyFor (engine->wantedFactor(), engine->settings.filters);
    }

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

    int torva_save_state (TorvaWebEngine* engine, float drive)
    {
        engine->savedState = torva::web::writeState (drive, engine->settings);
        return static_cast<int> (engine->savedState.size());
    }

    const unsigned char* torva_state_data (const TorvaWebEngine* engine)
    {
        return reinterpret_cast<const unsigned char*> (engine->savedState.data());
    }

    unsigned char* torva_state_buffer (TorvaWebEngine* engine, int size)
    {
        if (size < 0)
            return nullptr;

        engine->incomingState.resize (static_cast<size_t> (size));
        return engine->incomingState.data();
    }

    int torva_restore_state (TorvaWebEngine* engine, int size)
    {
        if (size < 0 || static_cast<size_t> (size) > engine->incomingState.size())
            return -1;

        const auto restored =
            torva::web::readState (engine->incomingState.data(), static_cast<size_t> (size));

        if (!restored)
            return -1;

        engine->settings = restored->settings;

        if (!restored->drive)
            return 0;

        engine->restoredDrive = *restored->drive;
        return 1;
    }

    float torva_restored_drive (const TorvaWebEngine* engine)
    {
        return engine->restoredDrive;
    }
}
