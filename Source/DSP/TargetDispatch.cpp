/*
 * Keeps one process-wide index into the kernel tables in an atomic, where 0 means not yet chosen.
 * targetIndex() fills it lazily from the best instruction set that both this build and this CPU
 * have; useTarget() overwrites it, and targetName() maps it back to a Highway name.
 */
#include "DSP/TargetDispatch.h"

#include "DSP/InstructionSets.h"

#include <hwy/highway.h>

#include <atomic>

namespace torva::dispatch
{
namespace
{
/** Highway's one-lane targets: emulated vectors, the baseline of CPUs without a vector set. */
constexpr std::int64_t oneLaneTargets = HWY_SCALAR | HWY_EMU128;

/** Where a set of instruction sets leads in the tables: the best one compiled here. */
std::size_t tableIndexFor (std::int64_t targets) noexcept
{
    // Moves the target bits to their table positions; the lowest set bit then marks the best
    // target, and counting the zeros below it gives the index.
    const auto chosen =
        (HWY_CHOSEN_TARGET_SHIFT (targets) | HWY_CHOSEN_TARGET_MASK_SCALAR) & HWY_CHOSEN_TARGET_MASK_TARGETS;
    return hwy::Num0BitsBelowLS1Bit_Nonzero64 (static_cast<std::uint64_t> (chosen));
}

/** 0 until chosen. */
std::atomic<std::size_t> chosenIndex{ 0 };
} // namespace

std::size_t targetIndex() noexcept
{
    auto index = chosenIndex.load (std::memory_order_relaxed);

    // Relaxed order is enough: threads racing here all compute and store the same value.
    if (index == 0)
    {
        index = tableIndexFor (vectorTargets());
        chosenIndex.store (index, std::memory_order_relaxed);
    }

    return index;
}

void prepare() noexcept
{
    (void) targetIndex();
}

std::size_t baselineIndex() noexcept
{
    // The last entry of each table TORVA_TARGET_TABLE builds, the HWY_CHOOSE_FALLBACK slot.
    return HWY_MAX_DYNAMIC_TARGETS + 1;
}

const char* targetName() noexcept
{
    const auto index = targetIndex();

    // Each turn isolates the lowest bit (targets & -targets) and then drops it, so each vector
    // target is tried once.
    for (auto targets = vectorTargets(); targets != 0; targets &= targets - 1)
        if (tableIndexFor (targets & -targets) == index)
            return hwy::TargetName (targets & -targets);

    return "none";
}

std::int64_t vectorTargets() noexcept
{
    return supportedInstructionSets() & HWY_TARGETS & ~oneLaneTargets;
}

std::int64_t baselineTarget() noexcept
{
    return HWY_STATIC_TARGET & oneLaneTargets;
}

void useTarget (std::int64_t target) noexcept
{
    const auto available = vectorTargets();
    std::size_t index = 0;

    // A target of 0, or one that is neither the baseline nor available, falls back to the best
    // available set.
    if (target != 0 && target == baselineTarget())
        index = baselineIndex();
    else
        index = tableIndexFor ((target & available) != 0 ? target : available);

    chosenIndex.store (index, std::memory_order_relaxed);
}
} // namespace torva::dispatch
