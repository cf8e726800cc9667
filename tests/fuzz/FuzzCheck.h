#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/** libFuzzer calls this once per input. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** A property that must hold for every input: on failure libFuzzer saves the input as
    a crash artefact, and the message says which property broke.
*/
#define TORVA_FUZZ_CHECK(condition, message)                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            std::fprintf (stderr,                                                                            \
                          "property failed: %s (%s) at %s:%d\n",                                             \
                          message,                                                                           \
                          #condition,                                                                        \
                          __FILE__,                                                                          \
                          __LINE__);                                                                         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
