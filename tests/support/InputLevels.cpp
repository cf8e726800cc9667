/*
 * Seeded uniform noise scaled by a gain, so benchmarks at each input level see the same samples
 * run after run.
 */
#include "InputLevels.h"

#include <random>

namespace torva::test
{
std::vector<float> levelNoise (int numSamples, float gain, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> noise (static_cast<size_t> (numSamples));

    for (auto& sample : noise)
        sample = uniform (random) * gain;

    return noise;
}
} // namespace torva::test
