/*
 * Reads and writes FLAC through libFLAC's stream decoder and encoder, wrapped as a JUCE reader and
 * writer that FlacAudioFormat creates. Each libFLAC object gets its wrapper as client data. Static
 * callbacks route libFLAC's reads, seeks, tells and writes to the JUCE stream, and send decoded
 * frames and stream info back into the wrapper. The reader keeps one decoded frame per channel and
 * converts samples to JUCE's left-justified 32-bit integers. It treats any decoder error as a
 * lasting failure. The writer shifts samples back and passes each block to the encoder.
 */
#include "Render/FlacAudioFormat.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const flacFormatName = "FLAC";

/** Decodes frame by frame into a small reservoir, seeking only when asked for a
    sample that is neither in the reservoir nor next in the stream.
*/
class FlacReader final : public juce::AudioFormatReader
{
public:
    // Steps: make the decoder, check the first bytes, start the decoder on this stream, read the
    // metadata, and count the samples if the stream info gives none. Any early return leaves
    // opened false, so createReaderFor refuses the stream.
    explicit FlacReader (juce::InputStream* in)
        : AudioFormatReader (in, flacFormatName)
    {
        decoder = FLAC__stream_decoder_new();

        if (decoder == nullptr || !startsLikeFlac())
            return;

        const auto status = FLAC__stream_decoder_init_stream (decoder,
                                                              readCallback,
                                                              seekCallback,
                                                              tellCallback,
                                                              lengthCallback,
                                                              eofCallback,
                                                              writeCallback,
                                                              metadataCallback,
                                                              errorCallback,
                                                              this);

        // gotStreamInfo is set only by metadataCallback, so a stream whose metadata holds no
        // STREAMINFO block is not opened.
        if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || !FLAC__stream_decoder_process_until_end_of_metadata (decoder) || !gotStreamInfo)
            return;

        // Streamed encoders may leave the length out: count it once, then start over.
        const bool counted = lengthInSamples > 0 || countSamples();

        // Frames that contradict the stream info leave it open, every read failing, to say so.
        opened = (counted && !decodeFailed) || !problem.empty();
    }

    ~FlacReader() override
    {
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish (decoder);
            FLAC__stream_decoder_delete (decoder);
        }
    }

    bool isOpen() const noexcept { return opened; }

    /** What is wrong with the stream, once a read or the count of its length has found it. */
    const std::string& getProblem() const noexcept { return problem; }

    // Serves samples from the reservoir while it covers them, decoding the next frame or seeking
    // when it does not. Samples past the length are zeros and still count as success. For example,
    // with 4096 samples held from 4096 and 3000 asked for at 6000, 2192 are copied from offset
    // 1904; the next sample, 8192, is the next frame.
    bool readSamples (int* const* destSamples,
                      int numDestChannels,
                      int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile,
                      int numSamples) override
    {
        while (numSamples > 0)
        {
            if (startSampleInFile >= lengthInSamples)
            {
                clearSamples (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples);
                return true;
            }

            const auto reservoirEnd = reservoirStart + reservoirSize;

            if (startSampleInFile >= reservoirStart && startSampleInFile < reservoirEnd)
            {
                const auto offset = static_cast<int> (startSampleInFile - reservoirStart);
                const auto count = std::min (numSamples, reservoirSize - offset);

                for (int channel = 0; channel < numDestChannels; ++channel)
                    if (auto* dest = destSamples[channel])
                    {
                        // Destination channels beyond those decoded are filled with zeros rather
                        // than read from a missing vector.
                        if (channel < static_cast<int> (reservoir.size()))
                            std::memcpy (dest + startOffsetInDestBuffer,
                                         reservoir[static_cast<size_t> (channel)].data() + offset,
                                         sizeof (int) * static_cast<size_t> (count));
                        else
                            std::fill_n (dest + startOffsetInDestBuffer, count, 0);
                    }

                startOffsetInDestBuffer += count;
                startSampleInFile += count;
                numSamples -= count;
                continue;
            }

            // The next frame in the stream, or a seek when asked for samples elsewhere.
            const bool next = startSampleInFile == reservoirEnd;
            reservoirStart = next ? reservoirEnd : startSampleInFile;
            // Zeroed before decoding so that reservoirSize > 0 afterwards shows that writeCallback
            // actually delivered a frame. A call that succeeds without one therefore counts as a
            // failure.
            reservoirSize = 0;

            const bool decoded =
                !decodeFailed
                && (next ? FLAC__stream_decoder_process_single (decoder)
                         : FLAC__stream_decoder_seek_absolute (decoder,
                                                               static_cast<FLAC__uint64> (startSampleInFile)))
                && reservoirSize > 0;

            // decodeFailed is tested again after decoding because errorCallback may set it during
            // a decode that libFLAC still reports as successful. Once set, it makes every later
            // read fail without decoding.
            if (!decoded || decodeFailed)
            {
                // A damaged or short stream: say so rather than hand out silence as audio.
                decodeFailed = true;
                clearSamples (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples);
                return false;
            }
        }

        return true;
    }

private:
    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<std::vector<int>> reservoir; // one vector a channel
    juce::int64 reservoirStart = 0;
    int reservoirSize = 0;
    bool gotStreamInfo = false, counting = false, decodeFailed = false, opened = false;
    std::string problem; // as a phrase, when the frames themselves contradict the stream
    juce::int64 countedSamples = 0;

    // Null destination channels are skipped, matching the copy loop above.
    static void clearSamples (int* const* dest, int numChannels, int offset, int numSamples)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            if (dest[channel] != nullptr)
                std::fill_n (dest[channel] + offset, numSamples, 0);
    }

    // Accepts the FLAC stream marker or an ID3 tag in front of it, then rewinds so libFLAC reads
    // from the first byte.
    bool startsLikeFlac()
    {
        char magic[4] = {};
        const bool ok = input->read (magic, 4) == 4
                        && (std::memcmp (magic, "fLaC", 4) == 0 || std::memcmp (magic, "ID3", 3) == 0);
        input->setPosition (0);
        return ok;
    }

    // While counting is set, writeCallback only adds up block sizes. Afterwards the decoder is
    // reset, the stream rewound and the metadata read again, so normal reads start from the first
    // frame. A failed count returns false, and the constructor then leaves the reader closed
    // unless a problem was recorded.
    bool countSamples()
    {
        counting = true;
        const bool ok = FLAC__stream_decoder_process_until_end_of_stream (decoder) && !decodeFailed;
        counting = false;

        const bool restarted = ok && FLAC__stream_decoder_reset (decoder) && input->setPosition (0)
                               && FLAC__stream_decoder_process_until_end_of_metadata (decoder);

        // Reading the stream info again has put back its zero.
        lengthInSamples = countedSamples;
        return restarted;
    }

    static FlacReader& self (void* clientData) { return *static_cast<FlacReader*> (clientData); }

    // Each read is capped at 1 << 20 bytes so the count fits the int that juce::InputStream::read
    // takes. A read returning nothing means end of stream only if the stream says it is exhausted;
    // otherwise the decode is aborted.
    static FLAC__StreamDecoderReadStatus
    readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* clientData)
    {
        auto& reader = self (clientData);
        const auto wanted = static_cast<int> (std::min<size_t> (*bytes, 1 << 20));
        const auto got = reader.input->read (buffer, wanted);

        if (got <= 0)
        {
            *bytes = 0;
            return reader.input->isExhausted() ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                                               : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        *bytes = static_cast<size_t> (got);
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus
    seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 position, void* clientData)
    {
        return self (clientData).input->setPosition (static_cast<juce::int64> (position))
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus
    tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* position, void* clientData)
    {
        *position = static_cast<FLAC__uint64> (self (clientData).input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    // A negative total means the stream cannot tell its length, which is reported to libFLAC as
    // unsupported.
    static FLAC__StreamDecoderLengthStatus
    lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* clientData)
    {
        const auto total = self (clientData).input->getTotalLength();

        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = static_cast<FLAC__uint64> (total);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* clientData)
    {
        return self (clientData).input->isExhausted();
    }

    // Rejects frames whose channel count or sample size differ from the stream info, because the
    // reservoir and the shift below are sized from the stream info.
    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*,
                                                         const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[],
                                                         void* clientData)
    {
        auto& reader = self (clientData);
        const auto blockSize = static_cast<int> (frame->header.blocksize);

        // libFLAC decodes each frame as its own header says; the samples are placed by the
        // stream info's, and a channel the frame lacks would be read from nothing.
        if (frame->header.channels != reader.numChannels
            || frame->header.bits_per_sample != reader.bitsPerSample)
        {
            reader.problem = "a FLAC frame's channels or sample size differ from the stream's";
            reader.decodeFailed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Only the length is wanted while counting, so nothing is copied.
        if (reader.counting)
        {
            reader.countedSamples += blockSize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // After a seek the frame starts at the sample asked for, and its header says so.
        reader.reservoirStart = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                    ? static_cast<juce::int64> (frame->header.number.sample_number)
                                    : reader.reservoirStart + reader.reservoirSize;

        const auto channels = static_cast<int> (reader.numChannels);
        reader.reservoir.resize (reader.numChannels);

        // JUCE's integer samples are left-justified in 32 bits.
        const auto shift = 32 - static_cast<int> (reader.bitsPerSample);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto& samples = reader.reservoir[static_cast<size_t> (channel)];
            samples.resize (static_cast<size_t> (blockSize));
            auto* dest = samples.data();

            for (int i = 0; i < blockSize; ++i)
                dest[i] = static_cast<int> (static_cast<juce::uint32> (buffer[channel][i]) << shift);
        }

        reader.reservoirSize = blockSize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void
    metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
    {
        // Only STREAMINFO sets the format; other metadata blocks such as tags are ignored.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        auto& reader = self (clientData);
        const auto& info = metadata->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.numChannels = info.channels;
        reader.bitsPerSample = info.bits_per_sample;
        reader.lengthInSamples = static_cast<juce::int64> (info.total_samples);
        reader.usesFloatingPointData = false;
        reader.gotStreamInfo = true;
    }

    // Any error status, including a lost sync or a CRC mismatch, marks the decode as failed, so a
    // damaged frame fails reads instead of being passed on.
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* clientData)
    {
        self (clientData).decodeFailed = true;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacReader)
};

/** Encodes at libFLAC's default compression level (libFLAC adds the MD5 signature of the audio).
    Any failure of the stream shows in the stream's own state: the encoder only
    writes, seeks and tells through it.
*/
class FlacWriter final : public juce::AudioFormatWriter
{
public:
    // libFLAC takes these settings only before init_stream, so they are set first. createWriterFor
    // has already checked that the rate is a whole number, so the cast loses nothing.
    FlacWriter (juce::OutputStream* out, double rate, unsigned int channels, unsigned int bits)
        : AudioFormatWriter (out, flacFormatName, rate, channels, bits)
    {
        encoder = FLAC__stream_encoder_new();

        if (encoder == nullptr)
            return;

        FLAC__stream_encoder_set_channels (encoder, channels);
        FLAC__stream_encoder_set_bits_per_sample (encoder, bits);
        FLAC__stream_encoder_set_sample_rate (encoder, static_cast<unsigned int> (rate));
        FLAC__stream_encoder_set_compression_level (encoder, 5);

        // No metadata callback is given; the seek and tell callbacks let the encoder return to the
        // start when it finishes.
        opened = FLAC__stream_encoder_init_stream (encoder,
                                                   writeCallback,
                                                   seekCallback,
                                                   tellCallback,
                                                   nullptr,
                                                   this)
                 == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }

    ~FlacWriter() override
    {
        if (encoder == nullptr)
            return;

        // Completes the last frame and rewrites the stream info with the length and MD5.
        if (opened)
            FLAC__stream_encoder_finish (encoder);

        FLAC__stream_encoder_delete (encoder);
    }

    bool isOpen() const noexcept { return opened; }

    /** Leaves the stream to the caller, for when this writer is not handed out. */
    void releaseStream() noexcept { output = nullptr; }

    // JUCE hands over left-justified samples, which are shifted right to the encoder's
    // right-justified width. For 24-bit output the shift is 8, so 0x7FFFFF00 becomes 0x7FFFFF. A
    // null channel is encoded as silence. The scratch vectors keep their capacity between blocks.
    bool write (const int** samplesToWrite, int numSamples) override
    {
        if (!opened)
            return false;

        const auto shift = 32 - static_cast<int> (bitsPerSample);
        const auto channels = static_cast<size_t> (numChannels);
        scratch.resize (channels);
        channelPointers.resize (channels);

        for (size_t channel = 0; channel < channels; ++channel)
        {
            scratch[channel].resize (static_cast<size_t> (numSamples));
            auto* dest = scratch[channel].data();
            channelPointers[channel] = dest;

            if (const int* source = samplesToWrite[channel])
                for (int i = 0; i < numSamples; ++i)
                    dest[i] = source[i] >> shift;
            else
                std::fill_n (dest, numSamples, 0);
        }

        return FLAC__stream_encoder_process (encoder,
                                             channelPointers.data(),
                                             static_cast<unsigned int> (numSamples));
    }

private:
    FLAC__StreamEncoder* encoder = nullptr;
    std::vector<std::vector<FLAC__int32>> scratch; // one vector a channel
    std::vector<const FLAC__int32*> channelPointers;
    bool opened = false;

    static FlacWriter& self (void* clientData) { return *static_cast<FlacWriter*> (clientData); }

    static FLAC__StreamEncoderWriteStatus writeCallback (const FLAC__StreamEncoder*,
                                                         const FLAC__byte buffer[],
                                                         size_t bytes,
                                                         uint32_t,
                                                         uint32_t,
                                                         void* clientData)
    {
        // A failed write is reported as fatal, which stops the encoder; the stream's own state
        // then shows the failure.
        return self (clientData).output->write (buffer, bytes)
                   ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                   : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    static FLAC__StreamEncoderSeekStatus
    seekCallback (const FLAC__StreamEncoder*, FLAC__uint64 position, void* clientData)
    {
        return self (clientData).output->setPosition (static_cast<juce::int64> (position))
                   ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                   : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus
    tellCallback (const FLAC__StreamEncoder*, FLAC__uint64* position, void* clientData)
    {
        const auto where = self (clientData).output->getPosition();

        // A negative position means the stream cannot tell where it is, which is reported to the
        // encoder as a tell error.
        if (where < 0)
            return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;

        *position = static_cast<FLAC__uint64> (where);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacWriter)
};
} // namespace

FlacAudioFormat::FlacAudioFormat()
    : AudioFormat (flacFormatName, ".flac")
{
}

FlacAudioFormat::~FlacAudioFormat() = default;

juce::Array<int> FlacAudioFormat::getPossibleSampleRates()
{
    return { 8000,  11025, 12000, 16000,  22050,  32000,  44100,
             48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> FlacAudioFormat::getPossibleBitDepths()
{
    // Only integer depths of 16 and 24 bits are offered, so callers must choose one of these for
    // FLAC output.
    return { 16, 24 };
}

bool FlacAudioFormat::canDoStereo()
{
    return true;
}

bool FlacAudioFormat::canDoMono()
{
    return true;
}

bool FlacAudioFormat::isCompressed()
{
    return true;
}

// AudioFormatReader deletes input when it is destroyed. When the reader fails to open and the
// caller keeps the stream, input is cleared first so the stream survives.
juce::AudioFormatReader* FlacAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                           bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<FlacReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

// Gives an empty string for readers of other formats, and for a FLAC reader that has found nothing
// wrong.
std::string FlacAudioFormat::problemFoundBy (const juce::AudioFormatReader& reader)
{
    const auto* flacReader = dynamic_cast<const FlacReader*> (&reader);
    return flacReader != nullptr ? flacReader->getProblem() : std::string();
}

juce::AudioFormatWriter* FlacAudioFormat::createWriterFor (juce::OutputStream* out,
                                                           double sampleRate,
                                                           unsigned int numberOfChannels,
                                                           int bitsPerSample,
                                                           const juce::StringPairArray&,
                                                           int)
{
    // Refuses what the writer cannot encode: no stream, a depth other than 16 or 24, no channels
    // or more than 8, and rates out of range or not whole, so 44100.5 is refused.
    if (out == nullptr || !getPossibleBitDepths().contains (bitsPerSample) || numberOfChannels == 0
        || numberOfChannels > 8 || sampleRate < 1.0 || sampleRate > 655350.0
        || sampleRate != static_cast<double> (static_cast<unsigned int> (sampleRate)))
        return nullptr;

    auto writer = std::make_unique<FlacWriter> (out,
                                                sampleRate,
                                                numberOfChannels,
                                                static_cast<unsigned int> (bitsPerSample));

    if (writer->isOpen())
        return writer.release();

    // As JUCE's own formats do, the caller keeps the stream when no writer is made.
    writer->releaseStream();
    return nullptr;
}
