// exactExp against the C library's exp, on the arguments the curve gives it and on the
// whole range, as throughput over independent calls; the summary after the run prints
// the ratio of the two from that one run, and the cost of the accurate stage alone.
//
//   torva-exp-bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true

#include "CounterMedians.h"
#include "DSP/ExactExp.h"
#include "DSP/OverdriveCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// The number of arguments in every set, and so the number of independent calls each benchmark
// iteration makes.
constexpr int argumentCount = 4096;

/** argumentCount arguments, each drawn by draw from the same seeded generator. */
template <typename Draw>
std::vector<double> drawArguments (Draw draw)
{
    // A fresh generator with the same seed on every call makes each set identical from run to run.
    // The three curve sets also share one noise sequence and differ only by slopeOf (drive).
    std::mt19937 random (1234);
    std::vector<double> arguments (argumentCount);

    for (auto& argument : arguments)
        argument = draw (random);

    return arguments;
}

/** The curve's slope product t for uniform noise in -1..1 at one Drive value. */
std::vector<double> curveArguments (float drive)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    return drawArguments ([&] (std::mt19937& random)
                          { return static_cast<double> (torva::slopeOf (drive) * noise (random)); });
}

/** The hump's -5 (x + 1)^2 for the same noise. */
std::vector<double> humpArguments()
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    return drawArguments (
        [&] (std::mt19937& random)
        {
            // u lies in 0..2, so the argument runs from -20 up to 0; for example, noise 0.5 gives
            // u 1.5 and -11.25.
            const auto u = static_cast<double> (noise (random) + 1.0f);
            return u * u * -5.0;
        });
}

std::vector<double> wideArguments()
{
    // Covers most of the double range while every result stays finite, since exp overflows a
    // double just above 709.78.
    std::uniform_real_distribution<double> uniform (-700.0, 700.0);
    return drawArguments ([&] (std::mt19937& random) { return uniform (random); });
}

const std::map<std::string, std::vector<double>>& argumentSets()
{
    // Built once and never changed, so main can give the benchmarks pointers into it. The keys
    // sort alphabetically, which sets the order of registration and of the summary rows.
    static const std::map<std::string, std::vector<double>> sets{ { "curve_drive_0", curveArguments (0.0f) },
                                                                  { "curve_drive_0.2",
                                                                    curveArguments (0.2f) },
                                                                  { "curve_drive_1", curveArguments (1.0f) },
                                                                  { "hump", humpArguments() },
                                                                  { "wide_-700_700", wideArguments() } };
    return sets;
}

double accurateStage (double x)
{
    double result = 0.0;
    // Only the value written through the reference is returned; whatever the call itself returns
    // is dropped.
    torva::exactExpAccurateStage (x, result);
    return result;
}

template <double (*function) (double)>
void expBenchmark (benchmark::State& state, const std::vector<double>* arguments)
{
    for (auto _ : state)
    {
        // Summing keeps every call's result in use, while no call waits on the previous one, so
        // this measures throughput rather than latency.
        double sum = 0.0;

        for (const double x : *arguments)
            sum += function (x);

        benchmark::DoNotOptimize (sum);
    }

    // The rate flag multiplies the value by the iterations and divides by seconds, giving calls
    // per nanosecond, and kInvert turns that into ns per call. For example, 4096 calls in 40960 ns
    // per iteration give 0.1, shown as 10.
    state.counters["ns_per_call"] =
        benchmark::Counter (static_cast<double> (arguments->size()) * 1.0e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double libraryExp (double x)
{
    // Gives a single, non-overloaded function to pass as the template argument.
    return std::exp (x);
}

/** Prints the console output as usual, then the ratios from this same run. */
class SummaryReporter final : public CounterMedians
{
public:
    SummaryReporter()
        : CounterMedians ("ns_per_call")
    {
    }

    void Finalize() override
    {
        // The console's own closing output comes first. The values come from the median aggregate
        // when repetitions ran, otherwise from the latest plain run.
        ConsoleReporter::Finalize();
        const auto& nsPerCall = counterValues();
        std::printf ("\nexactExp against the C library's exp in this run (ns per call)\n");
        std::printf ("%-18s %9s %9s %7s %15s %14s\n",
                     "arguments",
                     "exactExp",
                     "C exp",
                     "ratio",
                     "accurate stage",
                     "quick misses");

        for (const auto& [set, arguments] : argumentSets())
        {
            const auto ours = nsPerCall.find ("exactExp/" + set);
            const auto library = nsPerCall.find ("std::exp/" + set);
            const auto accurate = nsPerCall.find ("accurate_stage/" + set);

            // A set whose exactExp or std::exp case did not run is left out; a missing
            // accurate-stage case prints 0.0 instead.
            if (ours == nsPerCall.end() || library == nsPerCall.end())
                continue;

            int misses = 0;

            // Misses are counted here, outside any timing, by running the quick stage once over
            // the set; each false return counts as one.
            for (const double x : arguments)
            {
                double result = 0.0;
                misses += torva::exactExpQuickStage (x, result) ? 0 : 1;
            }

            // The ratio is exactExp's ns per call over the library's, so 12.0 against 8.0 prints
            // 1.50x; above 1 means exactExp is slower.
            std::printf ("%-18s %9.2f %9.2f %6.2fx %15.1f %8d / %d\n",
                         set.c_str(),
                         ours->second,
                         library->second,
                         ours->second / library->second,
                         accurate != nsPerCall.end() ? accurate->second : 0.0,
                         misses,
                         static_cast<int> (arguments.size()));
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    for (const auto& [set, arguments] : argumentSets())
    {
        // Points into the static map, which lives until the program ends, so the lambdas can hold
        // it after this loop. Three cases per set make 15 in all.
        const auto* data = &arguments;
        benchmark::RegisterBenchmark (("exactExp/" + set).c_str(),
                                      [data] (benchmark::State& state)
                                      { expBenchmark<torva::exactExp> (state, data); });
        benchmark::RegisterBenchmark (("std::exp/" + set).c_str(),
                                      [data] (benchmark::State& state)
                                      { expBenchmark<libraryExp> (state, data); });
        benchmark::RegisterBenchmark (("accurate_stage/" + set).c_str(),
                                      [data] (benchmark::State& state)
                                      { expBenchmark<accurateStage> (state, data); });
    }

    benchmark::Initialize (&argc, argv);

    // Flags left over after Initialize are unknown; they are reported and the program exits with 1
    // without running anything.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
