// The crossfade of every change of signal path, and the bypass that uses it, without
// JUCE: so the cross builds check that they give the same bits on every system.

#include "Bypass/BypassCrossfade.h"
#include "DSP/Crossfade.h"
#include "DSP/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

TEST (Crossfade, RaisedCosineRunsFromZeroToOneWithoutACorner)
{
    for (const int length : { 1, 2, 7, 220, 240, 8192 })
    {
        EXPECT_EQ (torva::raisedCosine (-1, length), 0.0f) << length;
        EXPECT_EQ (torva::raisedCosine (0, length), 0.0f) << length;
        EXPECT_EQ (torva::raisedCosine (length, length), 1.0f) << length;
        EXPECT_EQ (torva::raisedCosine (length + 1, length), 1.0f) << length;

        for (int step = 1; step <= length; ++step)
        {
            const double exact = 0.5 - 0.5 * std::cos (3.14159265358979323846 * step / length);
            ASSERT_NEAR (torva::raisedCosine (step, length), exact, 1.0e-7) << step << " of " << length;
            ASSERT_GE (torva::raisedCosine (step, length), torva::raisedCosine (step - 1, length))
                << step << " of " << length;
        }
    }

    // A fade of no length is over at once.
    EXPECT_EQ (torva::raisedCosine (0, 0), 1.0f);
}

TEST (Crossfade, RaisedCosineHasTheSameBitsOnEverySystem)
{
    // The floats nearest the exact curve (worked out to 200 bits), as Linux x86-64 gives
    // them; a C library's cos would differ in the last bit here and there.
    const struct
    {
        int step, length;
        std::uint32_t bits;
    } values[] = { { 1, 220, 0x3855d1beu },   { 57, 220, 0x3e207286u },  { 110, 220, 0x3f000000u },
                   { 163, 220, 0x3f57e35eu }, { 219, 220, 0x3f7ffca9u }, { 3000, 8192, 0x3e978a6bu } };

    for (const auto& value : values)
        EXPECT_EQ (torva::bitsOf (torva::raisedCosine (value.step, value.length)), value.bits)
            << value.step << " of " << value.length << " is "
            << torva::raisedCosine (value.step, value.length);
}

TEST (BypassCrossfade, DelaysFadesAndWarmsUpAsAsked)
{
    // A stand-in for the processor halves the signal, with no delay of its own; the
    // bypass delays by 40 samples. The host's blocks: processed, bypassed, processed,
    // bypassed for half a fade, processed. Blocks longer than a piece come in pieces.
    constexpr int delay = 40, warmUp = 30, fade = 100;
    const struct
    {
        int length;
        bool bypassed;
    } blocks[] = { { 1400, false }, { 2100, true }, { 1500, false }, { 50, true }, { 2950, false } };

    BypassCrossfade bypass (64);
    bypass.setFadeSamples (fade);
    bypass.reset (false);

    std::vector<float> input (8000), output (8000);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.01f * static_cast<float> (i));

    output = input;
    int start = 0, restarts = 0;

    for (const auto& block : blocks)
    {
        for (int offset = start; offset < start + block.length;)
        {
            float* channel = output.data() + offset;
            const int available = start + block.length - offset;
            const auto piece = bypass.beginPiece (&channel, 1, available, { block.bypassed, delay, warmUp });
            ASSERT_GT (piece.length, 0);
            ASSERT_LE (piece.length, available);
            restarts += piece.restart ? 1 : 0;

            if (piece.process)
                for (int i = 0; i < piece.length; ++i)
                    channel[i] *= 0.5f;

            bypass.endPiece (&channel, 1, piece);
            offset += piece.length;
        }

        start += block.length;
    }

    const auto expect = [&] (int from, int to, auto expected, const char* what)
    {
        for (int i = from; i < to; ++i)
            ASSERT_EQ (torva::bitsOf (output[static_cast<size_t> (i)]), torva::bitsOf (expected (i)))
                << what << " at " << i;
    };
    const auto processed = [&] (int i) { return 0.5f * input[static_cast<size_t> (i)]; };
    const auto delayed = [&] (int i) { return input[static_cast<size_t> (i - delay)]; };

    expect (0, 1400, processed, "processed");
    expect (1400 + fade, 3500, delayed, "bypassed");
    expect (3500, 3500 + warmUp, delayed, "warming up");
    expect (3500 + warmUp + fade, 5000, processed, "processed again");
    expect (5100, 8000, processed, "back from halfway");
    EXPECT_EQ (restarts, 1) << "a fade turned round halfway needs no fresh start";

    // In the fades both signals are heard: the same bits everywhere.
    EXPECT_EQ (torva::bitsOf (output[1450]), 0x3f3de21eu) << output[1450];
    EXPECT_EQ (torva::bitsOf (output[3580]), 0xbf1b027cu) << output[3580];
    EXPECT_EQ (torva::bitsOf (output[5040]), 0xbd53c99cu) << output[5040];
}
