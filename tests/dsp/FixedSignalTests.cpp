// The same output bits on every platform: the fixed signal through the reference shaper
// and through the shipped one on every instruction set the dispatch can pick here, each
// against the hash that the Linux x86-64 build gives. The arm64 and Windows builds run
// this under qemu-user and Wine; a difference anywhere fails.

#include "DSP/OverdriveCurve.h"
#include "DSP/TargetDispatch.h"
#include "FixedSignal.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <atomic>
#include <iostream>

namespace
{
using Shaper = void (*) (float*, int, const std::atomic<float>&, float) noexcept;

torva::test::ProcessBlock through (Shaper shaper)
{
    return [shaper] (std::vector<float>& block, float drive)
    {
        // As processBlock does: the gain from the block's Drive, then the curve.
        const std::atomic<float> driveValue{ drive };
        shaper (block.data(), static_cast<int> (block.size()), driveValue, torva::levelCompensation (drive));
    };
}

void expectCommittedHash (Shaper shaper, const std::string& name)
{
    const auto hash = torva::test::fixedSignalHash (through (shaper));

    // Printed on success too, so that every platform's log shows the value it reached.
    std::cout << "[   hash   ] " << name << ": " << torva::test::hexText (hash) << std::endl;
    EXPECT_EQ (hash, torva::test::expectedFixedSignalHash)
        << name << " gives " << torva::test::hexText (hash) << ", the Linux x86-64 build "
        << torva::test::hexText (torva::test::expectedFixedSignalHash);
}
} // namespace

TEST (FixedSignal, ReferenceShaperGivesTheCommittedBits)
{
    expectCommittedHash (torva::shapeScalar, "reference");
}

TEST (FixedSignal, ShippedShaperGivesTheCommittedBitsOnEveryInstructionSet)
{
    expectCommittedHash (torva::shape,
                         std::string ("shipped, as dispatched (") + torva::dispatch::targetName() + ")");

    for (auto targets = torva::dispatch::vectorTargets(); targets != 0; targets &= targets - 1)
    {
        const auto target = targets & -targets;
        torva::dispatch::useTarget (target);
        expectCommittedHash (torva::shape, std::string ("shipped on ") + hwy::TargetName (target));
    }

    torva::dispatch::useTarget (0);
}
