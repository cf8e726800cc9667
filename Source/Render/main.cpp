// torva-render: the Torva overdrive without a host.

#include "Render/AudioFileRenderer.h"
#include "Render/CommandLine.h"
#include "Render/TransferCurvePlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
// The process's exit status is the ExitCode's underlying integer, so each code's value is what a
// calling script sees.
int exitWith (ExitCode code)
{
    return static_cast<int> (code);
}

void printError (const std::string& message)
{
    std::fprintf (stderr, "torva-render: %s\n", message.c_str());
}
} // namespace

int main (int argc, char* argv[])
{
#ifdef SIGXFSZ
    // Writing beyond a file size limit then fails like a full disk instead of killing us.
    std::signal (SIGXFSZ, SIG_IGN);
#endif

    // argv[0] is the program's own name, so only the arguments after it are parsed.
    const auto commandLine = CommandLine::parse (std::vector<std::string> (argv + 1, argv + argc));

    switch (commandLine.action)
    {
        case CommandLine::Action::help:
            std::fputs (CommandLine::helpText().c_str(), stdout);
#if !TORVA_RENDER_FLAC
            std::fputs ("\nThis build reads and writes no FLAC files (it has no FLAC library).\n", stdout);
#endif
            return exitWith (ExitCode::success);

        case CommandLine::Action::version:
            std::printf ("torva-render %s\n", TORVA_VERSION);
            return exitWith (ExitCode::success);

        case CommandLine::Action::error:
            printError (commandLine.error + " (torva-render --help shows the usage)");
            return exitWith (ExitCode::badCommandLine);

        // Plotting writes its PNG and returns here; it never reaches the audio rendering below.
        case CommandLine::Action::plot:
        {
            // Fonts and images want JUCE's GUI side set up; no window is opened.
            juce::ScopedJuceInitialiser_GUI juce;
            std::string error;
            const auto result = TransferCurvePlot::writePng (commandLine.plotPath, error);

            if (result != ExitCode::success)
                printError (error);

            return exitWith (result);
        }

        // Rendering is the only action that leaves the switch; help, version, error and plot each
        // return.
        case CommandLine::Action::render:
            break;
    }

    // Progress and the closing summary go to stderr only when it is a terminal and the render's
    // quiet flag is off; piped or redirected runs print just warnings and errors.
    const bool onTerminal = ::isatty (STDERR_FILENO) != 0 && !commandLine.render.quiet;
    const auto outcome = AudioFileRenderer::run (commandLine.render, onTerminal);

    // Warnings are printed whether or not the run succeeded, ahead of any error message.
    for (const auto& warning : outcome.warnings)
        std::fprintf (stderr, "torva-render: warning: %s\n", warning.c_str());

    // On failure the message is the error; on success it is a summary, shown only on a terminal.
    if (outcome.exitCode != ExitCode::success)
        printError (outcome.message);
    else if (onTerminal)
        std::fprintf (stderr, "torva-render: %s\n", outcome.message.c_str());

    return exitWith (outcome.exitCode);
}
