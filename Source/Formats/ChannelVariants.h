#pragma once

/** The stereo and the mono plug-in, as the formats that list each channel layout as a
    plug-in of its own (LV2, CLAP) name them, so that hosts can tell the two apart. The
    stereo one carries the product's name, as the other formats do.
*/
namespace torva
{
struct ChannelVariant
{
    int numChannels;
    const char* name;
    const char* description;
};

/** Torva's page on the web: the CLAP plug-ins' manual and support address, and the LV2 stereo
    plug-in's URI, on which the other LV2 URIs are built.
*/
inline constexpr const char* productPage = "https://veskaudio.com/plugins/torva";

inline constexpr ChannelVariant stereoVariant{ 2, "Torva", "Single-control overdrive" };
inline constexpr ChannelVariant monoVariant{ 1, "Torva Mono", "Single-control overdrive, one channel" };
} // namespace torva
