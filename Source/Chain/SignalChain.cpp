#include "Chain/SignalChain.h"

#include "Bypass/BypassCrossfade.h"
#include "DSP/Crossfade.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/SubnormalFlush.h"
#include "Oversampling/OversampledShaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace torva
{
static_assert (BypassCrossfade::maximumChannels == SignalChain::maximumChannels
               && OversampledShaper::maximumChannels == SignalChain::maximumChannels
               && DcFilter::maximumChannels == SignalChain::maximumChannels);
static_assert (std::atomic<double>::is_always_lock_free, "the rate must be readable without a lock");

SignalChain::SignalChain()
{
    // The instruction set of the shaper and the filters is chosen here, not on the first block.
    prepareShaper();
}

SignalChain::~SignalChain() = default;

void SignalChain::prepare (double sampleRate)
{
    // The curve is memoryless and the half-band filters are the same at every rate; the
    // engine and the bypass take blocks of any length in pieces, so the host's block size
    // does not matter either. The bypass's delay line holds the longest latency that any
    // setting can report.
    if (engineStorage == nullptr)
    {
        engineStorage = std::make_unique<OversampledShaper>();
        engine.store (engineStorage.get(), std::memory_order_release);
    }

    if (bypassStorage == nullptr)
    {
        bypassStorage = std::make_unique<BypassCrossfade> (OversampledShaper::largestLatency());
        bypass.store (bypassStorage.get(), std::memory_order_release);
    }

    const int fadeSamples = crossfadeSamples (sampleRate);
    engineStorage->setFadeSamples (fadeSamples);
    bypassStorage->setFadeSamples (fadeSamples);
    preparedRate.store (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0,
                        std::memory_order_relaxed);
    resetPending.store (true, std::memory_order_release);
}

void SignalChain::reset() noexcept
{
    resetPending.store (true, std::memory_order_release);
}

int SignalChain::oversamplingFactorFor (const SettingsValues& settings, bool offline) noexcept
{
    const int rendering = settings.valueOf (settings::renderOversampling);
    return offline && rendering != settings::sameAsPlayback ? rendering
                                                            : settings.valueOf (settings::oversampling);
}

OversamplingFilters SignalChain::oversamplingFiltersOf (const SettingsValues& settings) noexcept
{
    return static_cast<OversamplingFilters> (settings.valueOf (settings::filters));
}

int SignalChain::latencyFor (const SettingsValues& settings, bool offline) noexcept
{
    return OversampledShaper::latencyFor (oversamplingFactorFor (settings, offline),
                                          oversamplingFiltersOf (settings));
}

int SignalChain::warmUpFor (const SettingsValues& settings, bool offline) noexcept
{
    return OversampledShaper::tailSamplesFor (oversamplingFactorFor (settings, offline),
                                              oversamplingFiltersOf (settings));
}

int SignalChain::tailSamplesFor (const SettingsValues& settings, bool offline) const noexcept
{
    const int oversampling = warmUpFor (settings, offline);

    if (!settings.isOn (settings::dcFilter))
        return oversampling;

    return oversampling + DcFilter::tailSamplesFor (getSampleRate());
}

float SignalChain::compensationFor (float blockDrive) noexcept
{
    // The compensation costs a whole evaluation of the curve, as much as shaping a dozen
    // samples, so blocks at an unchanged Drive reuse it.
    const auto blockDriveBits = bitsOf (blockDrive);

    if (!compensationKnown || blockDriveBits != compensatedDriveBits)
    {
        compensationGain = levelCompensation (blockDrive);
        compensatedDriveBits = blockDriveBits;
        compensationKnown = true;
    }

    return compensationGain;
}

void SignalChain::process (float* const* channels,
                           int numChannels,
                           int numSamples,
                           const std::atomic<float>& drive,
                           const SettingsValues& settings,
                           Playing playing) noexcept
{
    // Drive is read once here for the level compensation, and afresh for every sample
    // inside the shaper, so automation bends the curve from the next sample on.
    play (channels,
          numChannels,
          numSamples,
          drive.load (std::memory_order_relaxed),
          drive,
          nullptr,
          settings,
          playing);
}

void SignalChain::process (float* const* channels,
                           int numChannels,
                           int numSamples,
                           const float* driveValues,
                           const SettingsValues& settings,
                           Playing playing) noexcept
{
    // Without samples, nothing is read of the values (there may be none).
    const bool any = numSamples > 0 && driveValues != nullptr;
    play (channels,
          numChannels,
          any ? numSamples : 0,
          any ? driveValues[0] : 0.0f,
          runDrive,
          driveValues,
          settings,
          playing);
}

void SignalChain::play (float* const* channels,
                        int numChannels,
                        int numSamples,
                        float blockDrive,
                        const std::atomic<float>& drive,
                        const float* driveValues,
                        const SettingsValues& settings,
                        Playing playing) noexcept
{
    const ScopedFlushToZero flushToZero;
    numChannels = std::clamp (numChannels, 0, maximumChannels);
    numSamples = std::max (numSamples, 0);

    std::optional<float> gain; // worked out when the block first needs it: not while bypassed

    const bool bypassed = playing.bypassed || settings.isOn (settings::bypass);
    const int wantedFactor = oversamplingFactorFor (settings, playing.offline);
    const auto wantedFilters = oversamplingFiltersOf (settings);
    const bool wantedDcFilter = settings.isOn (settings::dcFilter);
    auto* oversampling = engine.load (std::memory_order_acquire);
    auto* bypassing = bypass.load (std::memory_order_acquire);

    // The filters start from silence, as the settings ask.
    const auto restart = [&]
    {
        if (oversampling != nullptr)
            oversampling->reset (wantedFactor, wantedFilters);

        dcFilter.reset (wantedDcFilter);
    };

    // Read before taking: a locked exchange in every block would cost more than the check.
    if (resetPending.load (std::memory_order_relaxed)
        && resetPending.exchange (false, std::memory_order_acquire))
    {
        const double rate = preparedRate.load (std::memory_order_relaxed);
        dcFilter.prepare (rate, crossfadeSamples (rate));
        restart();

        if (bypassing != nullptr)
            bypassing->reset (bypassed);
    }

    // The curve, at the host's rate or oversampled, for count samples at one Drive source.
    const auto shapeRun = [&] (float* const* run, int count, const std::atomic<float>& source)
    {
        if (oversampling == nullptr || oversampling->isIdleAt (wantedFactor))
        {
            // Off: the curve at the host's rate, sample for sample.
            for (int channel = 0; channel < numChannels; ++channel)
                shape (run[channel], count, source, *gain);
        }
        else
        {
            oversampling->process (run, numChannels, count, wantedFactor, wantedFilters, source, *gain);
        }
    };

    // The piece of count samples that starts offset samples into the block.
    const auto playPiece = [&] (float* const* piece, int offset, int count)
    {
        if (!gain.has_value())
            gain = compensationFor (blockDrive);

        if (driveValues == nullptr)
        {
            shapeRun (piece, count, drive);
        }
        else
        {
            // Each run of one Drive value as a piece of its own, with that value in runDrive.
            const float* values = driveValues + offset;
            std::array<float*, maximumChannels> run{};

            for (int start = 0; start < count;)
            {
                const auto bits = bitsOf (values[start]);
                int end = start + 1;

                while (end < count && bitsOf (values[end]) == bits)
                    ++end;

                for (int channel = 0; channel < numChannels; ++channel)
                    run[static_cast<size_t> (channel)] = piece[channel] + start;

                runDrive.store (values[start], std::memory_order_relaxed);
                shapeRun (run.data(), end - start, runDrive);
                start = end;
            }
        }

        if (wantedDcFilter || !dcFilter.isIdle())
            dcFilter.process (piece, numChannels, count, wantedDcFilter);
    };

    if (bypassing == nullptr)
    {
        // Never prepared: no latency to keep in time with, so bypassed is the input as it is,
        // but for subnormal samples, which never leave as such.
        if (!bypassed)
            playPiece (channels, 0, numSamples);
        else
            for (int channel = 0; channel < numChannels; ++channel)
                flushSubnormals (channels[channel], numSamples);
    }
    else
    {
        const BypassCrossfade::Request request{ bypassed,
                                                OversampledShaper::latencyFor (wantedFactor, wantedFilters),
                                                OversampledShaper::tailSamplesFor (wantedFactor,
                                                                                   wantedFilters) };
        std::array<float*, maximumChannels> piece{};

        for (int offset = 0; offset < numSamples;)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                piece[static_cast<size_t> (channel)] = channels[channel] + offset;

            const auto next = bypassing->beginPiece (piece.data(), numChannels, numSamples - offset, request);

            if (next.restart)
                restart();

            if (next.process)
                playPiece (piece.data(), offset, next.length);

            bypassing->endPiece (piece.data(), numChannels, next);
            offset += next.length;
        }
    }

    // Where the CPU has no flush-to-zero mode to set, subnormal results (the hump at tiny
    // Drive values on silence, or input passed on while bypassed) are flushed here.
    if constexpr (!ScopedFlushToZero::isAvailable)
        for (int channel = 0; channel < numChannels; ++channel)
            flushSubnormals (channels[channel], numSamples);
}
} // namespace torva
