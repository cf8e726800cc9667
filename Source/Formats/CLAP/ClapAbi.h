#pragma once

/** The part of the CLAP plug-in ABI that Torva uses, declared here: its core (ClapCore.h: the
    entry, the plug-in factory, the plug-in and host records, processing and its events) and
    the extensions Torva offers (ClapExtensions.h: audio ports, parameters, state, latency,
    tail, render, editor, and the editor's timers and file descriptors) with the host's side
    of each.

    Written from the published ABI of CLAP 1.2.10, taking only what CLAP 1.0 already had, so
    any 1.x host loads it. The layouts are the binary interface: field order, types and the ID
    strings are fixed by the format, and the static_asserts after each part pin the sizes and
    offsets of 64-bit Linux and Windows. Names are ours; the host calls through plain C
    function pointers, which on x86-64 and arm64 have one calling convention.

    Shared by the plug-in (Source/Formats/CLAP) and our test host.
*/

#include "Formats/CLAP/ClapCore.h"
#include "Formats/CLAP/ClapExtensions.h"
