#pragma once

#include <atomic>
#include <cstdint>

/** The vector path of the shaper: several samples at once, in double precision where
    the curve is double, on the widest instruction set this CPU offers (picked at run
    time, so one binary serves every CPU of the architecture; see TargetDispatch.h). A CPU
    without a vector instruction set runs the reference, one sample at a time.

    Its exp is a short polynomial, not the reference's correctly rounded exactExp, so a
    double intermediate can land on the other side of a float rounding boundary than
    exactExp would put it. Every sample whose intermediates lie closer to such a boundary
    than the two exps can disagree by is recomputed with sigmoid(): the output bits
    always equal shapeScalar's.
*/
namespace torva
{
/** Shapes numSamples samples in place, reading Drive afresh for every sample.
    No allocation, lock or system call; any alignment and length.
*/
void shapeVector (float* samples, int numSamples, const std::atomic<float>& drive, float gain) noexcept;

/** For the tests and the exhaustive checker: the vector path's own output before any
    exact recompute, and for every sample whether the guard sends it to sigmoid()
    (1) or not (0). Drive is fixed; it must lie within 0 to 1.
*/
void probeVectorShaper (const float* input,
                        float* approximate,
                        std::uint8_t* recomputed,
                        int numSamples,
                        float drive,
                        float gain) noexcept;

/** For the tests: the vector path's own exp, for |x| <= 128. */
void probeVectorExp (const double* x, double* e, int count) noexcept;
} // namespace torva
