/*
 * Gives the developer tools a shared command-line layer on CLI11: the add functions bind --stride,
 * --threads and --show to the caller's variables with their checks, then parseCommandLine fills
 * those variables and turns help and parse errors into exit statuses.
 */
#include "ToolOptions.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace torva::tools
{
std::optional<int> parseCommandLine (CLI::App& app, int argc, char** argv)
{
    try
    {
        app.parse (argc, argv);
        return std::nullopt;
    }
    catch (const CLI::CallForHelp&)
    {
        std::fputs (app.help().c_str(), stdout);
        // CLI11 reports --help by throwing CallForHelp, so returning 0 tells the caller to stop
        // successfully.
        return 0;
    }
    catch (const CLI::ParseError& error)
    {
        const auto* name = app.get_name().c_str();
        std::fprintf (stderr, "%s: %s (%s --help lists the options)\n", name, error.what(), name);
        return 2;
    }
}

const CLI::Validator countFromOne (
    [] (std::string& text)
    {
        std::uint64_t count = 0;
        // CLI11 takes an empty string as valid; text that does not read as a number, or reads as
        // 0, gets the message.
        return CLI::detail::lexical_cast (text, count) && count >= 1
                   ? std::string()
                   : "needs a whole number from 1 up, not " + text;
    },
    "POSITIVE");

unsigned everyCore() noexcept
{
    // hardware_concurrency returns 0 when it cannot tell, so the result is never below one thread.
    return std::max (1u, std::thread::hardware_concurrency());
}

CLI::Option* addStride (CLI::App& app, std::uint64_t& stride)
{
    return app.add_option ("--stride", stride, "check every Nth float bit pattern only")
        ->check (countFromOne)
        ->capture_default_str();
}

CLI::Option* addThreads (CLI::App& app, unsigned& threads)
{
    return app.add_option ("--threads", threads, "worker threads (default: one a core)")
        ->check (countFromOne);
}

CLI::Option* addShow (CLI::App& app, int& show)
{
    return app.add_option ("--show", show, "list this many of the inputs that fail")
        ->check (CLI::NonNegativeNumber)
        ->capture_default_str();
}
} // namespace torva::tools
