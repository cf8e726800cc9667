#pragma once

#include "Render/CommandLine.h"
#include "Render/ExitCode.h"

#include <string>
#include <vector>

/** One render from file to file: checks everything it can before it writes a
    byte, then streams the input through an OfflineRenderer into a SafeOutputFile.
*/
class AudioFileRenderer final
{
public:
    struct Outcome
    {
        ExitCode exitCode = ExitCode::success;
        std::string message;               // the error, or on success a summary of what was written
        std::vector<std::string> warnings; // about clipped samples or a cut-off input; may accompany success
    };

    /** showProgress draws a progress bar on stderr while rendering. */
    static Outcome run (const RenderSettings& settings, bool showProgress);
};
