#pragma once

/** Catches what an audio thread must never do: allocate or free memory, take a lock,
    or wait.

    Put it into a test program with torva_add_realtime_guard (tests/support/CMakeLists.txt:
    its object file in the program, which exports its functions so that plug-ins loaded
    with dlopen call them too) and wrap the call to check:

        torva::test::ScopedRealtimeSection section;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (section.violations().total(), 0) << section.violations().first;

    Only the thread that opened the section is checked; other threads (the host's
    automation, a test's helpers) may allocate and lock as they please. Allocation is
    seen through replaced malloc/free/operator new/delete in plain builds and through
    the sanitizer's allocation hooks in sanitizer builds; locks and waits through
    replaced pthread and semaphore functions that forward to the C library.
*/
namespace torva::test
{
struct RealtimeViolations
{
    int allocations = 0;           // malloc, calloc, realloc, aligned allocation, operator new
    int deallocations = 0;         // free, operator delete
    int locks = 0;                 // pthread mutexes, read-write locks and spin locks
    int waits = 0;                 // condition variables, semaphores and sleeps
    const char* first = "nothing"; // the first forbidden call seen

    int total() const noexcept { return allocations + deallocations + locks + waits; }

    /** Adds what a later section saw; the first call stays the earliest one. */
    RealtimeViolations& operator+= (const RealtimeViolations& later) noexcept
    {
        if (total() == 0 && later.total() > 0)
            first = later.first;

        allocations += later.allocations;
        deallocations += later.deallocations;
        locks += later.locks;
        waits += later.waits;
        return *this;
    }
};

/** Checks the calling thread from construction to destruction. Sections do not nest. */
class ScopedRealtimeSection final
{
public:
    ScopedRealtimeSection() noexcept;
    ~ScopedRealtimeSection() noexcept;

    ScopedRealtimeSection (const ScopedRealtimeSection&) = delete;
    ScopedRealtimeSection& operator= (const ScopedRealtimeSection&) = delete;

    /** What the thread did since the section opened. */
    RealtimeViolations violations() const noexcept;
};

/** How this build sees allocations: "replaced malloc and operator new" or
    "sanitizer allocation hooks".
*/
const char* allocationInterception() noexcept;

/** False on systems without the C library replacements (Windows, where a plug-in carries
    its own statically linked allocator): there the sections see nothing, and tests of
    real-time behaviour skip.
*/
bool realtimeGuardWatches() noexcept;
} // namespace torva::test
