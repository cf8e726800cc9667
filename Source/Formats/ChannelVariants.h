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

inline constexpr ChannelVariant stereoVariant{ 2, "Torva", "Single-control overdrive" };
inline constexpr ChannelVariant monoVariant{ 1, "Torva Mono", "Single-control overdrive, one channel" };
} // namespace torva
