/*
 * Small measuring helpers for the benchmarks: a median of timings, the calling thread's processor
 * time from the platform's per-thread clock, and a table name for an oversampling factor.
 */
#include "Measures.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace torva::test
{
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double processorSeconds()
{
#ifdef _WIN32
    FILETIME created{}, exited{}, kernel{}, user{};
    GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [] (FILETIME time)
    {
        return static_cast<double> ((static_cast<unsigned long long> (time.dwHighDateTime) << 32)
                                    | time.dwLowDateTime);
    };
    // FILETIME counts 100-nanosecond ticks, so kernel plus user ticks times 1e-7 gives the
    // thread's processor seconds.
    return (ticks (kernel) + ticks (user)) * 1.0e-7;
#else
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
#endif
}

std::string factorName (int factor)
{
    return factor <= 1 ? "Off" : std::to_string (factor) + "x";
}
} // namespace torva::test
