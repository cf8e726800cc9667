#pragma once

// Included by a kernel file after Highway has compiled it for every instruction set (inside
// its #if HWY_ONCE part): TORVA_TARGET_TABLE (function) defines functionByTarget, the
// function's versions in the order of torva::dispatch::targetIndex(), with the baseline last.

#include <hwy/highway.h>

// Entry 0 is where Highway's own tables keep a lazy initialiser that asks its runtime
// library; the choice is made by torva::dispatch instead, which never picks entry 0.
#define TORVA_TARGET_TABLE(function)                                                                         \
    decltype (&HWY_STATIC_DISPATCH (function))                                                               \
        const function##ByTarget[HWY_MAX_DYNAMIC_TARGETS + 2] = { nullptr,                                   \
                                                                  HWY_CHOOSE_TARGET_LIST (function),         \
                                                                  HWY_CHOOSE_FALLBACK (function) }
