// The curve's values are the sound: each expected value below is the float that
// nine significant digits name, and the shaper must give exactly that float.

#include "DSP/FloatBits.h"
#include "DSP/OverdriveCurve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

struct CurveCase
{
    float drive;
    float input;
    float expected;
};

float shapeOneSample (float drive, float input)
{
    const std::atomic<float> driveValue{ drive };
    float sample = input;
    torva::shape (&sample, 1, driveValue, torva::levelCompensation (drive));
    return sample;
}
} // namespace

class CurveValues : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (CurveValues, OutputIsExactlyTheListedFloat)
{
    const auto c = GetParam();
    const float output = shapeOneSample (c.drive, c.input);
    EXPECT_EQ (torva::bitsOf (output), torva::bitsOf (c.expected))
        << "drive " << c.drive << ", input " << c.input << ": got " << std::hexfloat << output << ", want "
        << c.expected;
}

INSTANTIATE_TEST_SUITE_P (Shaper,
                          CurveValues,
                          ::testing::Values (
                              // Silence gives the hump at x = 0.
                              CurveCase{ 0.0f, 0.0f, 0.0f },
                              CurveCase{ 0.2f, 0.0f, 0.000269517885f },
                              CurveCase{ 1.0f, 0.0f, 0.00134758942f },
                              // 0.6 comes back at 0.6, within a few units in the last place.
                              CurveCase{ 0.2f, 0.6f, 0.600000024f },
                              CurveCase{ 1.0f, 0.6f, 0.600000203f },
                              // Drive 0 is nearly linear.
                              CurveCase{ 0.0f, 1.0f, 0.999467194f },
                              CurveCase{ 0.0f, 0.5f, 0.500045776f },
                              CurveCase{ 0.0f, -1.0f, -0.999467194f },
                              // Drive 0.2, the default: the hump pulls -1 towards zero.
                              CurveCase{ 0.2f, 1.0f, 0.602758229f },
                              CurveCase{ 0.2f, -1.0f, -0.562758207f },
                              CurveCase{ 0.2f, 0.1f, 0.281027049f },
                              CurveCase{ 0.2f, -0.1f, -0.280235827f },
                              // Drive 1.
                              CurveCase{ 1.0f, 1.0f, 0.599999666f },
                              CurveCase{ 1.0f, -1.0f, -0.399999678f },
                              // Infinite input: exp saturates, the hump vanishes, out comes +-k.
                              CurveCase{ 0.2f, std::numeric_limits<float>::infinity(), 0.602807760f },
                              CurveCase{ 0.2f, -std::numeric_limits<float>::infinity(), -0.602807760f },
                              CurveCase{ 1.0f, std::numeric_limits<float>::infinity(), 0.599999666f },
                              CurveCase{ 0.0f, -std::numeric_limits<float>::infinity(), -20.0060005f }));

TEST (Shaper, LevelCompensationMatchesTheListedGains)
{
    EXPECT_EQ (torva::bitsOf (torva::levelCompensation (0.0f)), torva::bitsOf (20.0060005f));
    EXPECT_EQ (torva::bitsOf (torva::levelCompensation (0.2f)), torva::bitsOf (0.602807760f));
    EXPECT_EQ (torva::bitsOf (torva::levelCompensation (1.0f)), torva::bitsOf (0.599999666f));

    // At Drive 1, s(0.6) rounds to exactly 1 and the hump lifts the norm above it.
    EXPECT_EQ (torva::bitsOf (torva::sigmoid (0.6f, 1.0f, torva::humpWeight, 1.0f)), torva::bitsOf (1.00000060f));
}

TEST (Shaper, HumpFollowsItsWeight)
{
    // No hump for a weight of 0 or NaN; the weight is capped at 0.5.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (torva::sigmoid (0.0f, 1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ (torva::sigmoid (0.0f, 1.0f, nan, 1.0f), 0.0f);
    EXPECT_EQ (torva::bitsOf (torva::sigmoid (-1.0f, 1.0f, 0.5f, 0.0f)),
               torva::bitsOf (torva::sigmoid (-1.0f, 1.0f, 2.0f, 0.0f)));

    // At x = -1 the hump is 0.2 * drive (weight 0.4, exp (0) / 2).
    EXPECT_EQ (torva::sigmoid (-1.0f, 1.0f, torva::humpWeight, 0.0f), static_cast<float> (0.5 * 0.4f * 1.0f));
}

TEST (Shaper, NanInGivesNanOut)
{
    for (const float drive : { 0.0f, 0.2f, 1.0f })
        EXPECT_TRUE (std::isnan (shapeOneSample (drive, std::numeric_limits<float>::quiet_NaN())));
}

TEST (Shaper, NanSampleComesOutAsItselfQuietedWhateverTheDrive)
{
    // With a NaN Drive (and so a NaN gain) as well, the output must not depend on which of
    // two NaNs the compiled code passes on: the same bits from every build and path.
    const std::uint32_t nans[] = { 0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffc12345u };
    const float drives[] = { 0.0f, 0.2f, 1.0f, torva::floatFromBits (0x7fc00000u), torva::floatFromBits (0xffa00001u), 1.0e30f };

    for (const float drive : drives)
    {
        for (const auto nan : nans)
        {
            const auto expected = nan | 0x00400000u;
            const std::atomic<float> driveValue{ drive };
            const float gain = torva::levelCompensation (drive);
            float scalar = torva::floatFromBits (nan), shipped = torva::floatFromBits (nan);
            torva::shapeScalar (&scalar, 1, driveValue, gain);
            torva::shape (&shipped, 1, driveValue, gain);

            EXPECT_EQ (torva::bitsOf (torva::sigmoid (torva::floatFromBits (nan), drive, torva::humpWeight, gain)), expected)
                << std::hex << "input " << nan << ", drive bits " << torva::bitsOf (drive);
            EXPECT_EQ (torva::bitsOf (scalar), expected)
                << std::hex << "input " << nan << ", drive bits " << torva::bitsOf (drive);
            EXPECT_EQ (torva::bitsOf (shipped), expected)
                << std::hex << "input " << nan << ", drive bits " << torva::bitsOf (drive);
        }
    }
}

TEST (Shaper, BlockEqualsTheCurveSampleBySample)
{
    const std::atomic<float> drive{ 0.2f };
    const std::vector<float> input{ -1.5f, -1.0f, -0.25f, 0.0f, 1.0e-40f, 0.1f, 0.6f, 1.0f, 3.0f, 1.0e30f };
    auto block = input;
    const float gain = torva::levelCompensation (0.2f);
    torva::shape (block.data(), static_cast<int> (block.size()), drive, gain);

    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (torva::bitsOf (block[i]), torva::bitsOf (torva::sigmoid (input[i], 0.2f, torva::humpWeight, gain)))
            << "input " << input[i];
}
