#pragma once

#include <atomic>
#include <cstdint>

/** The vector path of the shaper: several samples at once, in double precision where
    the curve is double, on the widest instruction set this CPU offers (picked at run
    time, so one binary serves every CPU of the architecture; see TargetDispatch.h). A CPU
    without a vector instruction set runs the reference, one sample at a time.

    Its exps are short polynomials, not the reference's correctly rounded exactExp, so a
    double intermediate can land on the other side of a float rounding boundary than
    exactExp would put it. A guard brackets each one with a proven bound (relative, so
    that it decides as often on quiet input as on loud; VectorShaperGuard.h); where |t| is
    so small that the reference's own roundings outweigh a float step of s, the vector path
    replays the reference's doubles instead. Where only the hump is undecided, the
    reference's hump() is added to the vector path's s; every other sample that neither
    way decides is recomputed with sigmoid(). The output bits always equal shapeScalar's.
*/
namespace torva
{
/** Shapes numSamples samples in place, reading Drive afresh for every sample.
    No allocation, lock or system call; any alignment and length.
*/
void shapeVector (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept;

/** How the vector path settled the samples of a block. */
struct VectorShaperPaths
{
    std::uint64_t silent = 0;     // whole vectors of inputs below 2^-60: one value for all
    std::uint64_t bracketed = 0;  // decided by the guard's bracket
    std::uint64_t replayed = 0;   // in vectors wholly below the band: the reference's doubles replayed
    std::uint64_t deferred = 0;   // left undecided by the bracket below the band, then replayed
    std::uint64_t humpAlone = 0;  // s decided, the hump recomputed with hump() (and remembered)
    std::uint64_t recomputed = 0; // recomputed with sigmoid()
};

/** For the tests, the exhaustive checker and the benchmarks: the vector path's own output,
    with sigmoid() left out, and for every sample whether the path hands it to sigmoid()
    (1) or not (0); paths, if given, counts how each sample was settled. Drive is fixed.
    The block runs as shapeVector() runs it.
*/
void probeVectorShaper (const float* input,
                        float* approximate,
                        std::uint8_t* recomputed,
                        int numSamples,
                        float drive,
                        float gain,
                        VectorShaperPaths* paths = nullptr);

/** For the tests: the vector path's e^x - 1 (the curve's, for |x| <= 64) and its
    (m / 2) e^x (the hump's, for -104 <= x <= 0), m the hump's weight.
*/
void probeVectorExponentials (const double* x, double* curve, double* hump, int count) noexcept;
} // namespace torva
