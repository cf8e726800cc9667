/*
 * Helpers shared by the Clap*Tests files: a Kind prints as its name in test output, feature lists
 * become strings, and the ClapPlugin suite is instantiated once per plug-in kind.
 */
#include "ClapPlugin.h"

#ifndef _WIN32
#include "WindowManagerAtoms.h"
#endif

void PrintTo (const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

std::vector<std::string> featuresOf (const clap::PluginDescriptor& descriptor)
{
    std::vector<std::string> features;

    for (auto* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    return features;
}

int impulseDelay (ClapHost& host)
{
    Channels impulse (host.numChannels, std::vector<float> (4096, 0.0f));

    for (auto& channel : impulse)
        channel[1000] = 0.5f;

    // A 0.5 impulse at frame 1000 on every channel, run in place in 64-frame blocks; only channel
    // 0 is measured, and subtracting 1000 makes an undelayed output read 0.
    return torva::test::furthestFromSilence (host.run (impulse, 64, true)[0]) - 1000;
}

namespace
{
std::string kindName (const testing::TestParamInfo<Kind>& info)
{
    return info.param.name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Plugins, ClapPlugin, testing::Values (stereo, mono), kindName);

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
#ifndef _WIN32
    createWindowManagerAtoms();
#endif
    return RUN_ALL_TESTS();
}
