#include "Render/CommandLine.h"

#include "Render/NumberText.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>

namespace
{
bool parseInt (const std::string& text, int& result)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars (first, last, result);
    return first != last && error == std::errc() && end == last;
}

CommandLine failure (const std::string& message)
{
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::error;
    commandLine.error = message;
    return commandLine;
}
} // namespace

CommandLine CommandLine::parse (const std::vector<std::string>& arguments)
{
    CommandLine result;
    std::vector<std::string> positional;
    std::optional<std::string> plotPath;
    bool driveGiven = false, onlyFilesFollow = false;
    std::string firstRenderOption; // --plot draws with no render settings

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        if (onlyFilesFollow || argument.empty() || argument[0] != '-' || argument == "-")
        {
            positional.push_back (argument);
            continue;
        }

        if (argument == "--")
        {
            onlyFilesFollow = true;
            continue;
        }

        if (argument == "-h" || argument == "--help")
        {
            result.action = Action::help;
            return result;
        }

        if (argument == "--version")
        {
            result.action = Action::version;
            return result;
        }

        if (argument == "-q" || argument == "--quiet")
        {
            result.render.quiet = true;
            continue;
        }

        if (argument == "--accept-truncated")
        {
            result.render.acceptTruncated = true;

            if (firstRenderOption.empty())
                firstRenderOption = argument;

            continue;
        }

        // Options with a value: "--name value" or "--name=value".
        std::string value;
        const auto equals = argument.find ('=');

        if (equals != std::string::npos)
        {
            value = argument.substr (equals + 1);
            argument = argument.substr (0, equals);
        }

        const bool takesValue = argument == "--drive" || argument == "--drive-curve"
                                || argument == "--oversample" || argument == "--bits" || argument == "--block"
                                || argument == "--plot";

        if (!takesValue)
            return failure ("unknown option \"" + arguments[i] + "\"");

        if (argument != "--plot" && firstRenderOption.empty())
            firstRenderOption = argument;

        if (equals == std::string::npos)
        {
            if (i + 1 >= arguments.size())
                return failure (argument + " needs a value");

            value = arguments[++i];
        }

        if (argument == "--drive")
        {
            double drive = 0.0;

            if (!parseWholeNumber (value, drive) || !std::isfinite (drive))
                return failure ("--drive needs a number between 0 and 1, not \"" + value + "\"");

            if (drive < 0.0 || drive > 1.0)
                return failure ("--drive must be between 0 and 1 (0.2 is 20 %), not " + value);

            result.render.drive = drive;
            driveGiven = true;
        }
        else if (argument == "--drive-curve")
        {
            result.render.driveCurvePath = value;
        }
        else if (argument == "--oversample")
        {
            int factor = 0;

            if (!parseInt (value, factor)
                || (factor != 1 && factor != 2 && factor != 4 && factor != 8 && factor != 16))
                return failure ("--oversample takes 1, 2, 4, 8 or 16, not \"" + value + "\"");

            result.render.oversamplingFactor = factor;
        }
        else if (argument == "--bits")
        {
            if (value == "16")
                result.render.bits = OutputBits::int16;
            else if (value == "24")
                result.render.bits = OutputBits::int24;
            else if (value == "32f")
                result.render.bits = OutputBits::float32;
            else
                return failure ("--bits takes 16, 24 or 32f, not \"" + value + "\"");
        }
        else if (argument == "--block")
        {
            int blockSize = 0;

            if (!parseInt (value, blockSize) || blockSize < 1 || blockSize > maximumBlockSize)
                return failure ("--block takes a number of samples from 1 to "
                                + std::to_string (maximumBlockSize) + ", not \"" + value + "\"");

            result.render.blockSize = blockSize;
        }
        else if (argument == "--plot")
        {
            if (!juce::String (value).endsWithIgnoreCase (".png"))
                return failure ("--plot writes a PNG picture: name the file .png");

            plotPath = value;
        }
    }

    if (plotPath.has_value())
    {
        if (!positional.empty())
            return failure ("--plot takes no input or output file");

        if (!firstRenderOption.empty())
            return failure ("--plot draws Drive 0, 0.2, 0.5 and 1 and takes no " + firstRenderOption);

        result.action = Action::plot;
        result.plotPath = *plotPath;
        return result;
    }

    if (positional.size() != 2)
        return failure (positional.size() < 2 ? "needs an input and an output file"
                                              : "takes one input and one output file, not "
                                                    + std::to_string (positional.size()) + " files");

    if (driveGiven && result.render.driveCurvePath.has_value())
        return failure ("--drive and --drive-curve cannot be used together");

    result.render.inputPath = positional[0];
    result.render.outputPath = positional[1];
    result.action = Action::render;
    return result;
}

std::string CommandLine::helpText()
{
    return R"(Usage:
  torva-render INPUT OUTPUT [options]
  torva-render --plot FILE.png

Runs an audio file through the Torva overdrive, exactly as the plug-in processes
it in a host, and writes the result: sample for sample what the plug-in makes of
the same audio with its Oversampling setting at the same factor, the latency
taken out.

Files:
  INPUT                 a mono or stereo WAV, AIFF or FLAC file
  OUTPUT                the file to write; .wav, .aif/.aiff/.aifc or .flac chooses
                        the format. It is written to a temporary file first and
                        replaces OUTPUT only when complete, so a failed render
                        leaves an existing OUTPUT as it was. OUTPUT may not be
                        INPUT.

Options:
  --drive AMOUNT        Drive from 0 to 1 (default 0.2, which is 20 %)
  --drive-curve FILE    automated Drive, one "time,value" point a line: time in
                        seconds (increasing), Drive from 0 to 1. Blank lines,
                        '#' comments and a "time,value" header line are skipped.
                        The value is interpolated linearly between points and
                        held before the first and after the last. As with host
                        automation, Drive is set once per block, to the value
                        at the block's first sample; a smaller --block follows
                        the curve more finely. Not together with --drive.
  --oversample N        1, 2, 4, 8 or 16 (default 1): shape at N times the sample
                        rate with linear-phase filters, which keeps the harmonics
                        above the Nyquist frequency from folding back as
                        aliasing. The filters' delay is compensated: the output
                        lines up with the input and has the same length. They
                        pass up to 0.44 of the sample rate (19.4 kHz at 44.1 kHz).
  --bits 16|24|32f      sample format of the output: 16- or 24-bit integer, or
                        32-bit float. Default: the input's bit depth (32-bit
                        input gives 32-bit float; FLAC output holds 16 or 24
                        bits, so float input becomes 24-bit FLAC). Integer
                        output clips at full scale, with a warning.
  --block N             samples per processing block, as a host's buffer size,
                        from 1 to 65536 (default 512)
  --accept-truncated    render a WAV or AIFF file whose audio ends before its
                        header says (a download cut short, a recorder that
                        stopped before completing the header): the frames it
                        holds are rendered, with a warning, and the output is
                        as long as they are. Without this such a file is
                        refused. A file that holds no complete frame is
                        refused even so.
  -q, --quiet           no progress bar and no summary
  --plot FILE.png       draw the transfer curve at Drive 0, 0.2, 0.5 and 1 into a
                        PNG picture
  -h, --help            this text
  --version             the version

Examples:
  torva-render take.wav take-driven.wav --drive 0.5
  torva-render stem.flac stem-driven.flac --oversample 8 --bits 24
  torva-render mix.aiff mix-driven.aiff --drive-curve sweep.txt --block 128

On a terminal a progress bar shows for renders that take longer than half a
second; otherwise torva-render prints nothing but errors and warnings.

Exit status:
  0  success
  1  writing failed (disk full, file size limit, write error); an earlier
     OUTPUT is left as it was and no partial file remains
  2  bad command line: unknown option, missing file, or a value that is not
     allowed (Drive not a number from 0 to 1, unknown output extension, a bit
     depth the output format cannot hold)
  3  the drive-curve file is missing, unreadable or malformed
  4  the input is missing, unreadable, not WAV/AIFF/FLAC, has more than two
     channels, or its audio data is damaged or cut short
  5  the output cannot be created: its folder is missing or not a folder, it
     is a folder itself, or it is the input file
)";
}
