#pragma once

namespace torva
{
/** The factors the oversampling engine runs the curve at, lowest first; 1 is no oversampling.
    A header of its own, so that the table of settings offers them without including the
    engine, and the engine builds its filters for them without including the table.
*/
inline constexpr int oversamplingFactors[] = { 2, 4, 8, 16, 32 };
} // namespace torva
