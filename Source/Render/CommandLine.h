#pragma once

#include "Render/ExitCode.h"
#include "Settings/SettingsValues.h"

#include <optional>
#include <string>
#include <vector>

/** Sample format of the output file. */
enum class OutputBits
{
    sameAsInput,
    int16,
    int24,
    float32
};

/** Everything a render needs from the command line. */
struct RenderSettings
{
    std::string inputPath, outputPath;

    /** The settings played, as the settings' options set them (each the option of a row of
        torva::settings: Drive, the oversampling factor of renders and its filters, the DC
        filter), the others at their defaults.
    */
    torva::SettingsValues settings;

    std::optional<std::string> driveCurvePath;
    OutputBits bits = OutputBits::sameAsInput;
    int blockSize = 512;
    bool quiet = false;
    bool acceptTruncated = false; // render the frames a cut-off WAV or AIFF file holds
};

/** torva-render's arguments: a render, the curve plot, the help or the version. */
class CommandLine final
{
public:
    enum class Action
    {
        render,
        plot,
        help,
        version,
        error
    };

    static CommandLine parse (const std::vector<std::string>& arguments);

    Action action = Action::error;
    RenderSettings render;
    std::string plotPath;
    std::string error; // for Action::error, which always means ExitCode::badCommandLine

    static constexpr int maximumBlockSize = 65536;

    /** The text of --help. */
    static std::string helpText();
};
