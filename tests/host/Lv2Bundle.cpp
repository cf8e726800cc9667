/*
 * Helpers for the LV2 tests: reading environment variables, running shell commands to capture
 * their combined output and exit status, quoting arguments, prefixing tools with the loading
 * environment, and building the expected processor output block by block.
 */
#include "Lv2Bundle.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    // An unset variable reads as empty, which SetUp treats as a failure for LV2_PATH.
    return value != nullptr ? value : "";
}

CommandResult run (const std::string& command)
{
    CommandResult result;
    // Redirecting stderr into the pipe makes output hold both streams, and the deleter closes the
    // pipe if reading throws.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((command + " 2>&1").c_str(), "r"), pclose);

    if (pipe == nullptr)
        return result;

    std::array<char, 4096> buffer{};

    while (const auto count = std::fread (buffer.data(), 1, buffer.size(), pipe.get()))
        result.output.append (buffer.data(), count);

    // release hands the pipe to pclose here, so the deleter does not close it a second time.
    const auto status = pclose (pipe.release());
    // A command ended by a signal reports -1, like a failed popen.
    result.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

std::string quoted (const std::string& text)
{
    return "'" + text + "'";
}

std::string loadingTool (const std::string& commandLine)
{
    return "env " TORVA_TOOL_ENVIRONMENT " " + commandLine;
}

/** The processor's output when Drive is drives[b] for block b (cycling) of blockSize samples. */
Channels expectedOutput (const Channels& input, int blockSize, const std::vector<float>& drives)
{
    auto expected = input;
    const auto numSamples = input.front().size();

    // For example, 1000 samples in blocks of 256 with drives {a, b} give blocks of 256, 256, 256
    // and 232 samples at a, b, a, b.
    for (size_t start = 0, block = 0; start < numSamples; start += static_cast<size_t> (blockSize), ++block)
    {
        const auto end = std::min (numSamples, start + static_cast<size_t> (blockSize));

        for (size_t c = 0; c < input.size(); ++c)
        {
            const auto shaped = torva::test::processedByTorva (
                std::vector<float> (input[c].begin() + static_cast<std::ptrdiff_t> (start),
                                    input[c].begin() + static_cast<std::ptrdiff_t> (end)),
                drives[block % drives.size()]);
            std::copy (shaped.begin(),
                       shaped.end(),
                       expected[c].begin() + static_cast<std::ptrdiff_t> (start));
        }
    }

    return expected;
}
