/*
 * Helpers shared by the render tests: self-deleting scratch folders, audio reading and writing
 * chosen by file extension, running the renderer executable with its output captured, a host-style
 * block loop over the plug-in processor, and a repeatable test signal. A typical test writes an
 * input with writeAudioFile, runs runRenderer, reads the result with readAudioFile and compares it
 * with processLikeAHost on the same signal. Failures are reported through GoogleTest's ASSERT and
 * ADD_FAILURE macros; the only exception thrown is for a scratch folder that cannot be made.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "Render/FlacAudioFormat.h"
#include "Render/FloatAiffAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace RenderTestSupport
{
// Makes a uniquely named folder under GoogleTest's temp directory, named after the current test.
// Parameterised test names contain "/", which would otherwise point into a subfolder that does not
// exist. mkdtemp rewrites the trailing XXXXXX in place, hence the writable, null-terminated copy.
ScratchFolder::ScratchFolder()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto name = std::string (test != nullptr ? test->name() : "test");
    std::replace (name.begin(), name.end(), '/', '_');

    auto pattern = ::testing::TempDir() + "torva-render-" + name + "-XXXXXX";
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back ('\0');

    // A constructor cannot use ASSERT macros, which need a void return, so failure throws instead.
    if (::mkdtemp (buffer.data()) == nullptr)
        throw std::runtime_error ("cannot create a scratch folder");

    folder = buffer.data();
}

ScratchFolder::~ScratchFolder()
{
    // Removes the folder with everything a test left in it.
    juce::File (folder).deleteRecursively();
}

std::string ScratchFolder::path (const std::string& name) const
{
    return folder + "/" + name;
}

// Returns names only, not paths, sorted so that tests can compare listings whatever order the
// directory yields.
std::vector<std::string> ScratchFolder::list() const
{
    std::vector<std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());

    std::sort (names.begin(), names.end());
    return names;
}

namespace
{
// Chooses by lower-cased extension: .flac and .aif or .aiff get the project's formats, and any
// other extension falls back to WAV.
std::unique_ptr<juce::AudioFormat> formatFor (const std::string& path)
{
    const auto extension = juce::File (path).getFileExtension().toLowerCase();

    if (extension == ".flac")
        return std::make_unique<FlacAudioFormat>();

    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<FloatAiffAudioFormat>();

    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

void writeAudioFile (const std::string& path,
                     const juce::AudioBuffer<float>& samples,
                     double sampleRate,
                     int bits)
{
    juce::File file (path);
    // Deleted first, since the output stream would otherwise write after the file's old contents.
    file.deleteFile();
    auto format = formatFor (path);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << path;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(),
                                 sampleRate,
                                 static_cast<unsigned int> (samples.getNumChannels()),
                                 bits,
                                 {},
                                 0));
    ASSERT_NE (writer, nullptr) << path;
    // The writer owns the stream once it exists, so the unique_ptr lets go only now; if creation
    // failed, the assertion returns and the stream is freed here.
    stream.release();

    if (bits == 32)
    {
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
        return;
    }

    // Rounded to the nearest step and left-justified, so that samples on a step stay exact.
    const auto fullScale = static_cast<double> (1 << (bits - 1));
    std::vector<std::vector<int>> integers (static_cast<size_t> (samples.getNumChannels()));
    std::vector<const int*> pointers;

    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            // NaN has no integer form; the test signals' NaN sample goes in as silence.
            const auto sample = static_cast<double> (samples.getSample (c, i));
            // At 16 bits, 0.5 becomes step 16384, and 1.0 becomes 32768, clamped to 32767;
            // infinities clamp to the ends of the range. Each step is then shifted left by 32 −
            // bits (16 here), because write takes left-justified 32-bit integers.
            const auto step = std::isnan (sample)
                                  ? 0.0
                                  : std::clamp (std::round (sample * fullScale), -fullScale, fullScale - 1.0);
            integers[static_cast<size_t> (c)].push_back (
                static_cast<int> (step * std::ldexp (1.0, 32 - bits)));
        }

        pointers.push_back (integers[static_cast<size_t> (c)].data());
    }

    // A null entry after the last channel ends the pointer list.
    pointers.push_back (nullptr);

    // JUCE's writers offset a null pointer for an empty block: write none at all.
    if (samples.getNumSamples() > 0)
    {
        ASSERT_TRUE (writer->write (pointers.data(), samples.getNumSamples()));
    }
}

// Reads with JUCE's basic formats plus the project's FLAC reader, registered as non-default, and
// fills in the format details and every sample. If no reader accepts the file, it records a
// failure and returns a default AudioFile.
AudioFile readAudioFile (const std::string& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat (new FlacAudioFormat(), false);

    AudioFile result;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << path;
        return result;
    }

    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.formatName = reader->getFormatName().toStdString();
    result.samples.setSize (static_cast<int> (reader->numChannels),
                            static_cast<int> (reader->lengthInSamples));
    EXPECT_TRUE (reader->read (&result.samples, 0, result.samples.getNumSamples(), 0, true, true)) << path;
    return result;
}

// Binary mode writes the bytes unchanged, so a "\r\n" in a drive curve reaches the file as given.
void writeTextFile (const std::string& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary) << text;
}

std::string readTextFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The child sends standard output to a file in its own scratch folder, and standard error too
// unless errorsToTerminal is set. With errorsToTerminal, the forkpty terminal carries standard
// error, and the parent reads it until it closes. Before that reading, the optional whileRunning
// callback and then SIGINT each run after their own delay, one after the other.
RunResult runRenderer (const std::vector<std::string>& arguments, const RunOptions& options)
{
    ScratchFolder captures;
    const auto outPath = captures.path ("stdout"), errPath = captures.path ("stderr");

    std::vector<std::string> all{ TORVA_RENDER_PATH };
    all.insert (all.end(), arguments.begin(), arguments.end());
    // The pointers point into the strings of all, which must outlive execv; data() gives the
    // writable char* that execv takes.
    std::vector<char*> argv;

    for (auto& argument : all)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    int terminal = -1;
    const pid_t child =
        options.errorsToTerminal ? ::forkpty (&terminal, nullptr, nullptr, nullptr) : ::fork();

    if (child == 0)
    {
        // Standard output always goes to a file, so its text comes back without passing through a
        // terminal.
        const int out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (out, STDOUT_FILENO);

        if (!options.errorsToTerminal)
        {
            const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2 (err, STDERR_FILENO);
        }

        // A negative limit means none; otherwise RLIMIT_FSIZE makes the renderer's writes beyond
        // that size fail.
        if (options.fileSizeLimitBytes >= 0)
        {
            const rlimit limit{ static_cast<rlim_t> (options.fileSizeLimitBytes),
                                static_cast<rlim_t> (options.fileSizeLimitBytes) };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }

        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    RunResult result;

    if (child < 0)
    {
        ADD_FAILURE() << "cannot start " << TORVA_RENDER_PATH;
        return result;
    }

    // whileRunning runs only when both a non-negative delay and a callback are given; the
    // interrupt delay then counts from after it.
    if (options.actAfterMilliseconds >= 0 && options.whileRunning)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (options.actAfterMilliseconds));
        options.whileRunning();
    }

    if (options.interruptAfterMilliseconds >= 0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (options.interruptAfterMilliseconds));
        ::kill (child, SIGINT);
    }

    if (terminal >= 0)
    {
        char buffer[4096];

        // Reading stops when read returns 0 or an error, which happens once the child's side of
        // the terminal is closed.
        for (ssize_t got; (got = ::read (terminal, buffer, sizeof buffer)) > 0;)
            result.standardError.append (buffer, static_cast<size_t> (got));

        ::close (terminal);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    // A normal exit gives its own status; death by a signal gives 128 plus the signal number, so
    // SIGINT (2) gives 130.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.standardOutput = readTextFile (outPath);

    if (!options.errorsToTerminal)
        result.standardError = readTextFile (errPath);

    return result;
}

// The reference render: a processor laid out for the input's channels gets the settings and the
// non-realtime flag, is prepared, and then processes blocks of blockSize. The last block is
// shorter. Each block is copied into a buffer of exactly count samples, so the processor sees the
// true block length. At 44100 Hz, the block starting at sample 512 asks driveAt for 512 / 44100 ≈
// 0.01161 s.
juce::AudioBuffer<float> processLikeAHost (const juce::AudioBuffer<float>& input,
                                           double sampleRate,
                                           int blockSize,
                                           const std::function<float (double)>& driveAt,
                                           const torva::SettingsValues& settings,
                                           bool offline)
{
    const auto channels = input.getNumChannels();
    auto processorWithLayout = torva::test::processorWithChannels (channels);
    auto& processor = *processorWithLayout;
    processor.setChoices (settings);
    processor.setNonRealtime (offline);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int count = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (channels, count);

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, output, c, start, count);

        // Set before processBlock, so the whole block runs at the Drive value for its start time.
        processor.getParameters()[0]->setValue (driveAt (start / sampleRate));
        processor.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, count);
    }

    return output;
}

void writeLongInput (const std::string& path, int seconds)
{
    // 44100 × seconds samples of a 1 kHz stereo sine at half scale, written at 16 bits in the
    // format the extension picks.
    writeAudioFile (path, sine (2, 44100 * seconds, 44100.0, 1000.0, 0.5f), 44100.0, 16);
}

juce::AudioBuffer<float> testSignal (int channels, int length)
{
    // Seeded from the length, so a given length yields the same signal on every run, while
    // different lengths differ; values reach ±1.5, beyond full scale.
    std::mt19937 random (1234u + static_cast<unsigned> (length));
    std::uniform_real_distribution<float> level (-1.5f, 1.5f);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, level (random));

    // These overwrite the first samples of channel 0: signed zeros, full scale, a subnormal, a
    // huge value, both infinities and NaN. A length below ten gets only as many of them as fit.
    const float specials[] = { 0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               0.6f,
                               1.0e-42f,
                               1.0e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN() };

    for (int i = 0; i < static_cast<int> (std::size (specials)) && i < length; ++i)
        buffer.setSample (0, i, specials[i]);

    return buffer;
}

} // namespace RenderTestSupport
