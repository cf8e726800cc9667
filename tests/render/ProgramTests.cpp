// torva-render as a user meets it: help, the curve plot, and the progress bar.

#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include <juce_graphics/juce_graphics.h>

using namespace RenderTestSupport;

// Runs the renderer executable as a child process through runRenderer and checks what a user sees.
// The help text must list each setting's command-line option with its value name, or with its
// choices joined by "|", along with the fixed options and the exit-status section. --plot must
// write a PNG of a fixed size that holds saturated pixels. Progress must go to standard error only
// when that stream is a pseudo-terminal and --quiet is absent. Each test that writes files does so
// in its own ScratchFolder, which is removed when the test ends.
TEST (Program, HelpDocumentsEveryOptionAndExitStatus)
{
    const auto run = runRenderer ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.standardError, "");

    // Each setting's option with its value: its name, or its choices.
    for (const auto* setting : torva::settings::all)
        if (const auto& option = setting->render; option.name != nullptr)
        {
            // Each usage is looked for as "\n  " plus the option name and a space, so the option
            // must begin a line indented by two spaces.
            std::string usage = std::string ("\n  ") + option.name + " ";

            // A setting with a valueName shows it; otherwise its choices follow in table order,
            // with no "|" before the first, so choices a and b give "a|b".
            if (option.valueName != nullptr)
                usage += option.valueName;
            else
                for (const auto& choice : setting->choices)
                    usage += std::string (&choice == setting->choices.begin() ? "" : "|")
                             + choice.optionText.c_str();

            EXPECT_NE (run.standardOutput.find (usage), std::string::npos) << usage;
        }

    for (const char* text : { "torva-render INPUT OUTPUT",
                              "--drive-curve FILE",
                              "--bits 16|24|32f",
                              "--block N",
                              "--accept-truncated",
                              "--quiet",
                              "--plot FILE.png",
                              "--version",
                              "Exit status",
                              "  5  " })
        EXPECT_NE (run.standardOutput.find (text), std::string::npos) << text;

    // The version text must match exactly, including the trailing newline, with nothing else on
    // standard output.
    EXPECT_EQ (runRenderer ({ "--version" }).standardOutput, "torva-render " TORVA_VERSION "\n");
}

TEST (Program, PlotsTheTransferCurve)
{
    ScratchFolder folder;
    const auto run = runRenderer ({ "--plot", folder.path ("curve.png") });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "");

    juce::PNGImageFormat png;
    juce::FileInputStream stream (juce::File (folder.path ("curve.png")));
    const auto image = png.decodeImage (stream);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1800);
    EXPECT_EQ (image.getHeight(), 1240);

    // Something is drawn in each curve's colour (the legend and the curves).
    int colouredPixels = 0;

    // Stepping by two in each direction visits a quarter of the 1800 by 1240 pixels, 558000 in
    // all, so 2000 hits stand for roughly 8000 coloured pixels in the whole image.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (image.getPixelAt (x, y).getSaturation() > 0.5f)
                ++colouredPixels;

    EXPECT_GT (colouredPixels, 2000);
}

TEST (Program, ShowsProgressOnATerminalOnly)
{
    // The whole file is rendered twice. Under a sanitizer, which makes the renderer about ten
    // times slower, a fifth of it still takes seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int seconds = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr int seconds = 6;
#else
    constexpr int seconds = 30;
#endif
#else
    constexpr int seconds = 30;
#endif
    ScratchFolder folder;
    // With factor 32 and one-sample blocks, even the shorter input keeps the renderer busy long
    // enough for the progress bar to be drawn.
    writeLongInput (folder.path ("long.wav"), seconds);

    RunOptions terminal;
    // This makes runRenderer use forkpty, so the child's standard error is a terminal and is read
    // back from the pseudo-terminal rather than from a file.
    terminal.errorsToTerminal = true;
    const auto shown = runRenderer (
        { folder.path ("long.wav"), folder.path ("out.wav"), "--oversample", "32", "--block", "1" },
        terminal);
    EXPECT_EQ (shown.exitCode, 0) << shown.standardError;
    // The bar itself, its completed 100% and the final "wrote " summary must all appear.
    EXPECT_NE (shown.standardError.find ("Rendering ["), std::string::npos) << shown.standardError;
    EXPECT_NE (shown.standardError.find ("100%"), std::string::npos) << shown.standardError;
    EXPECT_NE (shown.standardError.find ("wrote "), std::string::npos) << shown.standardError;

    // Same command on the same terminal with --quiet; it also writes over the first run's out.wav,
    // so an existing output must not make it fail.
    const auto quiet = runRenderer ({ folder.path ("long.wav"),
                                      folder.path ("out.wav"),
                                      "--quiet",
                                      "--oversample",
                                      "32",
                                      "--block",
                                      "1" },
                                    terminal);
    EXPECT_EQ (quiet.exitCode, 0);
    // Quiet means nothing at all on standard error, including the summary line.
    EXPECT_EQ (quiet.standardError, "");
}
