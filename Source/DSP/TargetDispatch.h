#pragma once

#include <cstddef>
#include <cstdint>

/** One choice of instruction set for every vector kernel of the DSP core: the shaper's and
    the oversampling filters'. Highway compiles each kernel file once per instruction set
    (foreach_target); the file then builds a table of its kernels with TORVA_TARGET_TABLE
    (TargetTables.h) and calls the entry at targetIndex(). The choice is made at run time,
    so one binary serves every CPU of the architecture, and by our own code
    (supportedInstructionSets), so the plug-ins need no Highway library at run time.

    The kernels give the same output bits on every instruction set; the choice only
    changes how fast they are.
*/
namespace torva::dispatch
{
/** Where the instruction set in use leads in the kernel tables. Chosen on the first call,
    or by useTarget(); prepare() makes that first call off the audio thread.
*/
std::size_t targetIndex() noexcept;

void prepare() noexcept;

/** Where the tables keep the baseline code (Highway's one-lane SCALAR or EMU128 target),
    which CPUs without a vector instruction set of their own run.
*/
std::size_t baselineIndex() noexcept;

/** The vector instruction sets (Highway target bits) that this build has code for and this
    CPU runs.
*/
std::int64_t vectorTargets() noexcept;

/** The name of the instruction set in use ("AVX3", "AVX2", "NEON", ...), or "none" on the
    baseline.
*/
const char* targetName() noexcept;

/** The baseline's Highway target bit (HWY_SCALAR or HWY_EMU128), or 0 where the baseline is
    a vector set of its own (NEON on arm64).
*/
std::int64_t baselineTarget() noexcept;

/** For the tests and the exhaustive checker: runs every kernel on one instruction set of
    vectorTargets(), or on the baseline for baselineTarget(), from now on; on the best one
    again for any other value.
*/
void useTarget (std::int64_t target) noexcept;
} // namespace torva::dispatch
