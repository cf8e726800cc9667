/*
 * Measures how much of a block of samples lies away from the harmonics of a given fundamental.
 * measure weights fftSize samples with a 7-term Blackman-Harris window and runs an in-place
 * radix-2 FFT over them. It then walks the bins from DC to half the sample rate. Power near the
 * first harmonic counts as the fundamental, and power away from every harmonic inside the
 * requested band counts as aliasing. Both sums, and the strongest single off-harmonic bin, come
 * back in decibels relative to the fundamental.
 */
#include "AliasMeter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

// An iterative transform: a bit-reversal permutation first, then butterflies over lengths that
// double each pass. n must be a power of two. With n of 0 or 1, neither loop runs.
void fft (std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();

    // j holds the bit-reversed index of i. It is advanced by adding one from the top bit down,
    // with carries clearing set bits until a clear bit is set. For n = 8, i = 1..7 gives j = 4, 2,
    // 6, 1, 5, 3, 7.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        // Swapping only when i < j exchanges each pair once; swapping again on the mirror visit
        // would undo it.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        // The negative angle makes this the forward transform.
        const double angle = -2.0 * pi / static_cast<double> (length);

        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto twiddle = std::polar (1.0, angle * static_cast<double> (k));
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
            }
    }
}

// The window value at sample i of n is a sum of cosines at 0 to 6 times the base phase, with
// alternating signs. Dividing by n rather than n - 1 makes the window periodic. At i = 0 the terms
// nearly cancel, giving a value close to zero. At i = n/2 every cos(k·pi) flips the sign back, so
// all the coefficients add.
double blackmanHarris7 (size_t i, size_t n)
{
    static constexpr double a[] = { 0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                    0.01081174209837, 0.00077658482522, 0.00001388721735 };
    const double phase = 2.0 * pi * static_cast<double> (i) / static_cast<double> (n);
    double w = 0.0;

    for (size_t k = 0; k < std::size (a); ++k)
        w += ((k % 2 == 0) ? a[k] : -a[k]) * std::cos (static_cast<double> (k) * phase);

    return w;
}
} // namespace

AliasMeter::Result AliasMeter::measure (const std::vector<float>& signal,
                                        size_t firstSample,
                                        size_t fftSize,
                                        double sampleRate,
                                        double fundamental,
                                        double lowestFrequency,
                                        double highestFrequency)
{
    // Zero also passes the power-of-two test. Like any assert, this check is gone when NDEBUG is
    // defined.
    assert ((fftSize & (fftSize - 1)) == 0 && firstSample + fftSize <= signal.size());

    std::vector<std::complex<double>> spectrum (fftSize);

    for (size_t i = 0; i < fftSize; ++i)
        spectrum[i] = static_cast<double> (signal[firstSample + i]) * blackmanHarris7 (i, fftSize);

    fft (spectrum);

    // The window's main lobe is 8 bins wide each side; a little more keeps its skirts out.
    constexpr double harmonicHalfWidthBins = 12.0;
    // For example, 48000 Hz over 8192 points gives 5.86 Hz per bin, so the 12-bin half width spans
    // about ±70 Hz around each harmonic.
    const double binWidth = sampleRate / static_cast<double> (fftSize);

    double fundamentalPower = 0.0, aliasPower = 0.0, strongestPower = 0.0, strongestFrequency = 0.0;

    // Only bins 0 to n/2 are read, because a real input's upper half mirrors them.
    for (size_t bin = 0; bin <= fftSize / 2; ++bin)
    {
        const double frequency = static_cast<double> (bin) * binWidth;
        const double power = std::norm (spectrum[bin]);
        // This is the nearest harmonic number, 0 for DC. Example: with a 1000 Hz fundamental, a
        // bin at 2990 Hz rounds to 3, sits 10 Hz away, and counts as near whenever 10 Hz is within
        // 12 bin widths.
        const double harmonic = std::round (frequency / fundamental);
        const bool nearHarmonic =
            std::abs (frequency - harmonic * fundamental) <= harmonicHalfWidthBins * binWidth;

        // Power near DC or near harmonics 2 and up goes into neither sum, and neither does
        // off-harmonic power outside the band.
        if (nearHarmonic && harmonic == 1.0)
            fundamentalPower += power;
        else if (!nearHarmonic && frequency >= lowestFrequency && frequency <= highestFrequency)
        {
            aliasPower += power;

            if (power > strongestPower)
            {
                strongestPower = power;
                strongestFrequency = frequency;
            }
        }
    }

    // A component's power spreads over its main lobe; the window's own energy per
    // component is the same for all, so summed powers compare directly. The single
    // strongest bin is compared with the fundamental's peak bin.
    const auto peak = std::norm (spectrum[static_cast<size_t> (std::round (fundamental / binWidth))]);

    // These are power ratios, hence 10·log10. The 1e-300 floor keeps a result with no aliased
    // power finite, and strongestFrequency stays 0 when no bin qualified.
    return { 10.0 * std::log10 (std::max (aliasPower, 1e-300) / fundamentalPower),
             10.0 * std::log10 (std::max (strongestPower, 1e-300) / peak),
             strongestFrequency };
}
