#pragma once

#include "Formats/CLAP/ClapAbi.h"
#include "Settings/SettingsTable.h"

/** Torva's CLAP plug-ins as hosts address them: the plug-in IDs, and the parameter IDs from
    the table of settings. Hosts store them in projects and automation: never change them.
    New parameters get new IDs.
*/
namespace torva::clapid
{
inline constexpr const char* stereo = "com.veskaudio.torva";
inline constexpr const char* mono = "com.veskaudio.torva.mono";

/** Drive, 0 to 1; the same number as its VST 3 parameter ID. */
inline constexpr clap::Id drive = settings::drive.clap.id;

/** The plug-in's bypass, which hosts merge with their own bypass switch. */
inline constexpr clap::Id bypass = settings::bypass.clap.id;
} // namespace torva::clapid
