#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <utility>

/** A console reporter that also keeps one counter of every benchmark, by name, so that a
    subclass can print ratios from this same run when it finishes. With
    --benchmark_repetitions the median of the repetitions counts.
*/
class CounterMedians : public benchmark::ConsoleReporter
{
public:
    explicit CounterMedians (std::string counterToKeep)
        : counterName (std::move (counterToKeep))
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

            if (run.error_occurred || !(run.run_type == Run::RT_Iteration || median))
                continue;

            const auto counter = run.counters.find (counterName);
            const auto name = run.run_name.str();

            if (counter != run.counters.end() && (median || medians.count (name) == 0))
                values[name] = counter->second.value;

            if (median)
                medians.insert (name);
        }
    }

protected:
    /** The kept counter of each benchmark, by its name without the aggregate's suffix. */
    const std::map<std::string, double>& counterValues() const noexcept { return values; }

private:
    std::string counterName;
    std::map<std::string, double> values;
    std::set<std::string> medians;
};
