// Without oversampling, a render is exactly what a host gets from the plug-in, the DC filter
// on or off; and every setting of the table reaches the processor.

#include <gtest/gtest.h>

#include "Render/OfflineRenderer.h"
#include "RenderTestSupport.h"
#include "SettingsCases.h"

using namespace RenderTestSupport;

namespace
{
// One parameterised case: channel count, file extension (which picks the format), length in
// samples, renderer block size, and how Drive is given. driveArguments is empty for the default,
// "--drive X" with the value after the first space, or "curve" for the drive-curve file.
struct ExactCase
{
    int channels;
    const char* extension;
    int length;
    int blockSize;
    const char* driveArguments; // empty, "--drive X" or "curve"
    // Defaults to false, so cases that leave it out run with the filter off; true passes the
    // setting's second choice.
    bool dcFilter = false;
};

// Printed by GoogleTest for a failing case, for example "2 ch .wav, 4096 samples in blocks of
// 1024, --drive 1"; an empty driveArguments reads as "default Drive".
std::ostream& operator<< (std::ostream& stream, const ExactCase& c)
{
    return stream << c.channels << " ch " << c.extension << ", " << c.length << " samples in blocks of "
                  << c.blockSize << ", " << (*c.driveArguments == 0 ? "default Drive" : c.driveArguments)
                  << (c.dcFilter ? ", DC filter" : "");
}

// Drive rises from 0 to 1 over 10 ms, falls to 0.3 by 20 ms and holds.
const char* const driveCurveText = "# a sweep\ntime,value\n0.0, 0\n0.010,1\r\n0.02 ,0.3\n";

// Gives the same curve as driveCurveText by linear interpolation between its three points, holding
// the last value from 20 ms on, so the reference gets the Drive the renderer should read from the
// file. At 5 ms: 0 + (1 − 0) × 0.005 / 0.010 = 0.5. At 15 ms: 1 + (0.3 − 1) × 0.005 / 0.010 =
// 0.65.
float driveCurveAt (double seconds)
{
    struct Point
    {
        double t, v;
    };
    const Point points[] = { { 0.0, 0.0 }, { 0.010, 1.0 }, { 0.02, 0.3 } };

    if (seconds >= points[2].t)
        return static_cast<float> (points[2].v);

    // Before 10 ms the first pair of points is used, otherwise the second.
    const auto& a = seconds < points[1].t ? points[0] : points[1];
    const auto& b = seconds < points[1].t ? points[1] : points[2];
    return static_cast<float> (a.v + (b.v - a.v) * (seconds - a.t) / (b.t - a.t));
}
} // namespace

class ExactRender : public ::testing::TestWithParam<ExactCase>
{
};

// Writes a 32-bit file and renders it with the case's block size, Drive and DC-filter choice. The
// same signal then goes through processLikeAHost with identical block boundaries, Drive function
// and settings. The two outputs must agree bit for bit.
TEST_P (ExactRender, EqualsTheProcessorBitForBit)
{
    const auto c = GetParam();
    constexpr double sampleRate = 44100.0;
    ScratchFolder folder;
    const auto input = folder.path (std::string ("in") + c.extension);
    const auto output = folder.path (std::string ("out") + c.extension);

    const auto signal = testSignal (c.channels, c.length);
    writeAudioFile (input, signal, sampleRate, 32);

    std::vector<std::string> arguments{ input, output, "--block", std::to_string (c.blockSize) };
    // Used when no Drive argument is given, so the case with no argument expects the renderer's
    // default to match a Drive of 0.2.
    std::function<float (double)> driveAt = [] (double) { return 0.2f; };
    const std::string drive = c.driveArguments;

    if (drive == "curve")
    {
        writeTextFile (folder.path ("drive.txt"), driveCurveText);
        arguments.insert (arguments.end(), { "--drive-curve", folder.path ("drive.txt") });
        driveAt = driveCurveAt;
    }
    else if (!drive.empty())
    {
        // For "--drive 0.73" this takes "0.73", which goes on the command line and is parsed with
        // std::stod for the reference, so both sides start from the same text.
        const auto value = drive.substr (drive.find (' ') + 1);
        arguments.insert (arguments.end(), { "--drive", value });
        driveAt = [value] (double) { return static_cast<float> (std::stod (value)); };
    }

    const auto& dcFilter = torva::settings::dcFilter;

    if (c.dcFilter)
        arguments.insert (arguments.end(), { dcFilter.render.name, dcFilter.choices[1].optionText.c_str() });

    const auto run = runRenderer (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    // Standard error is a file here, not a terminal, so no progress may be printed.
    EXPECT_EQ (run.standardError, "") << "quiet when not on a terminal";

    const auto rendered = readAudioFile (output);
    EXPECT_EQ (rendered.sampleRate, sampleRate);
    EXPECT_TRUE (rendered.floatingPoint);
    EXPECT_EQ (rendered.bitsPerSample, 32);
    EXPECT_TRUE (sameBits (processLikeAHost (signal,
                                             sampleRate,
                                             c.blockSize,
                                             driveAt,
                                             torva::SettingsValues{}.with (dcFilter, c.dcFilter ? 1 : 0)),
                           rendered.samples));
}

// 10007 samples leave a partial last block (19 × 512 + 279), and block sizes run from 1 up to
// 4096, which is longer than its 100-sample file. The cases cover all three ways of setting Drive.
INSTANTIATE_TEST_SUITE_P (Render,
                          ExactRender,
                          ::testing::Values (
                              // Lengths that are not a multiple of the block size.
                              ExactCase{ 1, ".wav", 10007, 512, "" },
                              ExactCase{ 2, ".wav", 10007, 512, "" },
                              ExactCase{ 1, ".aiff", 10007, 512, "" },
                              ExactCase{ 2, ".aiff", 10007, 512, "" },
                              ExactCase{ 2, ".wav", 4096, 1024, "--drive 1" },
                              ExactCase{ 1, ".aif", 3000, 1, "--drive 0" },
                              ExactCase{ 2, ".wav", 100, 4096, "--drive 0.73" },
                              // Automated Drive, set at each block's start.
                              ExactCase{ 2, ".wav", 44100, 256, "curve" },
                              ExactCase{ 1, ".aiff", 44100, 333, "curve" },
                              // The DC filter, through the processor's own.
                              ExactCase{ 2, ".wav", 30000, 512, "--drive 1", true },
                              ExactCase{ 1, ".aiff", 10007, 128, "curve", true }));

// Without --bits, a 16- or 24-bit input keeps its depth whatever the output format, but a 32-bit
// WAV rendered to FLAC comes out as 24-bit integer. --bits 32f gives float output, and 24 or 16
// force those integer depths.
TEST (Render, KeepsTheInputsIntegerFormatUnlessAskedOtherwise)
{
    ScratchFolder folder;
    const auto signal = sine (2, 2000, 48000.0, 440.0, 0.5f);

    const struct
    {
        const char* input;
        int inputBits;
        const char* output;
        const char* bitsArgument;
        int expectedBits;
        bool expectedFloat;
    } cases[] = {
        { "a.wav", 16, "a-out.wav", nullptr, 16, false }, { "b.wav", 24, "b-out.aiff", nullptr, 24, false },
        { "c.aiff", 16, "c-out.wav", "32f", 32, true },   { "d.wav", 32, "d-out.flac", nullptr, 24, false },
        { "e.flac", 16, "e-out.aiff", "24", 24, false },  { "f.wav", 24, "f-out.wav", "16", 16, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input) + " -> " + c.output);
        writeAudioFile (folder.path (c.input), signal, 48000.0, c.inputBits);

        std::vector<std::string> arguments{ folder.path (c.input), folder.path (c.output) };

        if (c.bitsArgument != nullptr)
            arguments.insert (arguments.end(), { "--bits", c.bitsArgument });

        const auto run = runRenderer (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto rendered = readAudioFile (folder.path (c.output));
        EXPECT_EQ (rendered.bitsPerSample, c.expectedBits);
        EXPECT_EQ (rendered.floatingPoint, c.expectedFloat);
        EXPECT_EQ (rendered.sampleRate, 48000.0);
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
        EXPECT_EQ (rendered.samples.getNumSamples(), 2000);
    }
}

// At Drive 0, a peak of 1.4 lands beyond full scale. The 16-bit render must warn with "warning:"
// and "clipped" yet still exit 0. The same render without --bits keeps the 32-bit input's format
// and must stay silent.
TEST (Render, WarnsWhenIntegerOutputClips)
{
    ScratchFolder folder;
    // At Drive 0 the curve is nearly linear, so 1.4 comes out beyond full scale.
    writeAudioFile (folder.path ("loud.wav"), sine (1, 1000, 44100.0, 100.0, 1.4f), 44100.0, 32);

    const auto clipped =
        runRenderer ({ folder.path ("loud.wav"), folder.path ("out.wav"), "--drive", "0", "--bits", "16" });
    EXPECT_EQ (clipped.exitCode, 0);
    EXPECT_NE (clipped.standardError.find ("warning:"), std::string::npos) << clipped.standardError;
    EXPECT_NE (clipped.standardError.find ("clipped"), std::string::npos) << clipped.standardError;

    const auto floating = runRenderer ({ folder.path ("loud.wav"), folder.path ("out.wav"), "--drive", "0" });
    EXPECT_EQ (floating.exitCode, 0);
    EXPECT_EQ (floating.standardError, "");
}

// A zero-length input, plain and oversampled by 4, must give a zero-length FLAC that still has two
// channels.
TEST (Render, EmptyInputGivesEmptyOutput)
{
    ScratchFolder folder;
    writeAudioFile (folder.path ("empty.wav"), juce::AudioBuffer<float> (2, 0), 44100.0, 24);

    for (const char* factor : { "1", "4" })
    {
        const auto run =
            runRenderer ({ folder.path ("empty.wav"), folder.path ("out.flac"), "--oversample", factor });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        const auto rendered = readAudioFile (folder.path ("out.flac"));
        EXPECT_EQ (rendered.samples.getNumSamples(), 0);
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
    }
}

// getSettings must hand back exactly the values passed in, one setting changed at a time, so no
// setting is lost or remapped on its way in.
TEST (Render, HandsEverySettingToTheProcessor)
{
    // Whatever the table holds, each setting away from its default on its own.
    for (const auto& values : torva::test::everySettingAwayFromItsDefault())
        EXPECT_EQ (OfflineRenderer (2, 44100.0, 64, values).getSettings(), values)
            << torva::test::describe (values);
}
