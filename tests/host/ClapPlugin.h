#pragma once

// The built Torva.clap in the minimal CLAP host of our own (ClapTestHost): found through
// its entry and factory, activated and run block by block with parameter events at chosen
// samples. The tests of each concern are in Clap*Tests.cpp; the editor cases run under
// Xvfb (host.clap.EditorUnderXvfb).

#include "ClapTestHost.h"
#include "DSP/OverdriveCurve.h"
#include "Formats/CLAP/ClapIds.h"
#include "ReferenceSignal.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using torva::test::Channels;
using torva::test::ClapHost;
namespace clap = torva::clap;
namespace clapid = torva::clapid;

/** One of the two plug-ins in the file, as the tests expect it. */
struct Kind
{
    const char* name;
    const char* id;
    std::uint32_t numChannels;
    const char* portType;
    const char* channelFeature;
};

void PrintTo (const Kind& kind, std::ostream* out);

inline const Kind stereo{ "Stereo", clapid::stereo, 2, clap::portTypeStereo, clap::feature::stereo };
inline const Kind mono{ "Mono", clapid::mono, 1, clap::portTypeMono, clap::feature::mono };

std::vector<std::string> featuresOf (const clap::PluginDescriptor& descriptor);

/** Where an impulse comes out: the sample furthest from what silence gives. */
int impulseDelay (ClapHost& host);

/** One instance of the plug-in that the test's parameter names, in a host of its own. */
class ClapPlugin : public testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        ASSERT_NE (torva::test::ClapFile::get().factory, nullptr) << torva::test::ClapFile::get().error;
        host = std::make_unique<ClapHost> (GetParam().id);
        ASSERT_NE (host->plugin, nullptr);
        ASSERT_EQ (host->numChannels, GetParam().numChannels);
    }

    const clap::PluginParams& params() const
    {
        return *host->extension<clap::PluginParams> (clap::extension::params);
    }

    std::uint32_t latency() const
    {
        return host->extension<clap::PluginLatency> (clap::extension::latency)->get (host->plugin);
    }

    /** Noise on each of the plug-in's channels. */
    Channels noise (int numSamples) const
    {
        return torva::test::noiseChannels (static_cast<int> (GetParam().numChannels), numSamples, 21);
    }

    /** Restarts the plug-in as a host does when the plug-in asks for it. */
    void restartIfAsked()
    {
        const int before = host->restartRequests;
        host->runMainThreadCallback();

        if (host->restartRequests > before)
        {
            host->deactivate();
            ASSERT_TRUE (host->activate (48000.0, 512));
        }
    }

    std::unique_ptr<ClapHost> host;
};
