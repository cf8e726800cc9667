#pragma once

#include <cstddef>
#include <limits>
#include <vector>

/** How much of a shaped sine's spectrum is aliasing.

    Everything in the spectrum of the sine's shaped output is either a harmonic
    of the sine's frequency (DC included) or aliasing: harmonics above the Nyquist
    frequency fold back to frequencies that are not multiples of the sine's, as
    long as the sample rate is not a multiple of it. The meter takes a window of
    the signal (7-term Blackman-Harris, sidelobes below -180 dB) into a
    double-precision FFT and compares the power away from the harmonics with the
    power of the fundamental.
*/
class AliasMeter final
{
public:
    struct Result
    {
        double totalDecibels;     // all aliased power, relative to the fundamental
        double strongestDecibels; // the strongest aliased component, relative to the fundamental
        double strongestFrequency;
    };

    /** fftSize samples from firstSample on are analysed; fftSize is a power of two. Aliasing
        is counted from lowestFrequency to highestFrequency (by default all of the spectrum
        up to half the sample rate).
    */
    static Result measure (const std::vector<float>& signal,
                           std::size_t firstSample,
                           std::size_t fftSize,
                           double sampleRate,
                           double fundamental,
                           double lowestFrequency = 0.0,
                           double highestFrequency = std::numeric_limits<double>::infinity());
};
