/*
 * Turns torva-render's argument list into a CommandLine that says which action to take, and
 * produces the --help text. Options are registered with CLI11, one per row of the settings table
 * that has a render name plus torva-render's own options. Each value is parsed and stored by its
 * callback as soon as CLI11 reaches it. After parsing, the code checks how the options combine
 * (the plot mode, the number of files, Drive versus a drive curve) and fills in the paths. Both
 * parse and helpText take their option names from the same settings table.
 */
#include "Render/CommandLine.h"

#include "Render/NumberText.h"
#include "Render/SettingOptions.h"
#include "Settings/SettingsTable.h"

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace
{
using torva::options::Refusal;

namespace settings = torva::settings;

/** The options of torva-render's own, beside the settings' (which the table names). */
constexpr std::string_view driveCurveOption = "--drive-curve";
// Listed here only so the static_assert below can compare them with the names the settings table
// gives its options.
constexpr std::string_view ownOptions[] = {
    "-h",     "--help",  "--version", "-q", "--quiet", "--accept-truncated", driveCurveOption,
    "--bits", "--block", "--plot"
};

// Runs at compile time. Settings whose render name is nullptr have no option and are skipped, and
// any other name equal to one of ownOptions fails the build.
constexpr bool settingsOptionsAreNotOurOwn() noexcept
{
    for (const auto* setting : settings::all)
        for (const auto own : ownOptions)
            if (setting->render.name != nullptr && own == setting->render.name)
                return false;

    return true;
}

static_assert (settingsOptionsAreNotOurOwn(),
               "a setting's torva-render option that the renderer has already");

// Matching is exact: "16", "24" and "32f" are accepted, while "32" or "24 " are refused with a
// Refusal that stops the parse at this option.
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

    // Text that parseWholeInt rejects is refused, and so are numbers outside 1 to
    // maximumBlockSize, so "0" and "65537" both fail with the same message.
    if (!parseWholeInt (value, blockSize) || blockSize < 1 || blockSize > CommandLine::maximumBlockSize)
        throw Refusal ("--block takes a number of samples from 1 to "
                       + std::to_string (CommandLine::maximumBlockSize) + ", not \"" + value + "\"");

    return blockSize;
}

std::string parsePlotPath (const std::string& value)
{
    // The extension check ignores case, so "curve.PNG" is accepted. Only the name is checked here;
    // whether the file can be written is not.
    if (!juce::String (value).endsWithIgnoreCase (".png"))
        throw Refusal ("--plot writes a PNG picture: name the file .png");

    return value;
}

// Every error path returns through this helper, so render and plotPath stay at their defaults
// whenever the action is error.
CommandLine failure (const std::string& message)
{
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::error;
    commandLine.error = message;
    return commandLine;
}
} // namespace

// Reads the arguments in one pass, letting option callbacks store values or throw. Then, in order,
// it reports unknown options, parse mistakes, help or version, the plot mode, the file count and
// the Drive conflict, so each failure returns before any path is set.
CommandLine CommandLine::parse (const std::vector<std::string>& arguments)
{
    CommandLine result;
    auto& render = result.render;
    std::vector<std::string> files;
    std::optional<std::string> plotPath;

    // Every option's value is checked where it stands, so that the first mistake on the
    // command line is the one reported, and help or version ends the reading there.
    CLI::App app;
    // Called with no arguments, this removes CLI11's built-in help flag, so -h and --help are
    // handled by the flag callback below and never by CLI11's own printing.
    app.set_help_flag();
    // Without this, CLI11 would throw on the first unknown argument instead of collecting it in
    // remaining().
    app.allow_extras(); // unknown options: reported below, in their place
    // Positional arguments are collected here in order. Their count is checked after parsing,
    // since plot mode wants none and a render wants exactly two.
    app.add_option ("files", files);

    // trigger_on_parse runs the callback the moment the option is read, so a Refusal thrown by the
    // callback stops the parse at that option.
    const auto valueOption = [&app] (const std::string& name, std::function<void (const std::string&)> take)
    { app.add_option_function<std::string> (name, std::move (take))->trigger_on_parse(); };

    // disable_flag_override makes a flag written with a value, such as --quiet=1, a parse error,
    // which the ParseError branch below reports.
    const auto flag = [&app] (const std::string& names, std::function<void()> take)
    { app.add_flag_callback (names, std::move (take))->trigger_on_parse()->disable_flag_override(); };

    flag ("-h,--help", [] { throw CLI::CallForHelp(); });
    flag ("--version", [] { throw CLI::CallForVersion(); });
    flag ("-q,--quiet", [&] { render.quiet = true; });
    flag ("--accept-truncated", [&] { render.acceptTruncated = true; });

    // The loop captures setting by value, because the callback runs later during app.parse, after
    // the loop variable has moved on.
    for (const auto* setting : settings::all)
        if (setting->render.name != nullptr)
            valueOption (setting->render.name,
                         [&render, setting] (const std::string& value)
                         { torva::options::read (*setting, value, render.settings); });

    valueOption (std::string (driveCurveOption),
                 [&] (const std::string& value) { render.driveCurvePath = value; });
    valueOption ("--bits", [&] (const std::string& value) { render.bits = parseBits (value); });
    valueOption ("--block", [&] (const std::string& value) { render.blockSize = parseBlockSize (value); });
    valueOption ("--plot", [&] (const std::string& value) { plotPath = parsePlotPath (value); });

    // CLI11 pops consumed arguments off the back of this vector, so its remaining size shows how
    // far parsing got when an exception stopped it.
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
        // The text of the first value refused by a callback. It is reported only after any unknown
        // option that came before it.
        mistake = refusal.what();
    }
    catch (const CLI::ParseError&)
    {
        // The argument being read: an option at the very end without its value, or a flag
        // given a value.
        const auto read = arguments.size() - unread.size();
        // The count consumed so far points at the argument that failed. For example, with
        // arguments in.wav out.wav --bits, all three are consumed, read is 3 and the argument is
        // "--bits". An option expecting a value then gives "--bits needs a value".
        const auto argument = read > 0 ? arguments[read - 1] : std::string();
        // The name is cut at '=' so that --quiet=1 is looked up as --quiet. A flag expects no
        // items, so the message names the whole argument as unknown.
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

    // Checked only after the unknown-option loop, so an unknown option earlier on the line is
    // reported before this mistake.
    if (mistake.has_value())
        return failure (*mistake);

    if (result.action == Action::help || result.action == Action::version)
        return result;

    // Plot mode is decided before the file count, so "--plot c.png" alone succeeds while any
    // positional file makes it fail.
    if (plotPath.has_value())
    {
        if (!files.empty())
            return failure ("--plot takes no input or output file");

        // --plot draws with no render settings.
        for (const auto* option : app.parse_order())
        {
            // parse_order lists options in the order they were given, so the first option other
            // than --plot or --quiet is the one named in the error.
            const auto name = option->get_name();

            if (!option->get_positional() && name != "--plot" && name != "--quiet")
                return failure (std::string ("--plot draws ") + settings::drive.name
                                + " 0, 0.2, 0.5 and 1 and takes no " + name);
        }

        result.action = Action::plot;
        result.plotPath = *plotPath;
        return result;
    }

    // For example, three files give "takes one input and one output file, not 3 files", and one
    // file gives "needs an input and an output file".
    if (files.size() != 2)
        return failure (files.size() < 2 ? "needs an input and an output file"
                                         : "takes one input and one output file, not "
                                               + std::to_string (files.size()) + " files");

    // count reports whether the Drive option appeared at all, even if its value equals the
    // default, so giving it alongside a drive curve is refused either way.
    if (app.count (settings::drive.render.name) > 0 && render.driveCurvePath.has_value())
        return failure (std::string (settings::drive.render.name) + " and " + std::string (driveCurveOption)
                        + " cannot be used together");

    // Files are taken in their command-line order: the first is the input and the second is the
    // output.
    render.inputPath = files[0];
    render.outputPath = files[1];
    result.action = Action::render;
    return result;
}

// Option names in the examples come from the settings table, so they match whatever names parse
// registered.
std::string CommandLine::helpText()
{
    const std::string drive = settings::drive.render.name;
    const std::string oversample = settings::renderOversampling.render.name;
    std::string settingsOptions;

    // One help entry per setting that has a render option, in table order, placed ahead of the
    // renderer's own options.
    for (const auto* setting : settings::all)
        if (setting->render.name != nullptr)
            settingsOptions += torva::options::helpFor (*setting);

    return R"(Usage:
  torva-render INPUT OUTPUT [options]
  torva-render --plot FILE.png

Runs an audio file through the Torva overdrive, exactly as the plug-in processes
it in a host, and writes the result: sample for sample what the plug-in makes of
the same audio with its settings the same (its Oversampling setting at the same
factor), the latency taken out.

Files:
  INPUT                 a mono or stereo WAV, AIFF or FLAC file
  OUTPUT                the file to write; .wav, .aif/.aiff/.aifc or .flac chooses
                        the format. It is written to a temporary file first and
                        replaces OUTPUT only when complete, so a failed render
                        leaves an existing OUTPUT as it was. OUTPUT may not be
                        INPUT.

Options:
)" + settingsOptions
           + torva::options::helpEntry (
               std::string (driveCurveOption) + " FILE",
               "automated Drive, one \"time,value\" point a line: time in seconds (increasing), Drive "
               "from 0 to 1. Blank lines, '#' comments and a \"time,value\" header line are skipped. "
               "The value is interpolated linearly between points and held before the first and "
               "after the last. As with host automation, Drive is set once per block, to the value "
               "at the block's first sample; a smaller --block follows the curve more finely. Not "
               "together with "
                   + drive + ".")
           + R"(  --bits 16|24|32f      sample format of the output: 16- or 24-bit integer, or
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
  torva-render take.wav take-driven.wav )"
           + drive + R"( 0.5
  torva-render stem.flac stem-driven.flac )"
           + oversample + R"( 8 --bits 24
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
