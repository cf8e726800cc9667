// Replaces the C library's allocation, locking and waiting functions in the test
// executable. Each replacement notes the call when the calling thread is inside a
// ScopedRealtimeSection and then does exactly what the original does.

#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports sanitizers through __has_feature. Under any of these three, the sanitizer's own
// allocator serves malloc and new, so the hook path is chosen instead of replacing them.
#define TORVA_SANITIZER_ALLOCATOR 1
#endif
#endif
#if !defined(TORVA_SANITIZER_ALLOCATOR) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
// GCC defines these macros instead of offering __has_feature for them. They are checked only when
// the Clang test did not already set the flag.
#define TORVA_SANITIZER_ALLOCATOR 1
#endif
#ifndef TORVA_SANITIZER_ALLOCATOR
// Plain builds end up with 0, which selects the replaced malloc and operator new below and the
// matching text in allocationInterception.
#define TORVA_SANITIZER_ALLOCATOR 0
#endif

#if TORVA_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace
{
// Chooses which RealtimeViolations counter a call goes to. Allocation and deallocation come from
// the allocator paths, and lock and wait come from the forwarded pthread, semaphore and sleep
// functions.
enum class Kind
{
    allocation,
    deallocation,
    lock,
    wait
};

// State for one thread. armed is true only between a ScopedRealtimeSection's construction and
// destruction on that thread, and seen holds the counts since the latest construction.
struct ThreadState
{
    bool armed = false;
    torva::test::RealtimeViolations seen;
};

// Constant-initialised, so reaching it never allocates or runs a constructor.
thread_local ThreadState threadState;

// Called first in every replacement, including from inside malloc, so it must neither allocate nor
// lock. It touches only this thread's state and stores a pointer to a string literal.
void note (Kind kind, const char* what) noexcept
{
    auto& state = threadState;

    // Outside a section nothing is counted. Threads that never open a section leave no trace, and
    // neither does a section's own thread before or after it.
    if (!state.armed)
        return;

    switch (kind)
    {
        case Kind::allocation:
            ++state.seen.allocations;
            break;
        case Kind::deallocation:
            ++state.seen.deallocations;
            break;
        case Kind::lock:
            ++state.seen.locks;
            break;
        case Kind::wait:
            ++state.seen.waits;
            break;
    }

    // The total is 1 only on the first counted call after the section reset seen, so first keeps
    // the earliest name. For example, malloc then pthread_mutex_lock leaves first as "malloc" and
    // the total at 2.
    if (state.seen.total() == 1)
        state.seen.first = what;
}

/** The C library's own version of a function that this file replaces. */
template <typename Function>
Function original (const char* name, const char* version = nullptr) noexcept
{
    // With a version string, the versioned symbol is looked up first. If that gives null, or no
    // version was given, plain dlsym follows. RTLD_NEXT skips this executable's own definition, so
    // the result is the next one in search order rather than the replacement itself.
    void* address = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;

    if (address == nullptr)
        address = dlsym (RTLD_NEXT, name);

    return reinterpret_cast<Function> (address);
}
} // namespace

namespace torva::test
{
ScopedRealtimeSection::ScopedRealtimeSection() noexcept
{
    // seen is reset before the section is armed, so counts never carry over from an earlier
    // section on this thread. Opening a second section while one is open wipes the first one's
    // counts, and the inner destructor disarms both.
    threadState.seen = {};
    threadState.armed = true;
}

ScopedRealtimeSection::~ScopedRealtimeSection() noexcept
{
    // Only armed changes; seen is left as it is until the next section on this thread resets it.
    threadState.armed = false;
}

RealtimeViolations ScopedRealtimeSection::violations() const noexcept
{
    // Returned by value, so the caller's copy stays fixed while the section goes on counting.
    return threadState.seen;
}

const char* allocationInterception() noexcept
{
    // The choice is fixed at compile time by TORVA_SANITIZER_ALLOCATOR.
    return TORVA_SANITIZER_ALLOCATOR ? "sanitizer allocation hooks" : "replaced malloc and operator new";
}

bool realtimeGuardWatches() noexcept
{
    return true;
}
} // namespace torva::test

// -------------------------------------------------------------------------------------
// Locks and waits: forward to the C library, resolved once. The resolution itself
// happens before main() (see resolveOriginals), never inside a checked section.

#define TORVA_FORWARD(kind, result, name, params, args, ...)                                                 \
    namespace                                                                                                \
    {                                                                                                        \
    using name##_function = result (*) params;                                                               \
    name##_function original_##name = nullptr;                                                               \
    }                                                                                                        \
    extern "C" result name params                                                                            \
    {                                                                                                        \
        note (Kind::kind, #name);                                                                            \
        if (original_##name == nullptr)                                                                      \
            original_##name = original<name##_function> (#name, __VA_ARGS__);                                \
        return original_##name args;                                                                         \
    }

// Each use defines a pointer original_<name> and an extern "C" function with the C library's name
// and signature. That function counts the call under the given kind and looks up the original only
// while the pointer is still null. It then passes the arguments through and returns the original's
// result unchanged. The call is counted before it runs, so a trylock or timed wait counts even
// when it fails or times out.
TORVA_FORWARD (lock, int, pthread_mutex_lock, (pthread_mutex_t * m), (m), nullptr)
TORVA_FORWARD (lock, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), nullptr)
TORVA_FORWARD (lock, int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t), nullptr)
TORVA_FORWARD (lock, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), nullptr)
TORVA_FORWARD (lock, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), nullptr)
TORVA_FORWARD (lock, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l), nullptr)
TORVA_FORWARD (lock, int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l), nullptr)
TORVA_FORWARD (lock, int, pthread_spin_lock, (pthread_spinlock_t * l), (l), nullptr)
TORVA_FORWARD (lock, int, pthread_spin_trylock, (pthread_spinlock_t * l), (l), nullptr)
// The condition variable functions exist in two versions; ask for the current one.
TORVA_FORWARD (wait, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), "GLIBC_2.3.2")
TORVA_FORWARD (wait,
               int,
               pthread_cond_timedwait,
               (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t),
               (c, m, t),
               "GLIBC_2.3.2")
TORVA_FORWARD (wait,
               int,
               pthread_cond_clockwait,
               (pthread_cond_t * c, pthread_mutex_t* m, clockid_t clock, const timespec* t),
               (c, m, clock, t),
               nullptr)
TORVA_FORWARD (wait, int, sem_wait, (sem_t * s), (s), nullptr)
TORVA_FORWARD (wait, int, sem_timedwait, (sem_t * s, const timespec* t), (s, t), nullptr)
TORVA_FORWARD (wait, int, nanosleep, (const timespec* t, timespec* rest), (t, rest), nullptr)
TORVA_FORWARD (wait,
               int,
               clock_nanosleep,
               (clockid_t clock, int flags, const timespec* t, timespec* rest),
               (clock, flags, t, rest),
               nullptr)
TORVA_FORWARD (wait, int, usleep, (useconds_t microseconds), (microseconds), nullptr)

#undef TORVA_FORWARD

namespace
{
// Runs as a constructor before main and fills every pointer, so the lazy lookup in the forwarding
// functions finds them set. The lookups' own calls therefore never land in a section's counts.
__attribute__ ((constructor)) void resolveOriginals()
{
    original_pthread_mutex_lock = original<pthread_mutex_lock_function> ("pthread_mutex_lock");
    original_pthread_mutex_trylock = original<pthread_mutex_trylock_function> ("pthread_mutex_trylock");
    original_pthread_mutex_timedlock = original<pthread_mutex_timedlock_function> ("pthread_mutex_timedlock");
    original_pthread_rwlock_rdlock = original<pthread_rwlock_rdlock_function> ("pthread_rwlock_rdlock");
    original_pthread_rwlock_wrlock = original<pthread_rwlock_wrlock_function> ("pthread_rwlock_wrlock");
    original_pthread_rwlock_tryrdlock =
        original<pthread_rwlock_tryrdlock_function> ("pthread_rwlock_tryrdlock");
    original_pthread_rwlock_trywrlock =
        original<pthread_rwlock_trywrlock_function> ("pthread_rwlock_trywrlock");
    original_pthread_spin_lock = original<pthread_spin_lock_function> ("pthread_spin_lock");
    original_pthread_spin_trylock = original<pthread_spin_trylock_function> ("pthread_spin_trylock");
    // The two condition variable waits ask for the same version string as their forwarding
    // functions, so early and lazy resolution would pick the same symbol.
    original_pthread_cond_wait = original<pthread_cond_wait_function> ("pthread_cond_wait", "GLIBC_2.3.2");
    original_pthread_cond_timedwait =
        original<pthread_cond_timedwait_function> ("pthread_cond_timedwait", "GLIBC_2.3.2");
    original_pthread_cond_clockwait = original<pthread_cond_clockwait_function> ("pthread_cond_clockwait");
    original_sem_wait = original<sem_wait_function> ("sem_wait");
    original_sem_timedwait = original<sem_timedwait_function> ("sem_timedwait");
    original_nanosleep = original<nanosleep_function> ("nanosleep");
    original_clock_nanosleep = original<clock_nanosleep_function> ("clock_nanosleep");
    original_usleep = original<usleep_function> ("usleep");
}
} // namespace

// -------------------------------------------------------------------------------------
// Allocation.

#if TORVA_SANITIZER_ALLOCATOR

// The sanitizer owns malloc and operator new; it calls these for every allocation and
// deallocation it serves, operator new and delete included.
namespace
{
// Has the signature __sanitizer_install_malloc_and_free_hooks expects. The pointer and size are
// unused because only the count matters.
void allocationHook (const volatile void*, size_t)
{
    note (Kind::allocation, "allocation (sanitizer hook)");
}

void deallocationHook (const volatile void*)
{
    note (Kind::deallocation, "deallocation (sanitizer hook)");
}

// Installed before main. From then on malloc and operator new both reach the same counter, without
// either being replaced.
__attribute__ ((constructor)) void installAllocationHooks()
{
    __sanitizer_install_malloc_and_free_hooks (allocationHook, deallocationHook);
}
} // namespace

#else

// glibc's allocator under its internal names: the replacements below use the same heap.
extern "C"
{
    // Calling these internal entry points directly keeps the replacements below from calling
    // themselves through malloc and free.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);

    void* malloc (size_t size)
    {
        note (Kind::allocation, "malloc");
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note (Kind::allocation, "calloc");
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        // realloc counts as one allocation whatever its arguments, whether it grows, shrinks or
        // gets a null pointer.
        note (Kind::allocation, "realloc");
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        // free(nullptr) does nothing, so it is not counted, but the call still goes on to
        // __libc_free.
        if (pointer != nullptr)
            note (Kind::deallocation, "free");

        __libc_free (pointer);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (Kind::allocation, "memalign");
        return __libc_memalign (alignment, size);
    }

    // aligned_alloc is served by the same aligned allocator as memalign.
    void* aligned_alloc (size_t alignment, size_t size)
    {
        note (Kind::allocation, "aligned_alloc");
        return __libc_memalign (alignment, size);
    }

    // The call is counted before its arguments are checked, so a request refused with EINVAL still
    // counts as an allocation.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note (Kind::allocation, "posix_memalign");

        // The alignment must be a power of two no smaller than a pointer. On a 64-bit system, 8
        // passes (8 & 7 == 0), 24 is refused (24 & 23 == 16), and 4 is refused for being below 8.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* pointer = __libc_memalign (alignment, size);

        // posix_memalign reports failure through its return value, not errno, and leaves *result
        // untouched.
        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void* valloc (size_t size)
    {
        note (Kind::allocation, "valloc");
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size)
    {
        note (Kind::allocation, "pvalloc");
        return __libc_pvalloc (size);
    }
}

namespace
{
// The throwing operator new forms share this helper. A zero size is raised to 1 so each call gets
// its own non-null pointer, and a null from malloc becomes std::bad_alloc.
void* allocateOrThrow (size_t size, const char* what)
{
    note (Kind::allocation, what);

    if (void* pointer = __libc_malloc (size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment, const char* what)
{
    note (Kind::allocation, what);
    // Alignments below pointer size are raised to sizeof(void*). On a 64-bit system,
    // std::align_val_t{4} asks __libc_memalign for 8, while 64 passes unchanged.
    const auto bytes =
        static_cast<size_t> (alignment) < sizeof (void*) ? sizeof (void*) : static_cast<size_t> (alignment);

    if (void* pointer = __libc_memalign (bytes, size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

// Every operator delete form ends here. Size and alignment arguments are dropped because
// __libc_free finds the block itself, whether it came from malloc or memalign.
void release (void* pointer, const char* what) noexcept
{
    if (pointer != nullptr)
        note (Kind::deallocation, what);

    __libc_free (pointer);
}
} // namespace

void* operator new (size_t size)
{
    return allocateOrThrow (size, "operator new");
}

void* operator new[] (size_t size)
{
    return allocateOrThrow (size, "operator new[]");
}

// The nothrow forms return null on failure instead of throwing, with the same zero-to-one rule.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    note (Kind::allocation, "operator new (nothrow)");
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    note (Kind::allocation, "operator new[] (nothrow)");
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment, "operator new (aligned)");
}

void* operator new[] (size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment, "operator new[] (aligned)");
}

void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    // The aligned nothrow forms reuse the throwing helper and turn its bad_alloc into nullptr. The
    // helper does the counting, so each call counts once.
    try
    {
        return allocateAlignedOrThrow (size, alignment, "operator new (aligned, nothrow)");
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, alignment, "operator new[] (aligned, nothrow)");
    }
    catch (...)
    {
        return nullptr;
    }
}

// Each delete form counts one deallocation unless the pointer is null.
void operator delete (void* pointer) noexcept
{
    release (pointer, "operator delete");
}

void operator delete[] (void* pointer) noexcept
{
    release (pointer, "operator delete[]");
}

void operator delete (void* pointer, size_t) noexcept
{
    release (pointer, "operator delete (sized)");
}

void operator delete[] (void* pointer, size_t) noexcept
{
    release (pointer, "operator delete[] (sized)");
}

void operator delete (void* pointer, const std::nothrow_t&) noexcept
{
    release (pointer, "operator delete (nothrow)");
}

void operator delete[] (void* pointer, const std::nothrow_t&) noexcept
{
    release (pointer, "operator delete[] (nothrow)");
}

void operator delete (void* pointer, std::align_val_t) noexcept
{
    release (pointer, "operator delete (aligned)");
}

void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    release (pointer, "operator delete[] (aligned)");
}

void operator delete (void* pointer, size_t, std::align_val_t) noexcept
{
    release (pointer, "operator delete (sized, aligned)");
}

void operator delete[] (void* pointer, size_t, std::align_val_t) noexcept
{
    release (pointer, "operator delete[] (sized, aligned)");
}

void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (pointer, "operator delete (aligned, nothrow)");
}

void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (pointer, "operator delete[] (aligned, nothrow)");
}

#endif
