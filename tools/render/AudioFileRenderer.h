#pragma once

#include "CommandLine.h"
#include "ExitCode.h"

#include <string>

/** One render from file to file: checks everything it can before it writes a
    byte, then streams the input through an OfflineRenderer into a SafeOutputFile.
*/
class AudioFileRenderer final
{
public:
    struct Outcome
    {
        ExitCode exitCode = ExitCode::success;
        std::string message; // the error, or on success a summary of what was written
        std::string warning; // for example about clipped samples; may accompany success
    };

    /** showProgress draws a progress bar on stderr while rendering. */
    static Outcome run (const RenderSettings& settings, bool showProgress);
};
