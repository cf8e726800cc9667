#pragma once

#include "Formats/CLAP/ClapAbi.h"

/** Torva's CLAP plug-ins as hosts address them: the plug-in IDs and the parameter IDs.
    Hosts store them in projects and automation: never change them. New parameters get new
    IDs.
*/
namespace torva::clapid
{
inline constexpr const char* stereo = "com.veskaudio.torva";
inline constexpr const char* mono = "com.veskaudio.torva.mono";

/** Drive, 0 to 1; the same number as its VST 3 parameter ID. */
inline constexpr clap::Id drive = 0;

/** The plug-in's bypass, which hosts merge with their own bypass switch. */
inline constexpr clap::Id bypass = 1;
} // namespace torva::clapid
