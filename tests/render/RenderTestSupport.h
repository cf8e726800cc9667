#pragma once

#include "ProcessorTestSupport.h"
#include "SettingsCases.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <string>
#include <vector>

/** Helpers for the renderer's tests: files in a scratch folder, the program run as a
    user runs it, and the reference that a host would get from the processor.
*/
namespace RenderTestSupport
{
/** A fresh, empty folder for one test, removed with everything in it at the end. */
class ScratchFolder final
{
public:
    ScratchFolder();
    ~ScratchFolder();

    /** name inside the folder. */
    std::string path (const std::string& name) const;

    /** Names of everything in the folder, hidden files included, sorted. */
    std::vector<std::string> list() const;

private:
    std::string folder;
};

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    std::string formatName;
};

/** Writes with the renderer's own formats, chosen by extension; bits 32 is float. */
void writeAudioFile (const std::string& path,
                     const juce::AudioBuffer<float>& samples,
                     double sampleRate,
                     int bits);

/** Reads with JUCE's WAV and AIFF readers or the FLAC reader. Fails the test if it cannot. */
AudioFile readAudioFile (const std::string& path);

void writeTextFile (const std::string& path, const std::string& text);
std::string readTextFile (const std::string& path);

struct RunResult
{
    int exitCode = -1;
    std::string standardError, standardOutput;
};

struct RunOptions
{
    long fileSizeLimitBytes = -1;        // RLIMIT_FSIZE for the child, when not negative
    bool errorsToTerminal = false;       // stderr on a pseudo-terminal instead of a pipe
    int interruptAfterMilliseconds = -1; // sends SIGINT this long after the start, when not negative
    int actAfterMilliseconds = -1;       // calls whileRunning this long after the start, when not negative
    std::function<void()> whileRunning;
};

/** Runs torva-render with these arguments and waits for it. */
RunResult runRenderer (const std::vector<std::string>& arguments, const RunOptions& options = {});

/** What a host gets from the processor for this audio in blocks of blockSize, with
    Drive set through the parameter before each block to driveAt (block start in seconds),
    and the processor's other settings' choices as given, playing or rendering offline.
*/
juce::AudioBuffer<float> processLikeAHost (const juce::AudioBuffer<float>& input,
                                           double sampleRate,
                                           int blockSize,
                                           const std::function<float (double)>& driveAt,
                                           const torva::SettingsValues& settings = {},
                                           bool offline = false);

/** What stands at an output path before a render: any render that fails must leave it. */
inline const std::string precious = "an earlier render that must survive";

/** A 1 kHz tone as a 16-bit stereo WAV file, 30 s of it by default: at 32x oversampling in
    blocks of one sample, long enough to be still rendering half a second in.
*/
void writeLongInput (const std::string& path, int seconds = 30);

/** channels x length samples of noise from -1.5 to 1.5 with silence, extremes and non-finite values. */
juce::AudioBuffer<float> testSignal (int channels, int length);

/** The shared helpers, under the names the renderer's tests use. */
using torva::test::sameBits;
using torva::test::sine;
} // namespace RenderTestSupport
