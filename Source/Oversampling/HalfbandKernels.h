#pragma once

#include <cstddef>

/** The oversampling filters' inner loops: whole blocks, on the instruction set that the
    shaper runs on (DSP/TargetDispatch.h), with the same output bits on every one of them.

    Every lane of a vector computes one output sample with the same sequence of float
    multiplications and additions, each rounded once (no fused multiply-add), so the vector
    width changes nothing. Nor do the CPU's flush-to-zero and denormals-are-zero modes:
    every value that one step hands to the next is requantized, rounded to a multiple of
    2^-74 (values below about 2^-50 are rounded on that grid, larger ones are left alone),
    and every coefficient is at least 2^-29 in magnitude, so each product and sum is a
    multiple of 2^-126: zero or a normal float, never a subnormal one. NaN and infinity
    pass through as the arithmetic makes them.

    Buffers: every input may be read, and every output written, up to paddingSamples past
    its end (the lanes beyond the count are never used), so scratch buffers carry that much
    room; the first and last kernels, which meet the host's buffers, touch exactly count.
*/
namespace torva::halfband
{
/** Room for the vector tail of any kernel past the end of a scratch buffer. */
inline constexpr std::size_t paddingSamples = 32;

/** (x + offset) - offset rounds x to a multiple of 2^-74 below about 2^-50. */
inline constexpr float requantizingOffset = 0x1p-50f;

/** The smallest coefficient magnitude that keeps products of requantized values normal. */
inline constexpr float smallestCoefficient = 0x1p-29f;

/** output[i] = requantized input[i]; exactly count samples of each, in place too. */
void copyRequantized (const float* input, float* output, std::size_t count) noexcept;

/** output[i] = input[i], except that every NaN becomes the one quiet NaN 0x7fc00000:
    which of several NaNs an operation passes on differs between CPUs. Exactly count, in
    place too.
*/
void copyCanonical (const float* input, float* output, std::size_t count) noexcept;

/** Linear phase, up by two. input[-(2 tapCount - 1)] to input[count - 1] are the stage's
    input, its history first; output gets 2 count samples: the half-band FIR with centre
    tap 1/2 and taps a_j at odd distances 2j + 1 (doubledTaps holds 2 a_j), times two.
    The odd outputs are the input delayed, the even ones sum the symmetric pairs in one
    fixed order (HalfbandKernels.cpp).
*/
void firUpsample (const float* input,
                  std::size_t count,
                  const float* doubledTaps,
                  std::size_t tapCount,
                  float* output) noexcept;

/** Splits 2 pairs samples into their even and odd phases, requantized. */
void splitPhases (const float* input, std::size_t pairs, float* even, float* odd) noexcept;

/** Linear phase, down by two: count outputs of the half-band FIR from the input's phases,
    even[-(2 tapCount - 1)] to even[count - 1] and odd[-tapCount] to odd[count - 1].
*/
void firDownsample (const float* even,
                    const float* odd,
                    std::size_t count,
                    const float* taps,
                    std::size_t tapCount,
                    float* output) noexcept;

/** Low latency: one stage of both channels at once. Its lanes are 4 samples of each of 2
    channels of each of the 2 chains, in blocks of 4: [ch0 chain0 | ch1 chain0 | ch0 chain1
    | ch1 chain1].
*/
inline constexpr std::size_t rowLanes = 16;
inline constexpr std::size_t maximumSections = 5;

/** One section's coefficients for every lane of a row. */
struct AllPassSectionLanes
{
    alignas (64) float numerator[5][rowLanes];
    alignas (64) float recursion[rowLanes];
};

struct AllPassStageLanes
{
    AllPassSectionLanes sections[maximumSections];
    int sectionCount = 0;

    /** Sections from this one on pass chain 1's lanes through unchanged (chain 0 has one
        section more).
    */
    int chain1Sections = 0;
};

/** A section's last 4 inputs and outputs in every lane, oldest first within each block. */
struct AllPassStageState
{
    alignas (64) float inputs[maximumSections][rowLanes];
    alignas (64) float outputs[maximumSections][rowLanes];
};

/** Up by two: count samples of each channel in, 2 count out. Chain 0 makes the even
    outputs, chain 1 the odd ones.
*/
void allPassUpsample (const float* input0,
                      const float* input1,
                      std::size_t count,
                      const AllPassStageLanes& stage,
                      AllPassStageState& state,
                      float* output0,
                      float* output1) noexcept;

/** Down by two: 2 count samples of each channel in, count out: half of chain 0 on the
    even inputs plus chain 1 on the odd ones, one output sample later.
*/
void allPassDownsample (const float* input0,
                        const float* input1,
                        std::size_t count,
                        const AllPassStageLanes& stage,
                        AllPassStageState& state,
                        float* output0,
                        float* output1) noexcept;
} // namespace torva::halfband
