// The vector shaper against the one-sample-at-a-time reference: bit for bit on every
// instruction set this machine offers, at odd Drive values, odd lengths and
// alignments, with Drive moving mid-block, and at inputs whose output the vector
// path's own exp would round differently (the near ties its guard must catch).

#include "DSP/ExactExp.h"
#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "DSP/VectorShaper.h"
#include "InputLevels.h"
#include "ReferenceSignal.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<float> reference (const std::vector<float>& input, float drive)
{
    auto output = input;
    const std::atomic<float> driveValue{ drive };
    torva::shapeScalar (output.data(),
                        static_cast<int> (output.size()),
                        driveValue,
                        torva::levelCompensation (drive));
    return output;
}

/** The shipped shaper as processBlock runs it: the vector path that the dispatch picks. */
std::vector<float> vectorPath (const std::vector<float>& input, float drive)
{
    return torva::test::processedByTorva (input, drive);
}

/** Noise, a ramp across the interesting range, and every special float there is. */
std::vector<float> testInput()
{
    std::vector<float> input;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.5f, 1.5f);

    for (int i = 0; i < 3000; ++i)
        input.push_back (uniform (random));

    for (float x = -6.0f; x <= 6.0f; x += 0.0037f)
        input.push_back (x);

    const float specialValues[] = { 0.0f,
                                    -0.0f,
                                    1.0e-45f,
                                    -1.0e-45f,
                                    1.0e-40f,
                                    -3.0e-39f,
                                    1.0e-20f,
                                    -1.0e-17f,
                                    3.0e-9f,
                                    std::numeric_limits<float>::min(),
                                    std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::lowest(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    torva::floatFromBits (0x7f800001u), // signalling NaN with a payload
                                    torva::floatFromBits (0xffc12345u),
                                    -1.0f,
                                    -4.5f,
                                    -4.6f,
                                    -5.6f,
                                    1.0e3f,
                                    -1.0e9f };
    input.insert (input.end(), std::begin (specialValues), std::end (specialValues));
    return input;
}

void expectSameBits (const std::vector<float>& actual,
                     const std::vector<float>& expected,
                     const std::string& what)
{
    ASSERT_EQ (actual.size(), expected.size());
    int reported = 0;

    for (size_t i = 0; i < actual.size() && reported < 5; ++i)
    {
        if (torva::bitsOf (actual[i]) != torva::bitsOf (expected[i]))
        {
            ADD_FAILURE() << what << ", sample " << i << ": got " << std::hexfloat << actual[i] << ", want "
                          << expected[i];
            ++reported;
        }
    }
}

/** Runs the test body once on every instruction set that this binary carries and this
    CPU supports, then goes back to the best one.
*/
class EveryInstructionSet : public ::testing::Test
{
protected:
    template <typename Body>
    void forEachTarget (Body&& body)
    {
        for (auto targets = torva::dispatch::vectorTargets(); targets != 0; targets &= targets - 1)
        {
            const auto target = targets & -targets;
            torva::dispatch::useTarget (target);
            SCOPED_TRACE (hwy::TargetName (target));
            ASSERT_STREQ (torva::dispatch::targetName(), hwy::TargetName (target));
            body();
        }
    }

    void TearDown() override { torva::dispatch::useTarget (0); }
};
} // namespace

TEST_F (EveryInstructionSet, MatchesTheReferenceBitForBit)
{
    const auto input = testInput();

    forEachTarget (
        [&]
        {
            for (const float drive : { 0.0f, 0.2f, 0.5f, 1.0f, 0.73f, 1.0e-30f, -0.0f })
                expectSameBits (vectorPath (input, drive),
                                reference (input, drive),
                                "drive " + std::to_string (drive));
        });
}

TEST_F (EveryInstructionSet, SilentBlocksMatchTheReference)
{
    // Blocks with nothing audible in them take a shortcut: zeros of both signs,
    // denormals and values just under 2^-60, then one just above it at the end.
    std::vector<float> input;

    for (int i = 0; i < 200; ++i)
    {
        const float magnitudes[] = { 0.0f, 1.0e-45f, 1.0e-39f, 3.0e-30f, 0x1.fffffep-61f };
        input.push_back ((i % 2 == 0 ? 1.0f : -1.0f) * magnitudes[i % 5]);
    }

    auto audibleAtTheEnd = input;
    audibleAtTheEnd.back() = 0x1p-60f;

    forEachTarget (
        [&]
        {
            for (const float drive : { 0.0f, 0.2f, 1.0f, -0.0f })
            {
                expectSameBits (vectorPath (input, drive), reference (input, drive), "silence");
                expectSameBits (vectorPath (audibleAtTheEnd, drive),
                                reference (audibleAtTheEnd, drive),
                                "end");
            }
        });
}

TEST_F (EveryInstructionSet, ExponentialsStayWithinTheProvenBounds)
{
    // The proof (tools/vector-proof) bounds the polynomials; this checks that the reduction
    // and the table put them together as proven: e^x - 1 within 2^-42 of it relatively
    // (the proof's 2^-43.3 and the reduction's 2^-46.6, against the C library's expm1, good
    // to a unit or two) however small x is, and (m / 2) e^x within 2^-39 of the reference's.
    std::vector<double> x;

    for (double a = -104.0; a <= 64.0; a += 0.000731)
        x.push_back (a);

    for (int exponent = -60; exponent <= -1; ++exponent)
        for (const double sign : { -1.0, 1.0 })
            x.push_back (sign * std::ldexp (1.2345, exponent));

    std::vector<double> curve (x.size()), hump (x.size());
    const double factor = 0.5 * static_cast<double> (torva::humpWeight);

    forEachTarget (
        [&]
        {
            torva::probeVectorExponentials (x.data(), curve.data(), hump.data(), static_cast<int> (x.size()));
            double worstCurve = 0.0, worstHump = 0.0;

            for (size_t i = 0; i < x.size(); ++i)
            {
                if (std::abs (x[i]) <= 64.0)
                    worstCurve = std::max (worstCurve, std::abs (curve[i] / std::expm1 (x[i]) - 1.0));

                if (x[i] <= 0.0)
                    worstHump =
                        std::max (worstHump, std::abs (hump[i] / (factor * torva::exactExp (x[i])) - 1.0));
            }

            EXPECT_LT (worstCurve, std::ldexp (1.0, -42));
            EXPECT_LT (worstHump, std::ldexp (1.0, -39));
        });
}

TEST_F (EveryInstructionSet, GuardCatchesTheNearTies)
{
    // Inputs whose outputs the vector path, left to its own exp, rounds to a different
    // float than the reference (found with torva-exhaustive --unguarded on every
    // x86 instruction set). The guard must send them to the exact path.
    const struct
    {
        float drive;
        std::uint32_t input;
    } ties[] = { { 0.2f, 0xbfa92ce6u }, { 0.2f, 0x3fb312c6u }, { 0.2f, 0xbfcfff9cu },
                 { 1.0f, 0xbeb82ca4u }, { 1.0f, 0xbf152df1u }, { 1.0f, 0xbf7a3947u } };

    forEachTarget (
        [&]
        {
            int differingUnguarded = 0;

            for (const auto& tie : ties)
            {
                const float x = torva::floatFromBits (tie.input);
                const float gain = torva::levelCompensation (tie.drive);
                const float exact = torva::sigmoid (x, tie.drive, torva::humpWeight, gain);

                float approximate = 0.0f;
                std::uint8_t recomputed = 0;
                torva::probeVectorShaper (&x, &approximate, &recomputed, 1, tie.drive, gain);

                if (torva::bitsOf (approximate) != torva::bitsOf (exact))
                {
                    ++differingUnguarded;
                    EXPECT_EQ (recomputed, 1) << "input " << x << " at drive " << tie.drive;
                }

                EXPECT_EQ (torva::bitsOf (vectorPath ({ x }, tie.drive)[0]), torva::bitsOf (exact))
                    << "input " << x;
            }

#if HWY_ARCH_X86
            // Still near ties for this approximation: the list keeps testing the guard.
            EXPECT_GT (differingUnguarded, 0);
#endif
        });
}

namespace
{
/** An input x and a Drive whose t = slopeOf (drive) * x is exactly the given float. */
std::pair<float, float> inputGiving (float t)
{
    for (const float drive : { 0.2f, 0.5f, 1.0f, 0.0f, 0.37f, 0.81f })
    {
        const float slope = torva::slopeOf (drive);
        float x = static_cast<float> (static_cast<double> (t) / static_cast<double> (slope));

        for (int step = 0; step < 32; ++step)
        {
            for (const float candidate : { x, -x })
                if (torva::bitsOf (slope * candidate) == torva::bitsOf (t))
                    return { candidate, drive };

            x = std::nextafter (x, 0.0f);
        }
    }

    ADD_FAILURE() << "no input gives t = " << std::hexfloat << t;
    return { 0.0f, 0.0f };
}
} // namespace

TEST_F (EveryInstructionSet, BelowTheBandTheReferencesDoublesAreReplayed)
{
    // Where |t| < 2^-16 the vector path replays the reference's e + 1, 2 / w and q - 1 from
    // its e, found from 1 + t + t^2/2 + ... when every value within the margin rounds to one
    // double. Where 1 + t is itself a midpoint between doubles and t^2/2 too small to move
    // the estimate off it, it cannot tell, and hands the sample to the reference.
    const struct
    {
        float t;
        bool toTheReference;
    } cases[] = {
        { 0x1p-53f, true },          // 1 + t a midpoint; e^t above it by 2^-107
        { -0x1p-54f, true },         // 1 - 2^-54 a midpoint below 1
        { 0x1p-26f, false },         // 1 + t + t^2/2 a midpoint, t^3/6 decides
        { 0x1.8p-25f, false },       // likewise, by 2^-75
        { -0x1.fffe00p-17f, false }, // just inside the band (its edge may go either way)
        { 0x1.fffe00p-17f, false },  // ... on both sides
        { 1.0e-9f, false },          // and anywhere below
        { -3.0e-12f, false },        // ... on both sides
    };

    forEachTarget (
        [&]
        {
            for (const auto& row : cases)
            {
                const auto [x, drive] = inputGiving (row.t);
                const float gain = torva::levelCompensation (drive);
                SCOPED_TRACE (testing::Message() << "t = " << std::hexfloat << row.t << ", drive " << drive);

                // A whole block below the band, and one where each such sample sits between loud
                // ones: there the bracket decides the loud ones and the quiet ones are replayed later.
                std::vector<float> quiet (64, x), mixed (64, 0.5f);

                for (size_t i = 0; i < mixed.size(); i += 2)
                    mixed[i] = x;

                for (const auto* block : { &quiet, &mixed })
                {
                    std::vector<float> approximate (block->size());
                    std::vector<std::uint8_t> recomputed (block->size());
                    torva::VectorShaperPaths paths;
                    torva::probeVectorShaper (block->data(),
                                              approximate.data(),
                                              recomputed.data(),
                                              static_cast<int> (block->size()),
                                              drive,
                                              gain,
                                              &paths);

                    for (size_t i = 0; i < block->size(); i += 2)
                        EXPECT_EQ (recomputed[i] != 0, row.toTheReference) << "sample " << i;

                    if (block == &quiet)
                        EXPECT_EQ (paths.replayed + paths.humpAlone + paths.recomputed, quiet.size());
                    else if (std::abs (row.t) <= 0x1p-30f) // a float step of s far below the bracket
                        EXPECT_EQ (paths.deferred + paths.humpAlone + paths.recomputed, mixed.size() / 2);

                    expectSameBits (vectorPath (*block, drive), reference (*block, drive), "block");
                }
            }
        });
}

TEST_F (EveryInstructionSet, AHumpNearATieIsTheReferencesAndTheCurveStaysTheVectorPaths)
{
    // Quiet input takes few values of u = x + 1, so its hump takes few values too; at this
    // Drive one of them lies too near a float rounding boundary for the bracket. The
    // reference's hump() decides it, once, beside the vector path's s.
    const float drive = torva::floatFromBits (0x3db290acu); // 0.08719
    const float gain = torva::levelCompensation (drive);
    const auto input = torva::test::levelNoise (64, 1.0e-7f, 3);

    forEachTarget (
        [&]
        {
            std::vector<float> approximate (input.size());
            std::vector<std::uint8_t> recomputed (input.size());
            torva::VectorShaperPaths paths;
            torva::probeVectorShaper (input.data(),
                                      approximate.data(),
                                      recomputed.data(),
                                      static_cast<int> (input.size()),
                                      drive,
                                      gain,
                                      &paths);
            EXPECT_GT (paths.humpAlone, 0u);
            EXPECT_EQ (paths.recomputed, 0u);
            expectSameBits (approximate, reference (input, drive), "probe");
            expectSameBits (vectorPath (input, drive), reference (input, drive), "shipped");
        });
}

TEST_F (EveryInstructionSet, QuietInputSeldomReachesTheReference)
{
    // The guard's bounds are relative where s is bracketed, and below the band the replay
    // decides: noise at any level leaves the reference all but a few samples in a thousand.
    forEachTarget (
        [&]
        {
            for (const auto& level : torva::test::inputLevels)
                for (const float drive : { 0.0f, 0.2f, 1.0f })
                {
                    const auto input = torva::test::levelNoise (4096, level.gain, 11);
                    std::vector<float> approximate (input.size());
                    std::vector<std::uint8_t> recomputed (input.size());
                    torva::VectorShaperPaths paths;
                    torva::probeVectorShaper (input.data(),
                                              approximate.data(),
                                              recomputed.data(),
                                              static_cast<int> (input.size()),
                                              drive,
                                              torva::levelCompensation (drive),
                                              &paths);
                    EXPECT_LE (paths.recomputed, 8u) << level.name << ", drive " << drive;
                }
        });
}

TEST (VectorShaper, OddDriveValuesFollowTheReference)
{
    const auto input = testInput();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    for (const float drive :
         { -0.5f, -1.0e-40f, 1.0000001f, 1.5f, 1.0e30f, nan, infinity, -infinity, 1.0e-40f })
        expectSameBits (vectorPath (input, drive),
                        reference (input, drive),
                        "drive " + std::to_string (drive));
}

#if defined(__EMSCRIPTEN__)
TEST (VectorShaper, WebAssemblyRunsItsOwnSimd)
{
    // Built with -msimd128 the vector path runs on WebAssembly's 128-bit SIMD; without, on
    // Highway's emulated vectors, which the dispatch leaves for the reference: the same bits,
    // at several times the cost.
    EXPECT_STREQ (torva::dispatch::targetName(), "WASM");
}
#endif

TEST (VectorShaper, EveryLengthAndAlignment)
{
    const auto source = testInput();

    for (int offset = 0; offset < 4; ++offset)
    {
        for (int length = 0; length <= 70; ++length)
        {
            // Past the ends of the block nothing may change.
            std::vector<float> block (static_cast<size_t> (length + 8), 123.0f);
            std::copy (source.begin(), source.begin() + length, block.begin() + offset);
            auto expected = block;

            const std::atomic<float> drive{ 0.2f };
            const float gain = torva::levelCompensation (0.2f);
            torva::shape (block.data() + offset, length, drive, gain);
            torva::shapeScalar (expected.data() + offset, length, drive, gain);
            expectSameBits (block,
                            expected,
                            "offset " + std::to_string (offset) + ", length " + std::to_string (length));
        }
    }

    // No samples: nothing is touched, not even the pointer.
    const std::atomic<float> drive{ 0.2f };
    torva::shape (nullptr, 0, drive, 1.0f);
    torva::shape (nullptr, -5, drive, 1.0f);
}

TEST (VectorShaper, DriveMovingMidBlockGivesEachSampleOneOfTheValues)
{
    // A second thread flips Drive between two values while blocks run: every output
    // must be the reference's output for one of them, bit for bit.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "WebAssembly without threads: no second thread can move Drive mid-block";
#endif
    const float first = 0.2f, second = 0.9f;
    std::atomic<float> drive{ first };
    std::atomic<bool> running{ true }, writing{ false };

    std::thread writer (
        [&]
        {
            for (int i = 0; running.load (std::memory_order_relaxed); ++i)
            {
                drive.store (i % 2 == 0 ? second : first, std::memory_order_relaxed);
                writing.store (true, std::memory_order_relaxed);
            }
        });

    while (!writing.load())
        std::this_thread::yield();

    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.5f, 1.5f);
    std::vector<float> input (4096);

    for (auto& x : input)
        x = uniform (random);

    const float gain = torva::levelCompensation (first);
    int mismatches = 0;

    for (int round = 0; round < 50; ++round)
    {
        auto block = input;
        torva::shape (block.data(), static_cast<int> (block.size()), drive, gain);

        for (size_t i = 0; i < block.size(); ++i)
        {
            const auto output = torva::bitsOf (block[i]);
            mismatches +=
                output != torva::bitsOf (torva::sigmoid (input[i], first, torva::humpWeight, gain))
                && output != torva::bitsOf (torva::sigmoid (input[i], second, torva::humpWeight, gain));
        }
    }

    running = false;
    writer.join();
    EXPECT_EQ (mismatches, 0);
}
