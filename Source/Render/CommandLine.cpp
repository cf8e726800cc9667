#include "Render/CommandLine.h"

#include "Oversampling/OversamplingSettings.h"
#include "Parameters/DriveParameter.h"
#include "Render/NumberText.h"
#include "Settings/SettingsTable.h"

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace
{
/** A value that an option may not take; what() is the message. */
class Refusal final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool parseInt (const std::string& text, int& result)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars (first, last, result);
    return first != last && error == std::errc() && end == last;
}

namespace settings = torva::settings;

/** A setting's option values, as its choices name them: "1, 2, 4, 8, 16 or 32" with ", " and
    " or ", "linear|low-latency" with "|" alone.
*/
std::string
optionChoices (const settings::Setting& setting, const std::string& between, const std::string& beforeLast)
{
    std::vector<std::string> names;

    for (const auto& choice : setting.choices)
        if (!choice.optionText.empty())
            names.emplace_back (choice.optionText.c_str());

    std::string text;

    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 < names.size() ? between : beforeLast) + names[i];

    return text;
}

/** A number of the table as the help and the messages write it, in the fewest digits that
    give it back: 0, 1, 0.2.
*/
std::string numberText (float value)
{
    std::array<char, 32> text{};
    const auto end = std::to_chars (text.data(), text.data() + text.size(), value).ptr;
    return std::string (text.data(), end);
}

double parseDrive (const std::string& value)
{
    const auto& range = settings::drive.range;
    const auto between = numberText (range.minimum) + " and " + numberText (range.maximum);
    double drive = 0.0;

    if (!parseWholeNumber (value, drive) || !std::isfinite (drive))
        throw Refusal (std::string (settings::drive.renderOption) + " needs a number between " + between
                       + ", not \"" + value + "\"");

    if (drive < range.minimum || drive > range.maximum)
        throw Refusal (std::string (settings::drive.renderOption) + " must be between " + between + " ("
                       + numberText (range.defaultValue) + " is "
                       + DriveParameter::percentageText (range.defaultValue).toStdString() + "), not "
                       + value);

    return drive;
}

/** The factor that --oversample's value names: 1 is none. */
int parseOversamplingFactor (const std::string& value)
{
    const auto& setting = settings::renderOversampling;
    int number = 0;
    const auto* choice =
        parseInt (value, number) ? setting.choices.optionNamed (std::to_string (number)) : nullptr;

    if (choice == nullptr)
        throw Refusal (std::string (setting.renderOption) + " takes " + optionChoices (setting, ", ", " or ")
                       + ", not \"" + value + "\"");

    return choice->value == OversamplingSettings::sameAsPlayback ? OversamplingSettings::off : choice->value;
}

torva::OversamplingFilters parseFilters (const std::string& value)
{
    const auto& setting = settings::filters;

    if (const auto* choice = setting.choices.optionNamed (value))
        return static_cast<torva::OversamplingFilters> (choice->value);

    throw Refusal (std::string (setting.renderOption) + " takes " + optionChoices (setting, " or ", " or ")
                   + ", not \"" + value + "\"");
}

OutputBits parseBits (const std::string& value)
{
    if (value == "16")
        return OutputBits::int16;

    if (value == "24")
        return OutputBits::int24;

    if (value == "32f")
        return OutputBits::float32;

    throw Refusal ("--bits takes 16, 24 or 32f, not \"" + value + "\"");
}

int parseBlockSize (const std::string& value)
{
    int blockSize = 0;

    if (!parseInt (value, blockSize) || blockSize < 1 || blockSize > CommandLine::maximumBlockSize)
        throw Refusal ("--block takes a number of samples from 1 to "
                       + std::to_string (CommandLine::maximumBlockSize) + ", not \"" + value + "\"");

    return blockSize;
}

std::string parsePlotPath (const std::string& value)
{
    if (!juce::String (value).endsWithIgnoreCase (".png"))
        throw Refusal ("--plot writes a PNG picture: name the file .png");

    return value;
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
    auto& render = result.render;
    std::vector<std::string> files;
    std::optional<std::string> plotPath;

    // Every option's value is checked where it stands, so that the first mistake on the
    // command line is the one reported, and help or version ends the reading there.
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(); // unknown options: reported below, in their place
    app.add_option ("files", files);

    const auto valueOption = [&app] (const std::string& name, std::function<void (const std::string&)> take)
    { app.add_option_function<std::string> (name, std::move (take))->trigger_on_parse(); };

    const auto flag = [&app] (const std::string& names, std::function<void()> take)
    { app.add_flag_callback (names, std::move (take))->trigger_on_parse()->disable_flag_override(); };

    flag ("-h,--help", [] { throw CLI::CallForHelp(); });
    flag ("--version", [] { throw CLI::CallForVersion(); });
    flag ("-q,--quiet", [&] { render.quiet = true; });
    flag ("--accept-truncated", [&] { render.acceptTruncated = true; });
    valueOption (settings::drive.renderOption,
                 [&] (const std::string& value) { render.drive = parseDrive (value); });
    valueOption ("--drive-curve", [&] (const std::string& value) { render.driveCurvePath = value; });
    valueOption (settings::renderOversampling.renderOption,
                 [&] (const std::string& value)
                 { render.oversamplingFactor = parseOversamplingFactor (value); });
    valueOption (settings::filters.renderOption,
                 [&] (const std::string& value) { render.filters = parseFilters (value); });
    valueOption ("--bits", [&] (const std::string& value) { render.bits = parseBits (value); });
    valueOption ("--block", [&] (const std::string& value) { render.blockSize = parseBlockSize (value); });
    valueOption ("--plot", [&] (const std::string& value) { plotPath = parsePlotPath (value); });

    std::vector<std::string> unread (arguments.rbegin(), arguments.rend()); // CLI11 reads from the back
    std::optional<std::string> mistake;

    try
    {
        app.parse (unread);
    }
    catch (const CLI::CallForHelp&)
    {
        result.action = Action::help;
    }
    catch (const CLI::CallForVersion&)
    {
        result.action = Action::version;
    }
    catch (const Refusal& refusal)
    {
        mistake = refusal.what();
    }
    catch (const CLI::ParseError&)
    {
        // The argument being read: an option at the very end without its value, or a flag
        // given a value.
        const auto read = arguments.size() - unread.size();
        const auto argument = read > 0 ? arguments[read - 1] : std::string();
        const auto name = argument.substr (0, argument.find ('='));
        const auto* option = app.get_option_no_throw (name);

        mistake = option != nullptr && option->get_items_expected_min() > 0
                      ? name + " needs a value"
                      : "unknown option \"" + argument + "\"";
    }

    // An unknown option comes before whatever stopped the reading.
    for (const auto& extra : app.remaining())
        if (extra != "--")
            return failure ("unknown option \"" + extra + "\"");

    if (mistake.has_value())
        return failure (*mistake);

    if (result.action == Action::help || result.action == Action::version)
        return result;

    if (plotPath.has_value())
    {
        if (!files.empty())
            return failure ("--plot takes no input or output file");

        // --plot draws with no render settings.
        for (const auto* option : app.parse_order())
        {
            const auto name = option->get_name();

            if (!option->get_positional() && name != "--plot" && name != "--quiet")
                return failure ("--plot draws Drive 0, 0.2, 0.5 and 1 and takes no " + name);
        }

        result.action = Action::plot;
        result.plotPath = *plotPath;
        return result;
    }

    if (files.size() != 2)
        return failure (files.size() < 2 ? "needs an input and an output file"
                                         : "takes one input and one output file, not "
                                               + std::to_string (files.size()) + " files");

    if (app.count (settings::drive.renderOption) > 0 && render.driveCurvePath.has_value())
        return failure ("--drive and --drive-curve cannot be used together");

    render.inputPath = files[0];
    render.outputPath = files[1];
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
  --drive AMOUNT        Drive from )"
           + numberText (settings::drive.range.minimum) + " to " + numberText (settings::drive.range.maximum)
           + " (default " + numberText (settings::drive.range.defaultValue) + ", which is "
           + DriveParameter::percentageText (settings::drive.range.defaultValue).toStdString() + R"()
  --drive-curve FILE    automated Drive, one "time,value" point a line: time in
                        seconds (increasing), Drive from 0 to 1. Blank lines,
                        '#' comments and a "time,value" header line are skipped.
                        The value is interpolated linearly between points and
                        held before the first and after the last. As with host
                        automation, Drive is set once per block, to the value
                        at the block's first sample; a smaller --block follows
                        the curve more finely. Not together with --drive.
  --oversample N        )"
           + optionChoices (settings::renderOversampling, ", ", " or ") + " (default "
           + settings::renderOversampling.choices.byDefault().optionText.c_str() + R"(): shape at N times the
                        sample rate, which keeps the harmonics above the
                        Nyquist frequency from folding back as aliasing,
                        through the filters of the plug-in's "When rendering"
                        setting. They pass up to 20 kHz at 44.1 kHz (0.4535 of
                        the sample rate) within 0.01 dB. Their delay is taken
                        out: the output lines up with the input and has the
                        same length.
  --filters )"
           + optionChoices (settings::filters, "|", "|") + R"(
                        the oversampling filters (default )"
           + settings::filters.choices.byDefault().optionText.c_str() + R"(). Linear
                        phase delays every frequency alike, so transients keep
                        their shape; low latency delays by a few samples, more
                        at high frequencies than at low ones, and the output
                        lines up by the latency the plug-in reports for it
                        (its delay at 1 kHz).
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
