/*
 * Renders one audio file through the plug-in's signal chain offline. run() builds a Render and
 * calls its four stages in a fixed order: checkSettings picks the output format from the extension
 * and loads any drive curve; openInput vets the path, walks the header with AudioDataExtent, opens
 * a reader and, for WAV and AIFF, bounds it to the frames really present; openOutput opens a
 * temporary output with a writer; renderToOutput streams blocks through OfflineRenderer and
 * commits or discards the output. A stage returns an Outcome only to refuse, and leaves its
 * results in Render's members for the later stages.
 */
#include "Render/AudioFileRenderer.h"

#include "Chain/SignalChain.h"

#include "Render/AudioDataExtent.h"
#include "Render/BoundedInputStream.h"
#include "Render/DriveAutomation.h"
#if TORVA_RENDER_FLAC
#include "Render/FlacAudioFormat.h"
#endif
#include "Render/FloatAiffAudioFormat.h"
#include "Render/IntegerQuantiser.h"
#include "Render/OfflineRenderer.h"
#include "Render/ProgressBar.h"
#include "Render/SafeOutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace
{
using Outcome = AudioFileRenderer::Outcome;

// The Outcome carries the exit code and message; its remaining member is left empty.
Outcome failure (ExitCode code, std::string message)
{
    return { code, std::move (message), {} };
}

// Only adds the surrounding quotes; quotes inside the path are not escaped.
std::string quoted (const std::string& path)
{
    return "\"" + path + "\"";
}

/** Relative paths are taken from the current folder, as the shell means them. */
juce::File fileFor (const std::string& path)
{
    // The path's bytes are taken as UTF-8.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

std::string lowerCaseExtension (const std::string& path)
{
    // The extension keeps its dot and is lower-cased, so "Mix.WAV" gives ".wav"; a path with no
    // extension gives an empty string, which matches no format.
    return fileFor (path).getFileExtension().toLowerCase().toStdString();
}

/** The formats torva-render reads, and writes by file extension. */
struct Formats
{
    juce::WavAudioFormat wav;
    FloatAiffAudioFormat aiff;
#if TORVA_RENDER_FLAC
    FlacAudioFormat flac;
#endif

    // Also used on the input path, to choose which reader openReader tries first.
    juce::AudioFormat* forOutputPath (const std::string& path)
    {
        const auto extension = lowerCaseExtension (path);

        if (extension == ".wav" || extension == ".wave")
            return &wav;

        if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
            return &aiff;

#if TORVA_RENDER_FLAC
        if (extension == ".flac")
            return &flac;
#endif

        return nullptr;
    }

    // Formats are compared by address, since each format is a member here; a build without FLAC
    // never has a FLAC format.
    bool isFlac (const juce::AudioFormat* format) const noexcept
    {
#if TORVA_RENDER_FLAC
        return format == &flac;
#else
        juce::ignoreUnused (format);
        return false;
#endif
    }

    /** What reader has found wrong with the file's audio, as a phrase; empty when nothing it can name. */
    static std::string problemFoundBy (const juce::AudioFormatReader& reader)
    {
#if TORVA_RENDER_FLAC
        return FlacAudioFormat::problemFoundBy (reader);
#else
        juce::ignoreUnused (reader);
        return {};
#endif
    }

    struct Input
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        // Not owned here: once createReaderFor succeeds the reader owns the stream, so this
        // pointer is valid only while reader lives. It is used to bound the reads and to ask about
        // faults.
        BoundedInputStream* stream = nullptr; // the reader's
    };

    /** Tries the format the extension names first, then the others: files are often misnamed. */
    Input openReader (const std::string& path)
    {
        auto* named = forOutputPath (path);
#if TORVA_RENDER_FLAC
        // named is nullptr when the extension is unknown; it still takes slot 0 so that it is
        // tried first.
        juce::AudioFormat* const candidates[] = { named, &wav, &aiff, &flac };
#else
        juce::AudioFormat* const candidates[] = { named, &wav, &aiff };
#endif

        for (size_t i = 0; i < std::size (candidates); ++i)
        {
            auto* format = candidates[i];

            // The named format is skipped at its later slot. For "x.aiff" the list is aiff, wav,
            // aiff, flac, and the second aiff is not tried again.
            if (format == nullptr || (i > 0 && format == named))
                continue;

            // Each attempt gets a fresh stream; when a format refuses, its stream stays owned by
            // the unique_ptr and is deleted at the end of the iteration.
            auto file = std::make_unique<juce::FileInputStream> (fileFor (path));

            // A file that cannot be opened gives an empty Input at once, since no other format
            // could help.
            if (!file->openedOk())
                return {};

            auto stream = std::make_unique<BoundedInputStream> (std::move (file));

            // Passing false keeps ownership of the stream with the caller on failure; on success
            // the reader takes it, so release() hands it over.
            if (auto* reader = format->createReaderFor (stream.get(), false))
                return { std::unique_ptr<juce::AudioFormatReader> (reader), stream.release() };
        }

        // No format recognised the file: the caller sees a null reader.
        return {};
    }
};

/** The output's bits per sample: the one asked for, or the input's where the output
    format has it, else the nearest deeper one it has (32-bit input gives float).
*/
int outputBitDepth (OutputBits bits, const juce::AudioFormatReader& input, juce::AudioFormat& format)
{
    // An explicit depth ignores the input and the format; a depth the format cannot write makes
    // createWriterFor fail in openOutput.
    switch (bits)
    {
        case OutputBits::int16:
            return 16;
        case OutputBits::int24:
            return 24;
        case OutputBits::float32:
            return 32;
        case OutputBits::sameAsInput:
            break;
    }

    // The search takes the first depth at least as deep as the input. With a format offering 16
    // and 24 only, a 24-bit input gives 24 and a 32-bit input matches none and gets the last
    // entry, 24.
    const auto possible = format.getPossibleBitDepths();

    for (const int depth : possible)
        if (depth >= static_cast<int> (input.bitsPerSample))
            return depth;

    return possible.getLast();
}

std::string describeFormat (const juce::AudioFormat& format, int bits)
{
    // Depth 32 is named float, as outputBitDepth's rule has it; any format other than WAV and AIFF
    // is named FLAC.
    return (bits == 32 ? std::string ("32-bit float ") : std::to_string (bits) + "-bit ")
           + (format.getFormatName() == "WAV file"    ? "WAV"
              : format.getFormatName() == "AIFF file" ? "AIFF"
                                                      : "FLAC");
}

std::optional<DriveAutomation> loadDriveCurve (const std::string& path, std::string& error)
{
    std::ifstream file (path, std::ios::binary);

    if (!file)
    {
        error = "cannot read the drive curve " + quoted (path) + ": " + std::strerror (errno);
        return std::nullopt;
    }

    std::ostringstream text;
    // Reads the whole file into memory. An empty file gives an empty text, which parse judges.
    text << file.rdbuf();

    // Only bad() counts as a read error here.
    if (file.bad())
    {
        error = "cannot read the drive curve " + quoted (path) + ": " + std::strerror (errno);
        return std::nullopt;
    }

    std::string reason;
    // parse reports why it refuses through reason.
    auto curve = DriveAutomation::parse (text.str(), reason);

    if (!curve.has_value())
        error = "the drive curve " + quoted (path) + " is not usable, " + reason;

    return curve;
}

std::string describeSeconds (double seconds)
{
    char text[32];
    // One decimal place: 12.345 seconds prints as "12.3 s".
    std::snprintf (text, sizeof text, "%.1f s", seconds);
    return text;
}

/** One render, in the stages that run() takes in turn. A stage that refuses returns the
    outcome to end with; one that does not leaves what the next stage needs.
*/
class Render final
{
public:
    // Keeps a reference to the settings, so they must outlive the Render; output is bound to the
    // output path from the start.
    explicit Render (const RenderSettings& settingsToUse)
        : settings (settingsToUse)
        , output (settingsToUse.outputPath)
    {
    }

    /** The output format, the bit depth it can hold and the Drive, before any file is opened. */
    std::optional<Outcome> checkSettings()
    {
        const auto& outputPath = settings.outputPath;
        // outputFormat points into formats, so it is valid as long as this Render.
        outputFormat = formats.forOutputPath (outputPath);

#if !TORVA_RENDER_FLAC
        // Gives a FLAC-specific message in builds without FLAC before the generic refusal below.
        if (outputFormat == nullptr && lowerCaseExtension (outputPath) == ".flac")
            return failure (
                ExitCode::badCommandLine,
                "cannot write " + quoted (outputPath)
                    + ": this build of torva-render has no FLAC library; name the output .wav or .aiff");
#endif

        if (outputFormat == nullptr)
            return failure (
                ExitCode::badCommandLine,
                "cannot tell the output format from " + quoted (outputPath)
                    + (TORVA_RENDER_FLAC ? ": name it .wav, .aiff or .flac" : ": name it .wav or .aiff"));

        // Only an explicit float request is caught here; sameAsInput picks from the depths the
        // format offers.
        if (formats.isFlac (outputFormat) && settings.bits == OutputBits::float32)
            return failure (ExitCode::badCommandLine,
                            "FLAC holds integer samples only: use --bits 16 or --bits 24");

        if (settings.driveCurvePath.has_value())
        {
            std::string error;
            auto curve = loadDriveCurve (*settings.driveCurvePath, error);

            if (!curve.has_value())
                return failure (ExitCode::badDriveCurve, error);

            // Replaces the constant Drive from the member initialiser.
            drive = std::move (*curve);
        }

        return std::nullopt;
    }

    /** The input's header, walked by AudioDataExtent before any reader believes it, and then
        a reader that reads only the audio the file holds.
    */
    std::optional<Outcome> openInput()
    {
        const auto& inputPath = settings.inputPath;
        struct stat inputInfo
        {
        };

        // stat first tells a missing file from a folder; errno then comes from stat.
        if (::stat (inputPath.c_str(), &inputInfo) != 0)
            return failure (ExitCode::badInput,
                            "cannot open the input " + quoted (inputPath) + ": " + std::strerror (errno));

        if (S_ISDIR (inputInfo.st_mode))
            return failure (ExitCode::badInput, "the input " + quoted (inputPath) + " is a folder");

        // stat can succeed on a file that cannot be read, so opening it is tried separately.
        if (std::ifstream probe (inputPath, std::ios::binary); !probe)
            return failure (ExitCode::badInput,
                            "cannot open the input " + quoted (inputPath) + ": " + std::strerror (errno));

        AudioDataExtent extent;

        // If this stream cannot open, extent stays unrecognised and the reader opened below
        // decides.
        if (juce::FileInputStream file (fileFor (inputPath)); file.openedOk())
            extent = AudioDataExtent::inspect (file);

        // Only these two verdicts refuse before any reader exists; unrecognised, as for FLAC, and
        // audioFound go on.
        if (extent.verdict == AudioDataExtent::Verdict::endsInsideHeader)
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath)
                                + ": it ends inside its header, after " + std::to_string (extent.fileLength)
                                + " bytes");

        if (extent.verdict == AudioDataExtent::Verdict::damagedHeader)
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath) + ": its header is damaged, "
                                + extent.problem);

        input = formats.openReader (inputPath);
        const auto& reader = input.reader;

        if (reader == nullptr)
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath)
                                + (TORVA_RENDER_FLAC
                                       ? ": it is not a WAV, AIFF or FLAC file"
                                       : ": it is not a WAV or AIFF file (this build reads no FLAC)"));

        // Stored for the writer, the renderer and bytesPerFrame.
        channels = static_cast<int> (reader->numChannels);

        if (channels < 1 || channels > 2)
            return failure (ExitCode::badInput,
                            "the input " + quoted (inputPath) + " has " + std::to_string (channels)
                                + " channels: torva-render takes mono or stereo files");

        // The negated comparison also refuses a NaN rate, as well as zero and negative rates.
        if (!(reader->sampleRate > 0.0))
            return failure (ExitCode::badInput,
                            "the input " + quoted (inputPath) + " has no valid sample rate");

        // Counting the frames of a stream that does not declare its length can find damage.
        if (const auto problem = Formats::problemFoundBy (*reader); !problem.empty())
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath) + ": its audio data is damaged, "
                                + problem);

        // JUCE's WAV and AIFF readers would give silence for audio the file does not hold:
        // render only the frames it does, and let the reader read nothing else.
        const auto formatName = reader->getFormatName();

        // Other formats keep the length their reader reports.
        if (formatName == "WAV file" || formatName == "AIFF file")
            if (auto refused = limitToAudioPresent (extent))
                return refused;

        // After limitToAudioPresent the length is present, never negative; this catches other
        // readers.
        if (reader->lengthInSamples < 0)
            return failure (ExitCode::badInput, "the input " + quoted (inputPath) + " has no valid length");

        return std::nullopt;
    }

    /** The temporary output file, never the input, and a writer onto it. */
    std::optional<Outcome> openOutput()
    {
        const auto& outputPath = settings.outputPath;

        // Checked before open(), so a same-named input is never touched.
        if (output.wouldReplace (settings.inputPath))
            return failure (ExitCode::cannotCreateOutput,
                            "the output " + quoted (outputPath)
                                + " is the input file: choose another output file");

        const auto& reader = *input.reader;
        bits = outputBitDepth (settings.bits, reader, *outputFormat);
        // Recorded before open() so renderFailure can say whether an earlier file was left
        // unchanged.
        outputExisted = fileFor (outputPath).exists();

        if (!output.open())
            return failure (ExitCode::cannotCreateOutput, output.getError());

        auto stream = output.createStream();
        // No metadata and quality 0; the writer may refuse the rate, channels or depth, giving
        // nullptr.
        writer.reset (outputFormat->createWriterFor (stream.get(),
                                                     reader.sampleRate,
                                                     static_cast<unsigned int> (channels),
                                                     bits,
                                                     {},
                                                     0));

        if (writer == nullptr)
            return failure (ExitCode::cannotCreateOutput,
                            "cannot write " + describeFormat (*outputFormat, bits) + " at "
                                + juce::String (reader.sampleRate).toStdString() + " Hz to "
                                + quoted (outputPath));

        // Released only after createWriterFor succeeded; on failure the unique_ptr still deletes
        // the stream.
        stream.release(); // the writer owns it now
        return std::nullopt;
    }

    /** Streams the input through the plug-in's processor into the output and puts the
        output in place; on success, the summary.
    */
    Outcome renderToOutput (bool showProgress)
    {
        auto& reader = *input.reader;
        auto& inputStream = *input.stream;

        // Integer output goes through the quantiser, which also counts clipped samples for the
        // summary; float output is written as is.
        if (!writer->isFloatingPoint())
            quantiser.emplace (channels, bits);

        // The renderer asks for input in order, so the position only moves forward by each block's
        // count.
        juce::int64 inputPosition = 0;
        bool inputFailed = false;

        OfflineRenderer renderer (channels, reader.sampleRate, settings.blockSize, settings.settings);
        ProgressBar progress (reader.lengthInSamples, reader.sampleRate, showProgress);
        const auto started = std::chrono::steady_clock::now();

        const auto read = [&] (juce::AudioBuffer<float>& buffer, int start, int count)
        {
            // A read can succeed while the bounded stream has hit a fault, so both are checked;
            // inputFailed tells renderFailure which side failed.
            inputFailed = !reader.read (&buffer, start, count, inputPosition, true, true)
                          || inputStream.getFault() != BoundedInputStream::Fault::none;
            inputPosition += count;
            return !inputFailed;
        };

        const auto write = [&] (juce::AudioBuffer<float>& buffer, int start, int count)
        {
            return quantiser.has_value() ? quantiser->write (*writer, buffer, start, count)
                                         : writer->writeFromAudioSampleBuffer (buffer, start, count);
        };

        // A false result, from any failed callback or otherwise, ends the render as a failure.
        const bool rendered = renderer.render (reader.lengthInSamples,
                                               drive,
                                               read,
                                               write,
                                               [&] (juce::int64 done) { progress.update (done); });

        // Deleting the writer completes the file's header.
        writer.reset();

        // The writer is gone first so the committed file has its finished header; || skips
        // commit() once anything has failed, and discard() leaves any earlier output in place.
        if (!rendered || output.hasFailed() || !output.commit())
        {
            progress.clear();
            output.discard();
            return renderFailure (inputFailed);
        }

        progress.finish();
        // Elapsed time runs from before the first block, for the realtime factor.
        return summary (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }

private:
    const RenderSettings& settings;
    Formats formats;
    juce::AudioFormat* outputFormat = nullptr;
    // Reads settings, which is declared and therefore initialised before drive; the constant Drive
    // from the settings stands unless checkSettings loaded a curve.
    DriveAutomation drive =
        DriveAutomation::constant (static_cast<double> (settings.settings.number (torva::settings::drive)));
    Formats::Input input;
    int channels = 0;
    // Gathered during openInput and moved into the summary's outcome.
    std::vector<std::string> warnings;
    int bits = 0;
    bool outputExisted = false;
    SafeOutputFile output;
    std::unique_ptr<juce::AudioFormatWriter> writer; // deleted before output
    // Present only for integer output, from renderToOutput on.
    std::optional<IntegerQuantiser> quantiser;

    /** Bounds a WAV or AIFF reader to the complete frames that the file holds and its header
        declares; a file cut short is refused unless --accept-truncated renders what it holds.
    */
    std::optional<Outcome> limitToAudioPresent (const AudioDataExtent& extent)
    {
        const auto& inputPath = settings.inputPath;
        auto& reader = *input.reader;
        // Also checked for AIFF, whose float files must be 32-bit.
        const auto bitsPerSample = static_cast<int> (reader.bitsPerSample);

        // The readers leave samples of other depths unwritten, or with no bytes, divide by zero.
        if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
            return failure (ExitCode::badInput,
                            "the input " + quoted (inputPath) + " has " + std::to_string (bitsPerSample)
                                + "-bit samples: torva-render reads 8, 16, 24 and 32-bit files");

        // JUCE's readers would read them as integers and hand the bits on as floats, NaN among them.
        if (reader.usesFloatingPointData && bitsPerSample != 32)
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath)
                                + ": its header is damaged, it gives " + std::to_string (bitsPerSample)
                                + "-bit floating-point samples");

        // The reader recognised a file whose header AudioDataExtent could not place the audio in;
        // nothing safe to bound, so it is refused.
        if (extent.verdict != AudioDataExtent::Verdict::audioFound)
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath)
                                + ": its header is damaged, the audio data cannot be found");

        // Positive after the depth check: stereo 24-bit gives 2 * 24 / 8 = 6 bytes, mono 8-bit
        // gives 1.
        const int bytesPerFrame = channels * bitsPerSample / 8;
        const auto declared = extent.declaredFrames (bytesPerFrame);
        const auto present = extent.presentFrames (bytesPerFrame);

        // A header declaring no frames, followed by at least one frame's worth of loose bytes, is
        // refused rather than read as empty.
        if (const auto undeclared = extent.undeclaredBytes (bytesPerFrame); undeclared > 0)
            return failure (ExitCode::badInput,
                            "cannot read the input " + quoted (inputPath)
                                + ": the header declares 0 frames, yet " + std::to_string (undeclared)
                                + " bytes of undeclared data follow it");

        if (present < declared)
        {
            const auto figures = "the header declares " + std::to_string (declared)
                                 + " frames, the file holds " + std::to_string (present);

            // With no complete frame present there is nothing to render, even with
            // --accept-truncated.
            if (present == 0 || !settings.acceptTruncated)
                return failure (ExitCode::badInput,
                                "cannot read the input " + quoted (inputPath) + ": it is cut short, "
                                    + figures + (present > 0 ? "; --accept-truncated renders those" : "")
                                    + " (nothing was written)");

            warnings.push_back ("the input " + quoted (inputPath) + " is cut short, " + figures
                                + ", and only those were rendered");
        }

        // Both the renderer and the progress bar take this length. Example: a header declaring
        // 1000 stereo 24-bit frames with 3000 bytes present gives 500 frames, and reads limited to
        // dataStart through dataStart + 3000.
        reader.lengthInSamples = static_cast<juce::int64> (present);
        input.stream->limitReadsTo (
            static_cast<juce::int64> (extent.dataStart),
            static_cast<juce::int64> (extent.dataStart
                                      + present * static_cast<std::uint64_t> (bytesPerFrame)));
        return std::nullopt;
    }

    /** Why a render that started did not complete; the output is as it was. */
    Outcome renderFailure (bool inputFailed) const
    {
        // Which phrase applies depends on outputExisted, recorded before the output was opened.
        const auto unchanged = outputExisted ? " (" + quoted (settings.outputPath) + " is unchanged)"
                                             : std::string (" (nothing was written)");

        if (inputFailed)
        {
            const auto problem = Formats::problemFoundBy (*input.reader);

            return failure (
                ExitCode::badInput,
                "cannot read the input " + quoted (settings.inputPath)
                    + (input.stream->getFault() == BoundedInputStream::Fault::cameShort
                           ? ": it ended early while it was read (did it change during the render?)"
                           : ": its audio data is damaged" + (problem.empty() ? "" : ", " + problem))
                    + unchanged);
        }

        return failure (
            ExitCode::writeFailed,
            (output.hasFailed() ? output.getError() : "cannot write " + quoted (settings.outputPath))
                + unchanged);
    }

    /** What was written and how fast, with the warnings gathered on the way. */
    Outcome summary (double elapsedSeconds)
    {
        const auto& reader = *input.reader;
        // Uses the length after bounding, so a truncated input reports only what was rendered.
        const double seconds = static_cast<double> (reader.lengthInSamples) / reader.sampleRate;
        const int factor = torva::SignalChain::oversamplingFactorFor (settings.settings, true);

        Outcome outcome;
        outcome.warnings = std::move (warnings);
        outcome.message =
            "wrote " + quoted (settings.outputPath) + ": " + describeSeconds (seconds) + " of "
            + (channels == 1 ? "mono" : "stereo") + " " + describeFormat (*outputFormat, bits)
            + (factor > 1 ? ", " + std::to_string (factor) + "x oversampled"
                                + (torva::SignalChain::oversamplingFiltersOf (settings.settings)
                                           == torva::OversamplingFilters::lowLatency
                                       ? " (low latency)"
                                       : "")
                          : std::string())
            + (elapsedSeconds > 0.0
                   ? ", " + juce::String (seconds / elapsedSeconds, 1).toStdString() + "x realtime"
                   : std::string());

        // Only integer output can clip; the warning points to float output as the way to keep
        // those samples.
        if (quantiser.has_value() && quantiser->getClippedSamples() > 0)
            outcome.warnings.push_back (std::to_string (quantiser->getClippedSamples())
                                        + " samples went beyond full scale and were clipped in the "
                                        + describeFormat (*outputFormat, bits)
                                        + " output; --bits 32f keeps them");

        return outcome;
    }
};
} // namespace

// The stages must run in this order, each relying on the members the previous one filled; the
// first refusal is returned, and the local Render then destroys the writer before the output.
AudioFileRenderer::Outcome AudioFileRenderer::run (const RenderSettings& settings, bool showProgress)
{
    Render render (settings);

    if (auto refused = render.checkSettings())
        return std::move (*refused);

    if (auto refused = render.openInput())
        return std::move (*refused);

    if (auto refused = render.openOutput())
        return std::move (*refused);

    return render.renderToOutput (showProgress);
}
