#pragma once

// The built LV2 bundle with the tools and the library that LV2 hosts share: lilv-utils'
// lv2_validate, lv2info, lv2apply and lv2bench, lv2file, and the offline host on lilv
// (OfflineLv2Host) that runs both plug-ins block by block, writes the Drive port the way a
// host's automation does, and saves and restores their state the way lilv hosts do. The
// tests of each concern are in Lv2*Tests.cpp.

#include "DSP/OverdriveCurve.h"
#include "OfflineLv2Host.h"
#include "ReferenceSignal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* stereoUri = "https://veskaudio.com/plugins/torva";
inline constexpr const char* monoUri = "https://veskaudio.com/plugins/torva#mono";

struct BundledPlugin
{
    const char* uri;
    int channels;
};

/** Both plug-ins of the bundle. */
inline constexpr BundledPlugin plugins[] = { { stereoUri, 2 }, { monoUri, 1 } };

std::string environment (const char* name);

struct CommandResult
{
    int exitStatus = -1;
    std::string output; // stdout and stderr together
};

/** Runs a command line in the shell and waits for it. */
CommandResult run (const std::string& command);

std::string quoted (const std::string& text);

/** A command line for a tool that loads the plug-in binary (see TORVA_TOOL_ENVIRONMENT). */
std::string loadingTool (const std::string& commandLine);

/** The processor's output when Drive is drives[b] for block b (cycling) of blockSize samples. */
Channels expectedOutput (const Channels& input, int blockSize, const std::vector<float>& drives);

class Lv2Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (environment ("LV2_PATH").empty()) << "LV2_PATH must name the build tree's LV2 folder";
    }

    static std::filesystem::path bundle()
    {
        return std::filesystem::path (environment ("LV2_PATH")) / "Torva.lv2";
    }

    /** A scratch folder of this test's own. */
    static std::filesystem::path scratch()
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        auto folder = std::filesystem::temp_directory_path()
                      / ("torva-lv2-" + std::string (test->name()) + "-" + std::to_string (getpid()));
        std::filesystem::remove_all (folder);
        std::filesystem::create_directories (folder);
        return folder;
    }
};
