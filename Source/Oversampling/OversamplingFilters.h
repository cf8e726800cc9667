#pragma once

namespace torva
{
/** The two families of oversampling filters. Linear phase delays every frequency alike (an
    impulse keeps its shape) by about 2 ms; low latency delays by a few samples, more at
    high frequencies than at low ones.
*/
enum class OversamplingFilters
{
    linearPhase,
    lowLatency
};

/** Both families, the default first. */
inline constexpr OversamplingFilters everyOversamplingFilters[] = { OversamplingFilters::linearPhase,
                                                                    OversamplingFilters::lowLatency };
} // namespace torva
