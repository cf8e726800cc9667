#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>

/** What the developer tools' command lines have in common, on CLI11. */
namespace torva::tools
{
/** Reads the command line into the options added to app. Returns the exit status to stop
    with: 0 after --help, which prints the usage; 2 after a bad command line, which names
    the mistake on stderr. Nothing when the tool is to run.
*/
std::optional<int> parseCommandLine (CLI::App& app, int argc, char** argv);

/** Counts and sizes: a whole number from 1 up. */
extern const CLI::Validator countFromOne;

/** One thread a core, the default of --threads. */
unsigned everyCore() noexcept;

/** --stride N: every Nth of the 2^32 (or 2^31) float bit patterns only; 1, every one. */
CLI::Option* addStride (CLI::App& app, std::uint64_t& stride);

/** --threads N, at least 1. */
CLI::Option* addThreads (CLI::App& app, unsigned& threads);

/** --show N: how many of the inputs that fail to list. */
CLI::Option* addShow (CLI::App& app, int& show);
} // namespace torva::tools
