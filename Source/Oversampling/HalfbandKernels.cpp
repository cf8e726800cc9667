// Highway compiles this file once per instruction set (foreach_target re-includes it with a
// different HWY_NAMESPACE each time); torva::dispatch picks one at run time, the same one as
// the shaper's.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Oversampling/HalfbandKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "DSP/TargetDispatch.h"
#include "Oversampling/HalfbandKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace torva::halfband
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using Tag = hn::CappedTag<float, 16>;
using Vector = hn::Vec<Tag>;

template <class D>
HWY_INLINE hn::Vec<D> requantized (D d, hn::Vec<D> x)
{
    const auto offset = hn::Set (d, requantizingOffset);
    return hn::Sub (hn::Add (x, offset), offset);
}

inline float requantized (float x)
{
    return (x + requantizingOffset) - requantizingOffset;
}

void copyRequantizedBlock (const float* input, float* output, size_t count)
{
    const Tag d;
    const size_t lanes = hn::Lanes (d);
    size_t i = 0;

    for (; i + lanes <= count; i += lanes)
        hn::StoreU (requantized (d, hn::LoadU (d, input + i)), d, output + i);

    for (; i < count; ++i)
        output[i] = requantized (input[i]);
}

void copyCanonicalBlock (const float* input, float* output, size_t count)
{
    const Tag d;
    const hn::RebindToUnsigned<Tag> du;
    const size_t lanes = hn::Lanes (d);
    const auto quietNaN = hn::BitCast (d, hn::Set (du, 0x7fc00000u));
    size_t i = 0;

    for (; i + lanes <= count; i += lanes)
    {
        const auto x = hn::LoadU (d, input + i);
        hn::StoreU (hn::IfThenElse (hn::IsNaN (x), quietNaN, x), d, output + i);
    }

    for (; i < count; ++i)
    {
        const float x = input[i];
        const std::uint32_t bits = 0x7fc00000u;
        output[i] = x;

        if (x != x)
            std::memcpy (output + i, &bits, sizeof bits);
    }
}

// ---------------------------------------------------------------------------------------------
// Linear phase

/** Every lane sums a half-band's taps in this order, whatever the vector width: by their
    distance from the centre modulo tapStride (the largest remainder first), and within a
    remainder from the outermost tap in. Outputs tapStride samples apart share the samples
    of a remainder's taps, so a group of vectors loads each sample once for up to
    mostTapsPerRemainder taps instead of once per tap.
*/
constexpr ptrdiff_t tapStride = 16;
constexpr ptrdiff_t mostTapsPerRemainder = 3;

/** Adds the Taps taps of remainder r, from the outermost in: sums (add) has add (block,
    sum) give each of its vectors of outputs, block lanes apart, its sum plus the tap's term.
*/
template <ptrdiff_t Taps, typename Sums>
HWY_INLINE void
addRemainder (Tag d, const float* HWY_RESTRICT base, const float* HWY_RESTRICT taps, ptrdiff_t r, Sums&& sums)
{
    const ptrdiff_t lanes = static_cast<ptrdiff_t> (hn::Lanes (d));
    const float* left = base - r;      // the inner tap's left sample for block 0
    const float* right = base + 1 + r; // and its right one

    HWY_UNROLL (mostTapsPerRemainder)
    for (ptrdiff_t j = Taps - 1; j >= 0; --j)
    {
        const auto tap = hn::Set (d, taps[r + j * tapStride]);
        sums (
            [&] (ptrdiff_t block, Vector sum)
            {
                const ptrdiff_t at = block * lanes, out = j * tapStride;
                return hn::Add (
                    sum,
                    hn::Mul (tap, hn::Add (hn::LoadU (d, left + at - out), hn::LoadU (d, right + at + out))));
            });
    }
}

/** Adds sum_i taps[i] (base[-i] + base[1 + i]) to the sums, in the order above. */
template <typename Sums>
HWY_INLINE void addSymmetricTerms (
    Tag d, const float* HWY_RESTRICT base, const float* HWY_RESTRICT taps, ptrdiff_t tapCount, Sums&& sums)
{
    for (ptrdiff_t r = std::min (tapStride, tapCount) - 1; r >= 0; --r)
    {
        ptrdiff_t count = (tapCount - r + tapStride - 1) / tapStride;

        // A longer half-band than any of ours: its outer taps one by one.
        for (; count > mostTapsPerRemainder; --count)
            addRemainder<1> (d, base, taps, r + (count - 1) * tapStride, sums);

        if (count == 3)
            addRemainder<3> (d, base, taps, r, sums);
        else if (count == 2)
            addRemainder<2> (d, base, taps, r, sums);
        else
            addRemainder<1> (d, base, taps, r, sums);
    }
}

/** A half-band's symmetric sum around base for one vector of outputs. */
HWY_INLINE Vector symmetricSum (Tag d,
                                const float* HWY_RESTRICT base,
                                const float* HWY_RESTRICT taps,
                                ptrdiff_t tapCount)
{
    auto sum = hn::Zero (d);
    addSymmetricTerms (d, base, taps, tapCount, [&] (auto&& add) { sum = add (0, sum); });
    return sum;
}

/** The same for eight vectors of outputs at once: eight independent chains of additions
    keep the CPU busy where one would wait on each addition in turn, every tap's
    coefficient is broadcast once for all of them, and a remainder's taps share their loads.
*/
constexpr size_t vectorsAtOnce = 8;

template <typename Emit>
HWY_INLINE void symmetricSums (
    Tag d, const float* HWY_RESTRICT base, const float* HWY_RESTRICT taps, ptrdiff_t tapCount, Emit&& emit)
{
    auto sum0 = hn::Zero (d), sum1 = sum0, sum2 = sum0, sum3 = sum0;
    auto sum4 = sum0, sum5 = sum0, sum6 = sum0, sum7 = sum0;

    // Vectors of a width known only at run time (SVE) cannot be kept in an array: each sum
    // is handed over by name.
    addSymmetricTerms (d,
                       base,
                       taps,
                       tapCount,
                       [&] (auto&& add)
                       {
                           sum0 = add (0, sum0), sum1 = add (1, sum1), sum2 = add (2, sum2),
                           sum3 = add (3, sum3);
                           sum4 = add (4, sum4), sum5 = add (5, sum5), sum6 = add (6, sum6),
                           sum7 = add (7, sum7);
                       });

    emit (0, sum0), emit (1, sum1), emit (2, sum2), emit (3, sum3);
    emit (4, sum4), emit (5, sum5), emit (6, sum6), emit (7, sum7);
}

void firUpsampleBlock (const float* HWY_RESTRICT input,
                       size_t count,
                       const float* HWY_RESTRICT doubledTaps,
                       size_t tapCount,
                       float* HWY_RESTRICT output)
{
    const Tag d;
    const size_t lanes = hn::Lanes (d);
    const ptrdiff_t taps = static_cast<ptrdiff_t> (tapCount);

    // Output pair n: even = sum_i 2 a_i (x[n - K - i] + x[n - K + 1 + i]), odd = x[n - K + 1].
    const auto baseAt = [&] (size_t n) { return input + static_cast<ptrdiff_t> (n) - taps; };
    const auto emit = [&] (size_t n, Vector sum)
    { hn::StoreInterleaved2 (requantized (d, sum), hn::LoadU (d, baseAt (n) + 1), d, output + 2 * n); };

    size_t n = 0;

    for (; n + vectorsAtOnce * lanes <= count; n += vectorsAtOnce * lanes)
        symmetricSums (d,
                       baseAt (n),
                       doubledTaps,
                       taps,
                       [&] (size_t v, Vector sum) { emit (n + v * lanes, sum); });

    for (; n < count; n += lanes)
        emit (n, symmetricSum (d, baseAt (n), doubledTaps, taps));
}

void splitPhasesBlock (const float* HWY_RESTRICT input,
                       size_t pairs,
                       float* HWY_RESTRICT even,
                       float* HWY_RESTRICT odd)
{
    const Tag d;
    const size_t lanes = hn::Lanes (d);

    for (size_t j = 0; j < pairs; j += lanes)
    {
        Vector e, o;
        hn::LoadInterleaved2 (d, input + 2 * j, e, o);
        hn::StoreU (requantized (d, e), d, even + j);
        hn::StoreU (requantized (d, o), d, odd + j);
    }
}

void firDownsampleBlock (const float* HWY_RESTRICT even,
                         const float* HWY_RESTRICT odd,
                         size_t count,
                         const float* HWY_RESTRICT taps,
                         size_t tapCount,
                         float* HWY_RESTRICT output)
{
    const Tag d;
    const size_t lanes = hn::Lanes (d);
    const ptrdiff_t k = static_cast<ptrdiff_t> (tapCount);
    const auto half = hn::Set (d, 0.5f);

    // y[n] = sum_i a_i (e[n - K - i] + e[n - K + 1 + i]), then + o[n - K] / 2.
    const auto baseAt = [&] (size_t n) { return even + static_cast<ptrdiff_t> (n) - k; };
    const auto emit = [&] (size_t n, Vector sum)
    {
        const auto centre = hn::LoadU (d, odd + static_cast<ptrdiff_t> (n) - k);
        hn::StoreU (requantized (d, hn::Add (sum, hn::Mul (half, centre))), d, output + n);
    };

    size_t n = 0;

    for (; n + vectorsAtOnce * lanes <= count; n += vectorsAtOnce * lanes)
        symmetricSums (d, baseAt (n), taps, k, [&] (size_t v, Vector sum) { emit (n + v * lanes, sum); });

    for (; n < count; n += lanes)
        emit (n, symmetricSum (d, baseAt (n), taps, k));
}

// ---------------------------------------------------------------------------------------------
// Low latency

/** After a last row of only `valid` samples, a section's history must end at the last
    valid sample: in each block, the old row's last 4 - valid samples, then the new row's
    first valid ones.
*/
void keepLastSamples (const float* old, float* history, size_t valid)
{
    float merged[rowLanes];

    for (size_t lane = 0; lane < rowLanes; ++lane)
    {
        const size_t block = lane / 4 * 4, t = lane % 4;
        merged[lane] = t + valid < 4 ? old[block + t + valid] : history[block + t + valid - 4];
    }

    std::memcpy (history, merged, sizeof merged);
}

/** Keeps the state of every section in the last row, which holds `valid` samples only. */
void keepLastSamples (const AllPassStageState& before, AllPassStageState& state, int sections, size_t valid)
{
    for (int s = 0; s < sections; ++s)
    {
        keepLastSamples (before.inputs[s], state.inputs[s], valid);
        keepLastSamples (before.outputs[s], state.outputs[s], valid);
    }
}

#if HWY_TARGET == HWY_SCALAR

// One lane: the same steps on plain floats, lane by lane.
void runSectionsOnRow (float* row, const AllPassStageLanes& stage, AllPassStageState& state)
{
    for (int s = 0; s < stage.sectionCount; ++s)
    {
        const auto& c = stage.sections[s];
        float* inputs = state.inputs[s];
        float* outputs = state.outputs[s];
        float y[rowLanes];

        for (size_t lane = 0; lane < rowLanes; ++lane)
        {
            const size_t block = lane / 4 * 4, t = lane % 4;
            const auto at = [&] (size_t back) // x[n - back] for this lane
            { return back <= t ? row[block + t - back] : inputs[block + 4 + t - back]; };

            float w = c.numerator[0][lane] * at (0);
            w = w + c.numerator[1][lane] * at (1);
            w = w + c.numerator[2][lane] * at (2);
            w = w + c.numerator[3][lane] * at (3);
            w = w + c.numerator[4][lane] * at (4);
            y[lane] = requantized (w + c.recursion[lane] * outputs[lane]);

            if (s >= stage.chain1Sections && lane >= rowLanes / 2)
                y[lane] = row[lane];
        }

        std::memcpy (inputs, row, sizeof y);
        std::memcpy (outputs, y, sizeof y);
        std::memcpy (row, y, sizeof y);
    }
}

void allPassUpsampleBlock (const float* HWY_RESTRICT input0,
                           const float* HWY_RESTRICT input1,
                           size_t count,
                           const AllPassStageLanes& stage,
                           AllPassStageState& state,
                           float* HWY_RESTRICT output0,
                           float* HWY_RESTRICT output1)
{
    for (size_t n = 0; n < count; n += 4)
    {
        const size_t valid = std::min<size_t> (4, count - n);
        AllPassStageState before;

        if (valid < 4)
            before = state;

        float row[rowLanes];

        for (size_t t = 0; t < 4; ++t)
        {
            row[t] = row[8 + t] = input0[n + t];
            row[4 + t] = row[12 + t] = input1[n + t];
        }

        runSectionsOnRow (row, stage, state);

        for (size_t t = 0; t < 4; ++t)
        {
            output0[2 * (n + t)] = row[t];
            output0[2 * (n + t) + 1] = row[8 + t];
            output1[2 * (n + t)] = row[4 + t];
            output1[2 * (n + t) + 1] = row[12 + t];
        }

        if (valid < 4)
            keepLastSamples (before, state, stage.sectionCount, valid);
    }
}

void allPassDownsampleBlock (const float* HWY_RESTRICT input0,
                             const float* HWY_RESTRICT input1,
                             size_t count,
                             const AllPassStageLanes& stage,
                             AllPassStageState& state,
                             float* HWY_RESTRICT output0,
                             float* HWY_RESTRICT output1)
{
    const int last = stage.sectionCount - 1;

    for (size_t n = 0; n < count; n += 4)
    {
        const size_t valid = std::min<size_t> (4, count - n);
        AllPassStageState before;

        if (valid < 4)
            before = state;

        // Chain 1's last output of the previous row, for its one sample's delay.
        const float chain1Before0 = state.outputs[last][8 + 3];
        const float chain1Before1 = state.outputs[last][12 + 3];
        float row[rowLanes];

        for (size_t t = 0; t < 4; ++t)
        {
            row[t] = input0[2 * (n + t)];
            row[4 + t] = input1[2 * (n + t)];
            row[8 + t] = input0[2 * (n + t) + 1];
            row[12 + t] = input1[2 * (n + t) + 1];
        }

        runSectionsOnRow (row, stage, state);

        for (size_t t = 0; t < 4; ++t)
        {
            const float later0 = t == 0 ? chain1Before0 : row[8 + t - 1];
            const float later1 = t == 0 ? chain1Before1 : row[12 + t - 1];
            output0[n + t] = requantized (0.5f * (row[t] + later0));
            output1[n + t] = requantized (0.5f * (row[4 + t] + later1));
        }

        if (valid < 4)
            keepLastSamples (before, state, stage.sectionCount, valid);
    }
}

#else

// Vectors of 4, 8 or 16 lanes hold a row's 16 in 4, 2 or 1 pieces. SVE runs on 4, whatever
// its width, so that all of this is fixed at compile time.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
constexpr size_t rowVectorLanes = 16;
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
constexpr size_t rowVectorLanes = 8;
#else
constexpr size_t rowVectorLanes = 4;
#endif

using Row = hn::FixedTag<float, rowVectorLanes>;
using RowVector = hn::Vec<Row>;
using Quarter = hn::FixedTag<float, 4>; // one block: 4 samples of one channel and chain
using QuarterVector = hn::Vec<Quarter>;

/** A stage's state as the rows see it: each section's last row of inputs and outputs,
    in memory. Vectors whose size is known only at run time (SVE) cannot be held in
    arrays, so there it is the only form.
*/
class StateInMemory
{
public:
    StateInMemory (const AllPassStageLanes& stage, AllPassStageState& state)
        : count (stage.sectionCount)
        , state (state)
    {
    }

    int sections() const { return count; }
    RowVector inputs (Row d, int s, size_t offset) const { return hn::Load (d, state.inputs[s] + offset); }
    RowVector outputs (Row d, int s, size_t offset) const { return hn::Load (d, state.outputs[s] + offset); }

    void keep (Row d, int s, size_t offset, RowVector x, RowVector y)
    {
        hn::Store (x, d, state.inputs[s] + offset);
        hn::Store (y, d, state.outputs[s] + offset);
    }

private:
    const int count;
    AllPassStageState& state;
};

#if !HWY_HAVE_SCALABLE
/** The same state in registers while the rows of a stage of Sections sections run, saved at
    the end: each row's recursion then waits on the arithmetic of the row before, not on a
    store and a load.
*/
template <int Sections>
class StateInRegisters
{
public:
    explicit StateInRegisters (AllPassStageState& state)
        : state (state)
    {
        const Row d;

        for (int s = 0; s < Sections; ++s)
            for (size_t p = 0; p < pieces; ++p)
            {
                in[s][p] = hn::Load (d, state.inputs[s] + p * rowVectorLanes);
                out[s][p] = hn::Load (d, state.outputs[s] + p * rowVectorLanes);
            }
    }

    static constexpr int sections() { return Sections; }
    RowVector inputs (Row, int s, size_t offset) const { return in[s][offset / rowVectorLanes]; }
    RowVector outputs (Row, int s, size_t offset) const { return out[s][offset / rowVectorLanes]; }

    void keep (Row, int s, size_t offset, RowVector x, RowVector y)
    {
        in[s][offset / rowVectorLanes] = x;
        out[s][offset / rowVectorLanes] = y;
    }

    void save()
    {
        const Row d;

        for (int s = 0; s < Sections; ++s)
            for (size_t p = 0; p < pieces; ++p)
            {
                hn::Store (in[s][p], d, state.inputs[s] + p * rowVectorLanes);
                hn::Store (out[s][p], d, state.outputs[s] + p * rowVectorLanes);
            }
    }

private:
    static constexpr size_t pieces = rowLanes / rowVectorLanes;
    AllPassStageState& state;
    RowVector in[Sections][pieces], out[Sections][pieces];
};

/** Runs rows with the stage's state in registers, of a size made for its number of sections. */
template <int Sections = 1, typename Rows>
void withStateInRegisters (const AllPassStageLanes& stage, AllPassStageState& state, Rows&& rows)
{
    if constexpr (Sections < static_cast<int> (maximumSections))
        if (stage.sectionCount != Sections)
            return withStateInRegisters<Sections + 1> (stage, state, rows);

    StateInRegisters<Sections> registers (state);
    rows (registers);
    registers.save();
}
#endif

/** Runs rows with the stage's state where it is best kept: in registers where the target
    allows.
*/
template <typename Rows>
void withState (const AllPassStageLanes& stage, AllPassStageState& state, Rows&& rows)
{
#if HWY_HAVE_SCALABLE
    StateInMemory memory (stage, state);
    rows (memory);
#else
    withStateInRegisters (stage, state, rows);
#endif
}

/** All of a stage's sections on the lanes from `offset` on: the input in, the last
    section's output out. x[n - 1] to x[n - 3] come from shifting the previous row into
    this one within each block of 4 (one block is one channel's chain).
*/
template <class State>
HWY_INLINE RowVector
runSections (Row d, RowVector x, size_t offset, const AllPassStageLanes& stage, State& state)
{
    // Lanes of chain 0 (the first 8 of a row), for sections that chain 1 passes through.
    const auto chain0 = hn::FirstN (d, offset >= 8 ? 0 : std::min<size_t> (8 - offset, rowVectorLanes));

    for (int s = 0; s < state.sections(); ++s)
    {
        const auto& c = stage.sections[s];
        const auto previous = state.inputs (d, s, offset);
        const auto x1 = hn::CombineShiftRightBytes<12> (d, x, previous);
        const auto x2 = hn::CombineShiftRightBytes<8> (d, x, previous);
        const auto x3 = hn::CombineShiftRightBytes<4> (d, x, previous);

        auto w = hn::Mul (hn::Load (d, c.numerator[0] + offset), x);
        w = hn::Add (w, hn::Mul (hn::Load (d, c.numerator[1] + offset), x1));
        w = hn::Add (w, hn::Mul (hn::Load (d, c.numerator[2] + offset), x2));
        w = hn::Add (w, hn::Mul (hn::Load (d, c.numerator[3] + offset), x3));
        w = hn::Add (w, hn::Mul (hn::Load (d, c.numerator[4] + offset), previous));
        auto y = requantized (
            d,
            hn::Add (w, hn::Mul (hn::Load (d, c.recursion + offset), state.outputs (d, s, offset))));

        if (s >= stage.chain1Sections)
            y = hn::IfThenElse (chain0, y, x);

        state.keep (d, s, offset, x, y);
        x = y;
    }

    return x;
}

/** Interleaves chain 0's and chain 1's blocks of one channel into 8 samples at twice the rate. */
HWY_INLINE void storeInterleaved (QuarterVector even, QuarterVector odd, float* output)
{
    const Quarter q;
    hn::StoreU (hn::InterleaveLower (q, even, odd), q, output);
    hn::StoreU (hn::InterleaveUpper (q, even, odd), q, output + 4);
}

/** Splits one channel's 8 samples into 4 even and 4 odd ones. */
HWY_INLINE void loadPhases (const float* input, QuarterVector& even, QuarterVector& odd)
{
    const Quarter q;
    const auto a = hn::LoadU (q, input), b = hn::LoadU (q, input + 4);
    const auto low = hn::InterleaveLower (q, a, b), high = hn::InterleaveUpper (q, a, b); // 0 4 1 5, 2 6 3 7
    even = hn::InterleaveLower (q, low, high);
    odd = hn::InterleaveUpper (q, low, high);
}

/** Half of chain 0 and chain 1 one sample later (its previous row's last output first). */
HWY_INLINE QuarterVector combineChains (QuarterVector chain0,
                                        QuarterVector chain1,
                                        QuarterVector chain1Before)
{
    const Quarter q;
    const auto later = hn::CombineShiftRightBytes<12> (q, chain1, chain1Before);
    return requantized (q, hn::Mul (hn::Set (q, 0.5f), hn::Add (chain0, later)));
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
/** The row's 16 lanes as 4 blocks. */
struct Blocks
{
    QuarterVector b0, b1, b2, b3;
};

HWY_INLINE Blocks blocksOf (RowVector a, RowVector b)
{
    const Quarter q;
#if HWY_TARGET <= HWY_AVX3
    (void) b;
    const hn::Half<Row> h;
    const auto low = hn::LowerHalf (h, a), high = hn::UpperHalf (h, a);
    return { hn::LowerHalf (q, low),
             hn::UpperHalf (q, low),
             hn::LowerHalf (q, high),
             hn::UpperHalf (q, high) };
#else
    return { hn::LowerHalf (q, a), hn::UpperHalf (q, a), hn::LowerHalf (q, b), hn::UpperHalf (q, b) };
#endif
}
#endif

/** Runs whole rows with the state where withState keeps it, then a last row of fewer than
    4 samples, if any, with the state in memory.
*/
template <typename RunRow>
void runRows (const AllPassStageLanes& stage, AllPassStageState& state, size_t count, RunRow&& row)
{
    const size_t whole = count / 4 * 4;

    withState (stage,
               state,
               [&] (auto& rowState)
               {
                   for (size_t n = 0; n < whole; n += 4)
                       row (n, rowState);
               });

    if (whole < count)
    {
        const AllPassStageState before = state;
        StateInMemory memory (stage, state);
        row (whole, memory);
        keepLastSamples (before, state, stage.sectionCount, count - whole);
    }
}

void allPassUpsampleBlock (const float* HWY_RESTRICT input0,
                           const float* HWY_RESTRICT input1,
                           size_t count,
                           const AllPassStageLanes& stage,
                           AllPassStageState& state,
                           float* HWY_RESTRICT output0,
                           float* HWY_RESTRICT output1)
{
    runRows (stage,
             state,
             count,
             [&] (size_t n, auto& rowState)
             {
                 const Row d;
                 const Quarter q;

                 // Both chains take the same input: [ch0 | ch1 | ch0 | ch1].
                 const auto in0 = hn::LoadU (q, input0 + n), in1 = hn::LoadU (q, input1 + n);
                 float* out0 = output0 + 2 * n;
                 float* out1 = output1 + 2 * n;

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
                 const hn::Half<Row> h;
                 const auto pair = hn::Combine (h, in1, in0);
                 const auto y = runSections (d, hn::Combine (d, pair, pair), 0, stage, rowState);
                 const auto blocks = blocksOf (y, y);
                 storeInterleaved (blocks.b0, blocks.b2, out0);
                 storeInterleaved (blocks.b1, blocks.b3, out1);
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
                 const auto pair = hn::Combine (d, in1, in0);
                 const auto chain0 = runSections (d, pair, 0, stage, rowState);
                 const auto chain1 = runSections (d, pair, 8, stage, rowState);
                 const auto blocks = blocksOf (chain0, chain1);
                 storeInterleaved (blocks.b0, blocks.b2, out0);
                 storeInterleaved (blocks.b1, blocks.b3, out1);
#else
                 const auto c00 = runSections (d, in0, 0, stage, rowState);
                 const auto c10 = runSections (d, in1, 4, stage, rowState);
                 const auto c01 = runSections (d, in0, 8, stage, rowState);
                 const auto c11 = runSections (d, in1, 12, stage, rowState);
                 storeInterleaved (c00, c01, out0);
                 storeInterleaved (c10, c11, out1);
#endif
             });
}

void allPassDownsampleBlock (const float* HWY_RESTRICT input0,
                             const float* HWY_RESTRICT input1,
                             size_t count,
                             const AllPassStageLanes& stage,
                             AllPassStageState& state,
                             float* HWY_RESTRICT output0,
                             float* HWY_RESTRICT output1)
{
    const Quarter q;

    // Chain 1's outputs of the row before, for its one sample's delay.
    const float* lastOutputs = state.outputs[stage.sectionCount - 1];
    auto chain1Before0 = hn::LoadU (q, lastOutputs + 8);
    auto chain1Before1 = hn::LoadU (q, lastOutputs + 12);

    runRows (stage,
             state,
             count,
             [&] (size_t n, auto& rowState)
             {
                 const Row d;

                 // Chain 0 takes the even inputs, chain 1 the odd ones: [e0 | e1 | o0 | o1].
                 QuarterVector even0, odd0, even1, odd1;
                 loadPhases (input0 + 2 * n, even0, odd0);
                 loadPhases (input1 + 2 * n, even1, odd1);

                 const auto emit = [&] (QuarterVector chain0Of0,
                                        QuarterVector chain0Of1,
                                        QuarterVector chain1Of0,
                                        QuarterVector chain1Of1)
                 {
                     hn::StoreU (combineChains (chain0Of0, chain1Of0, chain1Before0), q, output0 + n);
                     hn::StoreU (combineChains (chain0Of1, chain1Of1, chain1Before1), q, output1 + n);
                     chain1Before0 = chain1Of0;
                     chain1Before1 = chain1Of1;
                 };

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
                 const hn::Half<Row> h;
                 const auto x = hn::Combine (d, hn::Combine (h, odd1, odd0), hn::Combine (h, even1, even0));
                 const auto y = runSections (d, x, 0, stage, rowState);
                 const auto blocks = blocksOf (y, y);
                 emit (blocks.b0, blocks.b1, blocks.b2, blocks.b3);
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
                 const auto chain0 = runSections (d, hn::Combine (d, even1, even0), 0, stage, rowState);
                 const auto chain1 = runSections (d, hn::Combine (d, odd1, odd0), 8, stage, rowState);
                 const auto blocks = blocksOf (chain0, chain1);
                 emit (blocks.b0, blocks.b1, blocks.b2, blocks.b3);
#else
                 emit (runSections (d, even0, 0, stage, rowState),
                       runSections (d, even1, 4, stage, rowState),
                       runSections (d, odd0, 8, stage, rowState),
                       runSections (d, odd1, 12, stage, rowState));
#endif
             });
}

#endif
} // namespace HWY_NAMESPACE
} // namespace torva::halfband
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "DSP/TargetTables.h"

namespace torva::halfband
{
namespace
{
TORVA_TARGET_TABLE (copyRequantizedBlock);
TORVA_TARGET_TABLE (copyCanonicalBlock);
TORVA_TARGET_TABLE (firUpsampleBlock);
TORVA_TARGET_TABLE (splitPhasesBlock);
TORVA_TARGET_TABLE (firDownsampleBlock);
TORVA_TARGET_TABLE (allPassUpsampleBlock);
TORVA_TARGET_TABLE (allPassDownsampleBlock);
} // namespace

void copyRequantized (const float* input, float* output, std::size_t count) noexcept
{
    copyRequantizedBlockByTarget[dispatch::targetIndex()](input, output, count);
}

void copyCanonical (const float* input, float* output, std::size_t count) noexcept
{
    copyCanonicalBlockByTarget[dispatch::targetIndex()](input, output, count);
}

void firUpsample (const float* input,
                  std::size_t count,
                  const float* doubledTaps,
                  std::size_t tapCount,
                  float* output) noexcept
{
    firUpsampleBlockByTarget[dispatch::targetIndex()](input, count, doubledTaps, tapCount, output);
}

void splitPhases (const float* input, std::size_t pairs, float* even, float* odd) noexcept
{
    splitPhasesBlockByTarget[dispatch::targetIndex()](input, pairs, even, odd);
}

void firDownsample (const float* even,
                    const float* odd,
                    std::size_t count,
                    const float* taps,
                    std::size_t tapCount,
                    float* output) noexcept
{
    firDownsampleBlockByTarget[dispatch::targetIndex()](even, odd, count, taps, tapCount, output);
}

void allPassUpsample (const float* input0,
                      const float* input1,
                      std::size_t count,
                      const AllPassStageLanes& stage,
                      AllPassStageState& state,
                      float* output0,
                      float* output1) noexcept
{
    allPassUpsampleBlockByTarget[dispatch::targetIndex()](input0,
                                                          input1,
                                                          count,
                                                          stage,
                                                          state,
                                                          output0,
                                                          output1);
}

void allPassDownsample (const float* input0,
                        const float* input1,
                        std::size_t count,
                        const AllPassStageLanes& stage,
                        AllPassStageState& state,
                        float* output0,
                        float* output1) noexcept
{
    allPassDownsampleBlockByTarget[dispatch::targetIndex()](input0,
                                                            input1,
                                                            count,
                                                            stage,
                                                            state,
                                                            output0,
                                                            output1);
}
} // namespace torva::halfband
#endif
