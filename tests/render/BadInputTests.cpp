// Bad input gets a clear message and its own exit status, and never costs a file.

#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include <csignal>
#include <unistd.h>

using namespace RenderTestSupport;

namespace
{
// Exit statuses the renderer is expected to return, one per kind of failure; the case table and
// the output tests compare run.exitCode against these, so each must equal what the program really
// returns.
constexpr int writeFailed = 1, badCommandLine = 2, badDriveCurve = 3, badInput = 4, cannotCreateOutput = 5;

/** A folder with a good input, an existing output and a few awkward things. */
class BadInputFolder
{
public:
    // Creates every file a case can name with "@": in.wav is a good two-channel input, out.wav
    // holds the precious text so a refused run can be seen to have left it alone, and each other
    // file carries one defect.
    BadInputFolder()
    {
        writeAudioFile (path ("in.wav"), testSignal (2, 3000), 44100.0, 16);
        // Three channels, so the input check reports "has 3 channels".
        writeAudioFile (path ("three.wav"), testSignal (3, 100), 44100.0, 16);
        writeTextFile (path ("out.wav"), precious);
        // 5000 bytes of 'x' with a .wav name, so the input is refused by its content and not its
        // extension.
        writeTextFile (path ("noise.wav"), std::string (5000, 'x'));
        writeTextFile (path ("empty.wav"), "");
        writeTextFile (path ("plain.txt"), "not a folder");
        writeTextFile (path ("bad-line.txt"), "0,0.2\n1;0.5\n");
        writeTextFile (path ("bad-time.txt"), "0,0.2\n0,0.5\n");
        // A Drive value of 1.5, outside 0 to 1.
        writeTextFile (path ("bad-value.txt"), "0,0.2\n1,1.5\n");
        // The value "nan" parses as a float but must still be refused as not a number.
        writeTextFile (path ("bad-number.txt"), "0,0.2\n1,nan\n");
        // Only a comment and a blank line, so the curve has no points at all.
        writeTextFile (path ("no-points.txt"), "# nothing\n\n");
        // A folder with an audio file's name, used as an input, as an output, and as a step in
        // "folder.wav/../in.wav".
        juce::File (path ("folder.wav")).createDirectory();
    }

    // Joins a name onto the scratch folder; the name need not exist, so cases can point at
    // missing.txt or nowhere/out.wav.
    std::string path (const std::string& name) const { return folder.path (name); }

    // Taken before and after a run; an unchanged listing shows that no file was created or
    // removed.
    std::vector<std::string> list() const { return folder.list(); }

private:
    ScratchFolder folder;
};

// One refused invocation: a label, its arguments, the exit status expected and a fragment that
// must appear in the error text.
struct BadCase
{
    const char* what;
    std::vector<std::string> arguments; // "@name" is a file in the folder
    int exitCode;
    // Matched as a substring of the error, not as the whole line.
    const char* message;
};

// Lets gtest print a failing parameter by its label instead of as raw bytes.
std::ostream& operator<< (std::ostream& stream, const BadCase& c)
{
    return stream << c.what;
}

// Grouped by the status expected. Some cases fix an order of checks: "drive and curve" names
// bad-line.txt yet expects badCommandLine, so the option conflict must be found before the curve
// is read; "output is input by another path" reaches in.wav through folder.wav/.., so the output
// must be compared with the input as a file and not as a string.
const BadCase badCases[] = {
    // The command line.
    { "no arguments", {}, badCommandLine, "needs an input and an output file" },
    { "one file", { "@in.wav" }, badCommandLine, "needs an input and an output file" },
    { "three files", { "@in.wav", "@out.wav", "@x.wav" }, badCommandLine, "not 3 files" },
    { "unknown option",
      { "@in.wav", "@out.wav", "--gain", "2" },
      badCommandLine,
      "unknown option \"--gain\"" },
    { "option without value", { "@in.wav", "@out.wav", "--drive" }, badCommandLine, "--drive needs a value" },
    { "drive not a number",
      { "@in.wav", "@out.wav", "--drive", "loud" },
      badCommandLine,
      "--drive needs a number" },
    { "drive with junk",
      { "@in.wav", "@out.wav", "--drive=0.5x" },
      badCommandLine,
      "--drive needs a number" },
    { "drive NaN", { "@in.wav", "@out.wav", "--drive", "nan" }, badCommandLine, "--drive needs a number" },
    { "drive infinite",
      { "@in.wav", "@out.wav", "--drive", "inf" },
      badCommandLine,
      "--drive needs a number" },
    { "drive as a percentage",
      { "@in.wav", "@out.wav", "--drive", "20" },
      badCommandLine,
      "between 0 and 1" },
    { "negative drive", { "@in.wav", "@out.wav", "--drive", "-0.1" }, badCommandLine, "between 0 and 1" },
    { "odd oversampling",
      { "@in.wav", "@out.wav", "--oversample", "3" },
      badCommandLine,
      "1, 2, 4, 8, 16 or 32" },
    { "odd filters",
      { "@in.wav", "@out.wav", "--filters", "minimum-phase" },
      badCommandLine,
      "--filters takes linear or low-latency" },
    { "odd DC filter",
      { "@in.wav", "@out.wav", "--dc-filter", "On" },
      badCommandLine,
      "--dc-filter takes off or on, not \"On\"" },
    { "DC filter without value",
      { "@in.wav", "@out.wav", "--dc-filter" },
      badCommandLine,
      "--dc-filter needs a value" },
    { "bits", { "@in.wav", "@out.wav", "--bits", "32" }, badCommandLine, "16, 24 or 32f" },
    { "block size", { "@in.wav", "@out.wav", "--block", "0" }, badCommandLine, "from 1 to 65536" },
    { "drive and curve",
      { "@in.wav", "@out.wav", "--drive", "0.5", "--drive-curve", "@bad-line.txt" },
      badCommandLine,
      "cannot be used together" },
    { "unknown output format", { "@in.wav", "@out.mp3" }, badCommandLine, "name it .wav, .aiff or .flac" },
    { "float FLAC",
      { "@in.wav", "@out.flac", "--bits", "32f" },
      badCommandLine,
      "FLAC holds integer samples" },
    { "plot with files", { "@in.wav", "--plot", "@plot.png" }, badCommandLine, "--plot takes no input" },
    { "plot not PNG", { "--plot", "@plot.jpg" }, badCommandLine, "name the file .png" },
    { "plot with render options",
      { "--plot", "@plot.png", "--oversample", "4" },
      badCommandLine,
      "takes no --oversample" },
    // The drive curve.
    { "curve missing",
      { "@in.wav", "@out.wav", "--drive-curve", "@missing.txt" },
      badDriveCurve,
      "No such file or directory" },
    { "curve line",
      { "@in.wav", "@out.wav", "--drive-curve", "@bad-line.txt" },
      badDriveCurve,
      "line 2: expected \"time,value\"" },
    { "curve times",
      { "@in.wav", "@out.wav", "--drive-curve", "@bad-time.txt" },
      badDriveCurve,
      "line 2: the times must increase" },
    { "curve value",
      { "@in.wav", "@out.wav", "--drive-curve", "@bad-value.txt" },
      badDriveCurve,
      "line 2: the Drive value must be between 0 and 1" },
    { "curve NaN",
      { "@in.wav", "@out.wav", "--drive-curve", "@bad-number.txt" },
      badDriveCurve,
      "line 2: the Drive value \"nan\" is not a number" },
    { "curve empty",
      { "@in.wav", "@out.wav", "--drive-curve", "@no-points.txt" },
      badDriveCurve,
      "no \"time,value\" points" },
    // The input.
    { "input missing", { "@missing.wav", "@out.wav" }, badInput, "No such file or directory" },
    { "input a folder", { "@folder.wav", "@out.wav" }, badInput, "is a folder" },
    { "input not audio", { "@noise.wav", "@out.wav" }, badInput, "not a WAV, AIFF or FLAC file" },
    { "input empty", { "@empty.wav", "@out.wav" }, badInput, "not a WAV, AIFF or FLAC file" },
    { "three channels", { "@three.wav", "@out.wav" }, badInput, "has 3 channels" },
    // The output.
    { "output folder missing",
      { "@in.wav", "@nowhere/out.wav" },
      cannotCreateOutput,
      "No such file or directory" },
    { "output folder a file", { "@in.wav", "@plain.txt/out.wav" }, cannotCreateOutput, "it is not a folder" },
    { "output a folder", { "@in.wav", "@folder.wav" }, cannotCreateOutput, "is a folder" },
    { "output is input", { "@in.wav", "@in.wav" }, cannotCreateOutput, "is the input file" },
    { "output is input by another path",
      { "@in.wav", "@folder.wav/../in.wav" },
      cannotCreateOutput,
      "is the input file" },
    { "plot folder missing",
      { "--plot", "@nowhere/plot.png" },
      cannotCreateOutput,
      "No such file or directory" },
};
} // namespace

// No state of its own; each instance takes one BadCase through GetParam.
class BadInput : public ::testing::TestWithParam<BadCase>
{
};

// Besides the status and message, stderr must be exactly one line starting "torva-render: ",
// stdout must be empty, out.wav must keep the precious text, and the listing must match the one
// taken before the run.
TEST_P (BadInput, IsRefusedWithAClearMessageAndNothingIsLost)
{
    const auto& c = GetParam();
    // Built anew for each case, so the listing taken next reflects only this case's files.
    BadInputFolder folder;
    const auto before = folder.list();

    std::vector<std::string> arguments;

    // "@name" becomes a path in the folder and every other argument passes unchanged; an empty
    // argument would read the string's terminating null, which is not '@'.
    for (const auto& argument : c.arguments)
        arguments.push_back (argument[0] == '@' ? folder.path (argument.substr (1)) : argument);

    const auto run = runRenderer (arguments);
    EXPECT_EQ (run.exitCode, c.exitCode) << run.standardError;
    // rfind starting at position 0 can only match at the very start, so a result of 0 means the
    // text begins with the prefix and npos means it does not.
    EXPECT_EQ (run.standardError.rfind ("torva-render: ", 0), 0u) << run.standardError;
    EXPECT_NE (run.standardError.find (c.message), std::string::npos) << run.standardError;
    // Exactly one newline: the single message ends its line and nothing else reaches stderr.
    EXPECT_EQ (std::count (run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    EXPECT_EQ (run.standardOutput, "");

    // Holds even for cases whose output is some other file, so no refused run may touch an
    // existing output.
    EXPECT_EQ (readTextFile (folder.path ("out.wav")), precious);
    EXPECT_EQ (folder.list(), before) << "no file is left behind";
}

// One test per entry of badCases, numbered in table order.
INSTANTIATE_TEST_SUITE_P (Render, BadInput, ::testing::ValuesIn (badCases));

// in.wav is reached through a symbolic link and through a hard link; a hard link has its own name,
// so only the file's identity shows it is the input.
TEST (BadOutput, TheInputIsRecognisedThroughLinks)
{
    ScratchFolder folder;
    writeAudioFile (folder.path ("in.wav"), testSignal (1, 500), 44100.0, 16);
    const auto original = readTextFile (folder.path ("in.wav"));
    // Stops the test if the link cannot be made, so the loop never runs against a missing output.
    ASSERT_EQ (::symlink (folder.path ("in.wav").c_str(), folder.path ("soft.wav").c_str()), 0);
    ASSERT_EQ (::link (folder.path ("in.wav").c_str(), folder.path ("hard.wav").c_str()), 0);

    for (const char* output : { "soft.wav", "hard.wav" })
    {
        const auto run = runRenderer ({ folder.path ("in.wav"), folder.path (output) });
        EXPECT_EQ (run.exitCode, cannotCreateOutput) << output;
        EXPECT_NE (run.standardError.find ("is the input file"), std::string::npos) << run.standardError;
    }

    // After both refused runs the input's bytes must be unchanged, so neither run wrote through a
    // link.
    EXPECT_EQ (readTextFile (folder.path ("in.wav")), original);
}

TEST (BadOutput, AFailedWriteKeepsTheEarlierOutputAndLeavesNoPartialFile)
{
    // A file size limit makes every write beyond it fail, as a full disk does.
    ScratchFolder folder;
    // 2 channels × 100000 frames × 3 bytes is 600,000 bytes of 24-bit samples, about nine times
    // the 64 KiB limit set below.
    writeAudioFile (folder.path ("in.wav"), testSignal (2, 100000), 44100.0, 24);

    for (const char* output : { "out.wav", "out.aiff", "out.flac" })
    {
        SCOPED_TRACE (output);
        // Written again on each pass, so every format starts with an earlier output to keep.
        writeTextFile (folder.path (output), precious);
        const auto before = folder.list();

        RunOptions limited;
        // 64 × 1024 = 65,536 bytes.
        limited.fileSizeLimitBytes = 64 * 1024;
        const auto run = runRenderer ({ folder.path ("in.wav"), folder.path (output) }, limited);

        EXPECT_EQ (run.exitCode, writeFailed) << run.standardError;
        // The system's error text for a write past the file size limit, which the message must
        // pass on.
        EXPECT_NE (run.standardError.find ("File too large"), std::string::npos) << run.standardError;
        EXPECT_NE (run.standardError.find ("is unchanged"), std::string::npos) << run.standardError;
        EXPECT_EQ (readTextFile (folder.path (output)), precious);
        EXPECT_EQ (folder.list(), before);
    }

    // Without a previous output, nothing at all is left.
    RunOptions limited;
    limited.fileSizeLimitBytes = 64 * 1024;
    // new.wav did not exist before, so a failed write must leave no file at all and say that
    // nothing was written.
    const auto run = runRenderer ({ folder.path ("in.wav"), folder.path ("new.wav") }, limited);
    EXPECT_EQ (run.exitCode, writeFailed);
    EXPECT_NE (run.standardError.find ("nothing was written"), std::string::npos) << run.standardError;
    EXPECT_FALSE (juce::File (folder.path ("new.wav")).exists());
}

TEST (BadOutput, AnInterruptedRenderLeavesNothingBehind)
{
    ScratchFolder folder;
    writeLongInput (folder.path ("long.wav"));
    writeTextFile (folder.path ("out.wav"), precious);
    const auto before = folder.list();

    RunOptions interrupted;
    // The largest factor with one-frame blocks keeps the long render going when the interrupt
    // comes at 300 ms.
    interrupted.interruptAfterMilliseconds = 300;
    const auto run = runRenderer (
        { folder.path ("long.wav"), folder.path ("out.wav"), "--oversample", "32", "--block", "1" },
        interrupted);

    // 128 plus the signal's number, the usual status of a program ended by that signal.
    EXPECT_EQ (run.exitCode, 128 + SIGINT) << run.standardError;
    EXPECT_EQ (readTextFile (folder.path ("out.wav")), precious);
    EXPECT_EQ (folder.list(), before);
}

TEST (BadOutput, ASuccessfulRenderReplacesTheOutputThroughALink)
{
    ScratchFolder folder;
    writeAudioFile (folder.path ("in.wav"), testSignal (1, 500), 44100.0, 16);
    juce::File (folder.path ("renders")).createDirectory();
    writeTextFile (folder.path ("renders/take.wav"), precious);
    // latest.wav is a symbolic link into renders, so the render is written to the file it points
    // at.
    ASSERT_EQ (::symlink (folder.path ("renders/take.wav").c_str(), folder.path ("latest.wav").c_str()), 0);

    const auto run = runRenderer ({ folder.path ("in.wav"), folder.path ("latest.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    // The link must still be a link, not a regular file put in its place.
    EXPECT_TRUE (juce::File (folder.path ("latest.wav")).isSymbolicLink());
    // The link's target now holds the 500-frame render in place of the precious text.
    EXPECT_EQ (readAudioFile (folder.path ("renders/take.wav")).samples.getNumSamples(), 500);
    // Only top-level names are expected, so no temporary file may remain beside the link.
    EXPECT_EQ (folder.list(), (std::vector<std::string>{ "in.wav", "latest.wav", "renders" }));
}
