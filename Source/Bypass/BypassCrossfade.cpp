#include "Bypass/BypassCrossfade.h"

#include "DSP/Crossfade.h"
#include "DSP/SubnormalFlush.h"

#include <algorithm>

BypassCrossfade::BypassCrossfade (int maximumDelayToKeep)
    : maximumDelay (std::max (maximumDelayToKeep, 0))
{
    for (auto& channel : history)
        channel.assign (static_cast<size_t> (maximumDelay + pieceCapacity), 0.0f);

    for (auto& channel : delayed)
        channel.assign (static_cast<size_t> (pieceCapacity), 0.0f);
}

void BypassCrossfade::setFadeSamples (int samples) noexcept
{
    fadeSamples.store (std::max (samples, 1), std::memory_order_relaxed);
}

void BypassCrossfade::reset (bool bypassed) noexcept
{
    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);

    fade = fadeSamples.load (std::memory_order_relaxed);
    towardsBypass = bypassed;
    position = bypassed ? fade : 0;
    warmUpLeft = 0;
    tap = -1;
    tapStep = tapLength = 0;
}

void BypassCrossfade::followDelay (int delay) noexcept
{
    delay = std::clamp (delay, 0, maximumDelay);

    // Unheard, the delayed input may jump; heard, it crossfades, one change at a time.
    if (tap < 0 || position == 0)
    {
        tap = delay;
        tapStep = tapLength = 0;
    }
    else if (delay != tap && tapStep >= tapLength)
    {
        previousTap = tap;
        tap = delay;
        tapStep = 0;
        tapLength = fade;
    }
}

BypassCrossfade::Piece BypassCrossfade::beginPiece (float* const* channels,
                                                    int numChannels,
                                                    int available,
                                                    const Request& request) noexcept
{
    numChannels = std::min (numChannels, maximumChannels);
    Piece piece;
    const bool wasBypassed = towardsBypass && position == fade;

    if (request.bypassed && !towardsBypass)
    {
        // From processing, a fade back to it or a warm-up: towards the delayed input.
        towardsBypass = true;
        warmUpLeft = 0;
    }
    else if (!request.bypassed && towardsBypass)
    {
        // Halfway into bypass the processing still runs and the fade just turns round;
        // from the whole way in, it starts again and warms up first.
        towardsBypass = false;
        piece.restart = wasBypassed;
        warmUpLeft = wasBypassed ? std::max (request.warmUp, 0) : 0;
    }

    followDelay (request.delay);

    const bool processing = !(towardsBypass && position == fade);
    const bool tapChanging = tapStep < tapLength;

    if (position == 0 && !towardsBypass)
    {
        // Processing only: the input is kept for a switch to come.
        piece.length = available;
        piece.process = true;
        mixing = false;

        for (int channel = 0; channel < numChannels; ++channel)
            remember (channel, channels[channel], piece.length);

        return piece;
    }

    piece.length = std::min (available, pieceCapacity);
    piece.process = processing;
    mixing = processing || tapChanging;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* output = mixing ? delayed[static_cast<size_t> (channel)].data() : channels[channel];
        delayInto (channel, channels[channel], output, piece.length);
    }

    tapStep = std::min (tapStep + piece.length, tapLength);
    return piece;
}

void BypassCrossfade::endPiece (float* const* channels, int numChannels, const Piece& piece) noexcept
{
    if (!mixing)
        return;

    numChannels = std::min (numChannels, maximumChannels);

    for (int i = 0; i < piece.length; ++i)
    {
        if (towardsBypass)
            position = std::min (position + 1, fade);
        else if (warmUpLeft > 0)
            --warmUpLeft;
        else
            position = std::max (position - 1, 0);

        // The processed signal is only there where the piece was processed; at either end
        // of the fade, one signal alone, exactly.
        const float share = torva::raisedCosine (position, fade);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& out = channels[channel][i];
            const float in = delayed[static_cast<size_t> (channel)][static_cast<size_t> (i)];
            out = position == fade ? in : position == 0 ? out : out + share * (in - out);
        }
    }
}

void BypassCrossfade::remember (int channel, const float* input, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto* kept = history[static_cast<size_t> (channel)].data();

    if (numSamples >= maximumDelay)
    {
        std::copy_n (input + numSamples - maximumDelay, maximumDelay, kept);
        torva::flushSubnormals (kept, maximumDelay);
    }
    else
    {
        std::copy (kept + numSamples, kept + maximumDelay, kept);
        std::copy_n (input, numSamples, kept + maximumDelay - numSamples);
        torva::flushSubnormals (kept + maximumDelay - numSamples, numSamples);
    }
}

void BypassCrossfade::delayInto (int channel, const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The piece goes in after the samples kept, so that a delay of d reads from d samples
    // before it; the input may be the output itself.
    auto* kept = history[static_cast<size_t> (channel)].data();
    std::copy_n (input, numSamples, kept + maximumDelay);
    torva::flushSubnormals (kept + maximumDelay, numSamples);
    const float* current = kept + maximumDelay - tap;

    if (tapStep < tapLength)
    {
        const float* previous = kept + maximumDelay - previousTap;

        for (int i = 0; i < numSamples; ++i)
        {
            const float share = torva::raisedCosine (tapStep + i + 1, tapLength);
            output[i] = share >= 1.0f ? current[i] : previous[i] + share * (current[i] - previous[i]);
        }
    }
    else
    {
        std::copy_n (current, numSamples, output);
    }

    std::copy (kept + numSamples, kept + numSamples + maximumDelay, kept);
}
