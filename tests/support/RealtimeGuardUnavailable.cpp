// Where the C library's functions cannot be replaced for a loaded plug-in (Windows: each
// plug-in links its own allocator statically), the guard sees nothing and says so.

#include "RealtimeGuard.h"

namespace torva::test
{
ScopedRealtimeSection::ScopedRealtimeSection() noexcept = default;
ScopedRealtimeSection::~ScopedRealtimeSection() noexcept = default;

RealtimeViolations ScopedRealtimeSection::violations() const noexcept
{
    return {};
}

const char* allocationInterception() noexcept
{
    return "nothing (no real-time guard on this system)";
}

bool realtimeGuardWatches() noexcept
{
    return false;
}
} // namespace torva::test
