#pragma once

#include "Formats/LV2/Lv2Ports.h"

#include <string>

/** The LV2 bundle's description (torva.ttl, manifest.ttl), written at build time from its
    templates, the plug-ins' port layouts and the table of settings, so that what hosts read
    is what the plug-in does. Plain C++: the build runs it as a program of its own
    (torva-lv2-description).
*/
namespace torva::lv2
{
/** What the templates take besides the layouts and the table. */
struct DescriptionDetails
{
    std::string version;          // "1.2.0": doap:revision, and lv2:minorVersion and lv2:microVersion
    std::string binary, uiBinary; // the plug-in's and the UI's file names in the bundle
};

/** The template with the lines between @BEGIN_PLUGIN@ and @END_PLUGIN@ written once for each
    plug-in (stereo, then mono), and every @PLACEHOLDER@ filled in. Throws std::runtime_error
    for a template without both markers, a version not of three numbers, or an unknown
    placeholder.
*/
std::string writeDescription (const std::string& templateText, const DescriptionDetails& details);

/** The objects of one plug-in's lv2:port: its audio ports, then its control ports, in the
    order of their indices.
*/
std::string describePorts (const PortLayout& layout);
} // namespace torva::lv2
