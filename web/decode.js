// Audio files as torva-render reads them. WAV (and RF64), AIFF (and AIFF-C) and FLAC are read
// here, not by the browser: its decoder scales 16-bit samples by 1/32767 where torva-render
// (as JUCE's readers) scales by 1/32768, and it resamples to whatever rate it is asked for.
// Integer samples become floats as torva-render's readers make them (left-justified in 32 bits,
// times 2^-31), float samples keep their bits, and a file torva-render refuses (cut short,
// a damaged header, more than two channels) is refused with its reason. Other formats (MP3,
// Ogg, AAC, ...) go to the browser's decoder at the rate asked for.
//
// Every size a file gives is checked against the file before it is believed: a hostile file
// gets an error, never a hang or an allocation larger than its own audio.

/** What decodeAudioFile throws for a file it refuses; the message says why. */
export class AudioFileError extends Error {
    constructor(message) {
        super(message);
        this.name = "AudioFileError";
    }
}

/** The scale of JUCE's readers: an integer sample left-justified in 32 bits, times this. */
const fixedToFloat = 2 ** -31;

/** RF64 sizes at or above this are no file's; they would overflow a reader's sums. */
const sizeBeyondAnyFile = 2n ** 62n;

/** The longest file decoded unless asked otherwise, in seconds: the whole file is in memory. */
const anHour = 3600;

/** How long decoding runs before it lets the page have the thread again, in milliseconds. */
const decodingSlice = 30;

const endsInsideHeader = (bytes) => new AudioFileError(`the file ends inside its header, after ${bytes.length} bytes`);
const damagedHeader = (problem) => new AudioFileError(`the file's header is damaged: ${problem}`);
const damagedAudio = (problem) => new AudioFileError(`the file's audio data is damaged: ${problem}`);
const cutShort = (declared, present) => new AudioFileError(`the file is cut short: its header declares ${declared} frames, the file holds ${present}`);

/** The file's bytes with the readers every format needs. */
class Bytes {
    constructor(buffer) {
        this.u8 = buffer instanceof Uint8Array ? buffer : ArrayBuffer.isView(buffer) ? new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength) : new Uint8Array(buffer);
        this.view = new DataView(this.u8.buffer, this.u8.byteOffset, this.u8.byteLength);
        this.length = this.u8.length;
    }

    /** Four characters at offset, or "" past the end. */
    tag(offset) {
        return offset + 4 <= this.length ? String.fromCharCode(this.u8[offset], this.u8[offset + 1], this.u8[offset + 2], this.u8[offset + 3]) : "";
    }

    /** Whether the 8 bytes of a chunk's header at position are in the file. */
    holdsChunkHeader(position) {
        return position <= this.length && this.length - position >= 8;
    }

    /** Whether the bytes at position begin a chunk that fits in the file: a name and a size.
        A chunk's final pad byte is often missing at the end of a file.
    */
    beginsChunk(position, littleEndian) {
        if (!this.holdsChunkHeader(position))
            return false;

        for (let i = 0; i < 4; ++i)
            if (this.u8[position + i] < 0x20 || this.u8[position + i] > 0x7e)
                return false;

        return this.view.getUint32(position + 4, littleEndian) <= this.length - position - 8 + 1;
    }
}

/**
 * Decodes an audio file (an ArrayBuffer, a typed array or a Blob) into
 * { sampleRate, channels: [Float32Array] } with one channel or two.
 *
 * WAV, RF64, AIFF, AIFF-C and FLAC give exactly the samples that torva-render reads from the
 * same file, at the file's own rate. Other formats, and WAV files in an encoding torva-render
 * does not read (u-law, ADPCM, 64-bit float), are decoded by the browser at
 * options.sampleRate, by default the audio device's rate (a new AudioContext's).
 *
 * A file with more than two channels, one longer than options.longestSeconds (an hour by
 * default; the whole file is decoded into memory), and one that is damaged or cut short are
 * refused with an AudioFileError saying why.
 */
export async function decodeAudioFile(file, { sampleRate, longestSeconds = anHour } = {}) {
    const buffer = typeof Blob !== "undefined" && file instanceof Blob ? await file.arrayBuffer() : file;

    if (!(buffer instanceof ArrayBuffer || ArrayBuffer.isView(buffer)))
        throw new TypeError("decodeAudioFile takes the file's bytes: an ArrayBuffer, a typed array or a Blob");

    const bytes = new Bytes(buffer);
    const limits = { longestSeconds };
    const start = bytes.tag(0), type = bytes.tag(8);

    if (start === "RIFF" || start === "RF64" || start === "FORM") {
        if (bytes.length < 12)
            throw endsInsideHeader(bytes);

        if ((start !== "FORM" && type === "WAVE") || (start === "FORM" && (type === "AIFF" || type === "AIFC"))) {
            const layout = start === "FORM" ? aiffLayout(bytes) : waveLayout(bytes, start === "RF64");

            if (layout !== null)
                return readFrames(bytes, layout, limits);
        }
    }

    const flacStart = flacStreamStart(bytes);

    if (flacStart !== null)
        return readFlac(bytes, flacStart, limits);

    return decodeInBrowser(bytes, sampleRate, limits);
}

function checkChannels(count) {
    if (count < 1 || count > 2)
        throw new AudioFileError(`the file has ${count} channels: Torva takes mono or stereo files`);
}

function checkDuration(frames, sampleRate, { longestSeconds }) {
    const seconds = frames / sampleRate;

    if (seconds > longestSeconds) {
        const limit = longestSeconds === anHour ? "an hour" : `${longestSeconds} seconds`;
        throw new AudioFileError(`the file is longer than ${limit} (${Math.round(seconds / 60)} minutes)`);
    }
}

function checkSampleBits(bits) {
    if (bits !== 8 && bits !== 16 && bits !== 24 && bits !== 32)
        throw new AudioFileError(`the file has ${bits}-bit samples: Torva reads 8, 16, 24 and 32-bit files`);
}

// ---- WAV and RF64 ----------------------------------------------------------------------

const guid = (data1, data2, data3, rest) => {
    const bytes = new Uint8Array(16);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data1, true);
    view.setUint16(4, data2, true);
    view.setUint16(6, data3, true);
    bytes.set(rest, 8);
    return bytes;
};
const pcmSubFormat = guid(1, 0, 0x10, [0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71]);
const floatSubFormat = guid(3, 0, 0x10, [0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71]);
const ambisonicSubFormat = guid(1, 0x0721, 0x11d3, [0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00]);

/** The chunk names that JUCE's WAV reader knows; it stops at an empty chunk of any other. */
const chunksJuceKnows = new Set(["fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn"]);

/**
 * Where a WAV or RF64 file's frames are and what they are: the format of its "fmt " chunk, as
 * JUCE's reader takes it, and its "data" chunk, found as torva-render finds it before any
 * reader believes the header. null for an encoding that torva-render does not read, which the
 * browser may.
 */
function waveLayout(bytes, rf64) {
    const { view } = bytes;
    let position = 12;
    let end = 8 + view.getUint32(4, true);
    let dataSize64 = 0;

    if (rf64) {
        // RF64 keeps the real sizes in a ds64 chunk that must come first.
        if (!bytes.holdsChunkHeader(position) || bytes.length < position + 24)
            throw endsInsideHeader(bytes);

        if (bytes.tag(position) !== "ds64")
            throw damagedHeader("the RF64 file does not begin with a ds64 chunk");

        const size = view.getUint32(position + 4, true);

        if (size < 28)
            throw damagedHeader("the ds64 chunk is too short");

        const riffSize64 = view.getBigUint64(position + 8, true), data64 = view.getBigUint64(position + 16, true);

        if (riffSize64 >= sizeBeyondAnyFile || data64 >= sizeBeyondAnyFile)
            throw damagedHeader("the ds64 chunk declares a size larger than any file");

        end = 8 + Number(riffSize64);
        dataSize64 = Number(data64);
        position += 8 + size + (size & 1);
    }

    const chunksStart = position;

    // The audio data: the first "data" chunk, its size as declared, and what follows it.
    let data = null, cut = false;

    while (position < end) {
        if (!bytes.holdsChunkHeader(position)) {
            cut = true;
            break;
        }

        const size = view.getUint32(position + 4, true);

        if (bytes.tag(position) === "data") {
            const declared = rf64 ? dataSize64 : size;
            data = { start: position + 8, declaredBytes: declared, undeclaredBytes: bytes.beginsChunk(position + 8, true) ? 0 : bytes.length - position - 8 };
            break;
        }

        position += 8 + size + (size & 1);
    }

    if (data === null)
        throw cut || position > bytes.length ? endsInsideHeader(bytes) : damagedHeader("there is no data chunk");

    // The format, where JUCE's reader finds it: it reads every chunk up to the end the RIFF
    // chunk declares, and the last "fmt " and "data" chunks count.
    let format = null, juceDataStart = -1;

    for (position = chunksStart; position < end && bytes.holdsChunkHeader(position); ) {
        const name = bytes.tag(position);
        const size = view.getUint32(position + 4, true);
        let next = position + 8 + size + (size & 1);

        if (name === "fmt ") {
            if (size < 16 || position + 24 > bytes.length)
                throw damagedHeader("the format chunk is too short");

            format = readWaveFormat(bytes, position + 8, size);
        } else if (name === "data") {
            juceDataStart = position + 8;

            if (rf64 && dataSize64 > 0)
                next = position + 8 + dataSize64 + (dataSize64 & 1);
        } else if (size === 0 && !chunksJuceKnows.has(name)) {
            break;
        }

        position = next;
    }

    if (format === null)
        throw damagedHeader("there is no format chunk");

    if (format.foreign)
        return null;

    // torva-render reads only where both find the audio.
    if (juceDataStart !== data.start)
        throw damagedHeader(juceDataStart < 0 ? "an empty chunk stands before the data chunk" : "it has more than one data chunk");

    return {
        ...format,
        littleEndian: true,
        unsignedBytes: true,
        dataStart: data.start,
        declaredFrames: (bytesPerFrame) => Math.floor(data.declaredBytes / bytesPerFrame),
        audioChunkBytes: data.declaredBytes,
        undeclaredBytes: data.undeclaredBytes,
    };
}

/** A "fmt " chunk's channels, rate, sample size and kind; foreign for an encoding torva-render
    does not read (compressed, u-law, 64-bit float, ...).
*/
function readWaveFormat(bytes, at, size) {
    const { view } = bytes;
    const tagValue = view.getUint16(at, true);
    const format = {
        channels: view.getUint16(at + 2, true),
        sampleRate: view.getInt32(at + 4, true),
        bits: view.getUint16(at + 14, true),
        float: tagValue === 3,
        foreign: false,
    };

    // JUCE's reader would put a size guessed from the byte rate in its place: torva-render refuses it.
    if (format.bits > 64)
        throw damagedHeader(`the format chunk declares ${format.bits}-bit samples`);

    if (tagValue === 0xfffe) {
        if (size < 40 || at + 40 > bytes.length)
            throw damagedHeader("the extensible format chunk is too short");

        const subFormat = bytes.u8.subarray(at + 24, at + 40);
        const is = (expected) => expected.every((byte, i) => subFormat[i] === byte);
        format.float = is(floatSubFormat);
        format.foreign = !format.float && !is(pcmSubFormat) && !is(ambisonicSubFormat);
    } else if (tagValue !== 1 && tagValue !== 3) {
        format.foreign = true;
    }

    // 64-bit floats are for the browser; JUCE's reader takes samples of up to 32 bits.
    if (format.float && format.bits === 64)
        format.foreign = true;

    return format;
}

// ---- AIFF and AIFF-C -------------------------------------------------------------------

/**
 * Where an AIFF or AIFF-C file's frames are and what they are: its COMM chunk as JUCE's reader
 * takes it, and its SSND chunk, found as torva-render finds it.
 */
function aiffLayout(bytes) {
    const { view } = bytes;
    const end = 8 + view.getUint32(4, false);
    let position = 12;
    let comm = null, sound = null, cut = false;

    // As torva-render walks it: COMM and SSND, every size checked.
    while (position < end) {
        if (!bytes.holdsChunkHeader(position)) {
            cut = true;
            break;
        }

        const name = bytes.tag(position);
        const size = view.getUint32(position + 4, false);
        const body = position + 8;

        if (name === "COMM" || name === "SSND") {
            const fieldBytes = name === "COMM" ? 18 : 8;

            if (size < fieldBytes)
                throw damagedHeader(`the ${name} chunk is too short`);

            if (body + fieldBytes > bytes.length) {
                cut = true;
                break;
            }

            if (name === "COMM") {
                comm = { at: body, size };
            } else {
                const offset = view.getUint32(body, false);

                if (offset > size - 8)
                    throw damagedHeader("the SSND chunk puts the audio beyond its own end");

                sound = { start: body + 8 + offset, bytes: size - 8 - offset };
            }
        }

        if (comm !== null && sound !== null)
            break;

        // AIFF aligns chunks to even positions in the file.
        const next = body + size;
        position = next + (next & 1);
    }

    if (comm === null)
        throw cut || position > bytes.length ? endsInsideHeader(bytes) : damagedHeader("there is no COMM chunk");

    // Where JUCE's reader finds them, which torva-render reads from: it takes the FORM chunk's
    // size as a signed number, the last COMM and SSND chunks, stops at an FVER chunk of another
    // version, and once it has all three, at the first chunk it does not know.
    let juceComm = -1, juceSound = -1, version = false;

    for (position = 12; position < 8 + view.getInt32(4, false) && bytes.holdsChunkHeader(position); ) {
        const name = bytes.tag(position), body = position + 8, next = body + view.getUint32(position + 4, false);

        if (name === "FVER") {
            version = true;

            if (body + 4 > bytes.length || (view.getUint32(body, false) !== 0 && view.getUint32(body, false) !== 0xa2805140))
                break;
        } else if (name === "COMM") {
            juceComm = body;
        } else if (name === "SSND") {
            juceSound = body + 8 + view.getInt32(body, false);
        } else if (version && juceComm >= 0 && juceSound >= 0 && !["MARK", "COMT", "INST", "basc", "cate"].includes(name)) {
            break;
        }

        position = next + (next & 1);
    }

    if (juceComm !== comm.at || (sound !== null && juceSound !== sound.start))
        throw damagedHeader("its chunks contradict one another");

    // A COMM chunk without sound data declares frames the file does not hold, unless none.
    const dataStart = sound?.start ?? bytes.length;
    const format = readAiffFormat(bytes, comm);
    const declared = view.getUint32(comm.at + 2, false);

    return {
        ...format,
        unsignedBytes: false,
        dataStart,
        declaredFrames: () => declared,
        audioChunkBytes: sound?.bytes ?? 0,
        undeclaredBytes: bytes.beginsChunk(dataStart, false) ? 0 : bytes.length - Math.min(dataStart, bytes.length),
    };
}

/** A COMM chunk's channels, rate (as JUCE reads the 80-bit number: a whole number from 2 up),
    sample size and kind.
*/
function readAiffFormat(bytes, { at, size }) {
    const { view, u8 } = bytes;
    const channels = view.getUint16(at, false);
    const bits = view.getUint16(at + 6, false);
    const exponent = u8[at + 8], high = u8[at + 9];
    const sampleRate = exponent !== 0x40 || high > 0x1c ? 0 : view.getUint32(at + 10, false) >>> (0x401e - view.getUint16(at + 8, false));
    let littleEndian = false, float = false;

    if (size > 18) {
        const compression = bytes.tag(at + 18);

        if (compression === "sowt")
            littleEndian = true;
        else if (compression === "fl32" || compression === "FL32")
            float = true;
        else if (compression !== "NONE" && compression !== "twos")
            throw new AudioFileError(`the file is AIFF-C compressed as "${compression}", which Torva does not read`);
    }

    return { channels, sampleRate, bits, float, littleEndian };
}

// ---- The frames of WAV and AIFF --------------------------------------------------------

/** The frames of a WAV or AIFF file, checked as torva-render checks them, as floats. */
function readFrames(bytes, layout, limits) {
    const { channels: channelCount, sampleRate, bits, float } = layout;
    checkChannels(channelCount);

    if (!(sampleRate > 0))
        throw new AudioFileError("the file has no valid sample rate");

    checkSampleBits(bits);

    if (float && bits !== 32)
        throw damagedHeader(`it gives ${bits}-bit floating-point samples`);

    const bytesPerSample = bits / 8;
    const bytesPerFrame = channelCount * bytesPerSample;
    const declared = layout.declaredFrames(bytesPerFrame);
    const inFile = Math.max(bytes.length - layout.dataStart, 0);
    const present = Math.min(Math.floor(Math.min(layout.audioChunkBytes, inFile) / bytesPerFrame), declared);

    if (declared === 0 && layout.undeclaredBytes >= bytesPerFrame)
        throw new AudioFileError(`the file's header declares 0 frames, yet ${layout.undeclaredBytes} bytes of undeclared data follow it`);

    if (present < declared)
        throw cutShort(declared, present);

    checkDuration(present, sampleRate, limits);

    const channels = Array.from({ length: channelCount }, () => new Float32Array(present));
    const { view } = bytes;
    const little = layout.littleEndian;

    for (let channel = 0; channel < channelCount; ++channel) {
        const out = channels[channel];
        let at = layout.dataStart + channel * bytesPerSample;

        if (float) {
            // The bits as they are, NaN's payload too.
            const outBits = new Uint32Array(out.buffer);

            for (let i = 0; i < present; ++i, at += bytesPerFrame)
                outBits[i] = view.getUint32(at, little);
        } else if (bits === 8) {
            const offset = layout.unsignedBytes ? 128 : 0;

            for (let i = 0; i < present; ++i, at += bytesPerFrame)
                out[i] = (((layout.unsignedBytes ? view.getUint8(at) : view.getInt8(at)) - offset) << 24) * fixedToFloat;
        } else if (bits === 16) {
            for (let i = 0; i < present; ++i, at += bytesPerFrame)
                out[i] = (view.getInt16(at, little) << 16) * fixedToFloat;
        } else if (bits === 24) {
            const [low, high] = little ? [0, 2] : [2, 0];

            for (let i = 0; i < present; ++i, at += bytesPerFrame)
                out[i] = ((bytes.u8[at + high] << 24) | (bytes.u8[at + 1] << 16) | (bytes.u8[at + low] << 8)) * fixedToFloat;
        } else {
            // Rounded to a float, as a 32-bit integer becomes one.
            for (let i = 0; i < present; ++i, at += bytesPerFrame)
                out[i] = view.getInt32(at, little) * fixedToFloat;
        }
    }

    return { sampleRate, channels };
}

// ---- FLAC ------------------------------------------------------------------------------

/** Where "fLaC" starts: at the start, or after an ID3v2 tag as libFLAC skips it; or null. */
function flacStreamStart(bytes) {
    let at = 0;

    if (bytes.tag(0).startsWith("ID3") && bytes.length >= 10) {
        const u8 = bytes.u8;
        at = 10 + ((u8[6] & 0x7f) << 21) + ((u8[7] & 0x7f) << 14) + ((u8[8] & 0x7f) << 7) + (u8[9] & 0x7f);
    }

    return bytes.tag(at) === "fLaC" ? at : null;
}

const crc8Table = new Uint8Array(256);
const crc16Table = new Uint16Array(256);

for (let i = 0; i < 256; ++i) {
    let c8 = i, c16 = i << 8;

    for (let bit = 0; bit < 8; ++bit) {
        c8 = c8 & 0x80 ? ((c8 << 1) ^ 0x07) & 0xff : (c8 << 1) & 0xff;
        c16 = c16 & 0x8000 ? ((c16 << 1) ^ 0x8005) & 0xffff : (c16 << 1) & 0xffff;
    }

    crc8Table[i] = c8;
    crc16Table[i] = c16;
}

/** Reads a FLAC stream most significant bit first; reading past the end is an error. */
class BitReader {
    constructor(u8, byte) {
        this.u8 = u8;
        this.byte = byte;
        this.bit = 0;
    }

    /** An unsigned number of n bits, n from 0 to 32. */
    read(n) {
        let value = 0;

        while (n > 0) {
            if (this.byte >= this.u8.length)
                throw new AudioFileError("the file is cut short inside a FLAC frame");

            const available = 8 - this.bit;
            const take = available < n ? available : n;
            value = value * (1 << take) + ((this.u8[this.byte] >>> (available - take)) & ((1 << take) - 1));
            n -= take;
            this.bit += take;

            if (this.bit === 8) {
                this.bit = 0;
                ++this.byte;
            }
        }

        return value;
    }

    /** A two's complement number of n bits, n from 1 to 33. */
    signed(n) {
        if (n > 32) {
            const high = this.read(1);
            return high * -(2 ** 32) + this.read(32);
        }

        return n === 32 ? this.read(32) | 0 : (this.read(n) << (32 - n)) >> (32 - n);
    }

    /** The count of zero bits before the next one bit. */
    unary() {
        let count = 0;

        for (;;) {
            if (this.byte >= this.u8.length)
                throw new AudioFileError("the file is cut short inside a FLAC frame");

            const rest = (this.u8[this.byte] << this.bit) & 0xff;

            if (rest === 0) {
                count += 8 - this.bit;
                this.bit = 0;
                ++this.byte;
                continue;
            }

            const zeros = Math.clz32(rest) - 24;
            count += zeros;
            this.bit += zeros + 1;

            if (this.bit === 8) {
                this.bit = 0;
                ++this.byte;
            }

            return count;
        }
    }

    alignToByte() {
        if (this.bit !== 0) {
            if (this.read(8 - this.bit) !== 0)
                throw damagedAudio("a FLAC frame's padding is not zero");
        }
    }
}

/** The stream's information and where its first frame starts; every block checked. */
function readFlacMetadata(bytes, start) {
    const { u8, view } = bytes;
    let at = start + 4, last = false, info = null;

    while (!last) {
        if (at + 4 > bytes.length)
            throw endsInsideHeader(bytes);

        last = (u8[at] & 0x80) !== 0;
        const type = u8[at] & 0x7f;
        const size = (u8[at + 1] << 16) | (u8[at + 2] << 8) | u8[at + 3];
        at += 4;

        if (type === 127)
            throw damagedHeader("a metadata block has the type that FLAC forbids");

        if (at + size > bytes.length)
            throw endsInsideHeader(bytes);

        if (type === 0) {
            if (size < 34)
                throw damagedHeader("the STREAMINFO block is too short");

            info = {
                shortestBlock: view.getUint16(at, false),
                longestBlock: view.getUint16(at + 2, false),
                sampleRate: (u8[at + 10] << 12) | (u8[at + 11] << 4) | (u8[at + 12] >>> 4),
                channels: ((u8[at + 12] >>> 1) & 7) + 1,
                bits: (((u8[at + 12] & 1) << 4) | (u8[at + 13] >>> 4)) + 1,
                totalFrames: (u8[at + 13] & 0x0f) * 2 ** 32 + view.getUint32(at + 14, false),
            };
        }

        at += size;
    }

    if (info === null)
        throw damagedHeader("there is no STREAMINFO block");

    return { info, framesStart: at };
}

/**
 * A FLAC stream's samples as torva-render's reader gives them: libFLAC's integers, left-justified
 * in 32 bits by the stream's sample size, times 2^-31. Every frame's CRCs are checked, as
 * libFLAC checks them; a stream that declares its length is read up to that length, one that
 * does not to its end.
 */
async function readFlac(bytes, start, limits) {
    const { info, framesStart } = readFlacMetadata(bytes, start);
    checkChannels(info.channels);

    if (info.sampleRate === 0)
        throw new AudioFileError("the file has no valid sample rate");

    if (info.bits < 4)
        throw damagedHeader(`it declares ${info.bits}-bit samples`);

    const declared = info.totalFrames;

    if (declared > 0)
        checkDuration(declared, info.sampleRate, limits);

    const shift = 32 - info.bits;
    const pieces = Array.from({ length: info.channels }, () => []);
    const work = Array.from({ length: info.channels }, () => new Float64Array(65536));
    let frames = 0, at = framesStart, sliceStart = performance.now();

    while (declared > 0 ? frames < declared : at < bytes.length) {
        if (at >= bytes.length)
            throw cutShort(declared, frames);

        const { blockSize, next, firstSample } = decodeFlacFrame(bytes, at, info, work);

        // torva-render's reader places each frame where its number says.
        if (firstSample !== frames)
            throw damagedAudio(`a FLAC frame's number puts it at sample ${firstSample}, not ${frames}`);
        const count = declared > 0 ? Math.min(blockSize, declared - frames) : blockSize;

        for (let channel = 0; channel < info.channels; ++channel) {
            const out = new Float32Array(count), samples = work[channel];

            for (let i = 0; i < count; ++i)
                out[i] = (samples[i] << shift) * fixedToFloat;

            pieces[channel].push(out);
        }

        frames += count;
        at = next;

        if (declared === 0)
            checkDuration(frames, info.sampleRate, limits);

        if (performance.now() - sliceStart > decodingSlice) {
            await new Promise((resolve) => setTimeout(resolve, 0));
            sliceStart = performance.now();
        }
    }

    const channels = pieces.map((list) => {
        const out = new Float32Array(frames);
        let offset = 0;

        for (const piece of list) {
            out.set(piece, offset);
            offset += piece.length;
        }

        return out;
    });

    return { sampleRate: info.sampleRate, channels };
}

const flacBlockSizes = [0, 192, 576, 1152, 2304, 4608, -8, -16, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768];
const flacSampleSizes = [0, 8, 12, 0, 16, 20, 24, 32];

/** Decodes the frame at byte at into work (one Float64Array a channel); its block size and
    where the next frame starts.
*/
function decodeFlacFrame(bytes, at, info, work) {
    const { u8 } = bytes;
    const bits = new BitReader(u8, at);

    if (bits.read(14) !== 0x3ffe || bits.read(1) !== 0)
        throw damagedAudio("a FLAC frame does not start where the one before it ends");

    const numberedBySample = bits.read(1) === 1;
    const blockSizeCode = bits.read(4), rateCode = bits.read(4), assignment = bits.read(4), sizeCode = bits.read(3);

    if (bits.read(1) !== 0 || blockSizeCode === 0 || rateCode === 15 || assignment > 10 || sizeCode === 3)
        throw damagedAudio("a FLAC frame's header uses a reserved value");

    // The frame's or its first sample's number, coded as UTF-8 codes characters (up to 36 bits).
    const first = bits.read(8);
    const following = first < 0x80 ? 0 : Math.clz32(~(first << 24)) - 1;

    if (following < 0 || following > 6 || (first >= 0x80 && following === 0))
        throw damagedAudio("a FLAC frame's number is badly coded");

    let number = first & (0x7f >> following);

    for (let i = 0; i < following; ++i) {
        const byte = bits.read(8);

        if ((byte & 0xc0) !== 0x80)
            throw damagedAudio("a FLAC frame's number is badly coded");

        number = number * 64 + (byte & 0x3f);
    }

    let blockSize = flacBlockSizes[blockSizeCode];

    if (blockSize < 0)
        blockSize = bits.read(-blockSize) + 1;

    if (rateCode >= 12)
        bits.read(rateCode === 12 ? 8 : 16);

    let crc = 0;

    for (let i = at; i < bits.byte; ++i)
        crc = crc8Table[crc ^ u8[i]];

    if (bits.read(8) !== crc)
        throw damagedAudio("a FLAC frame's header fails its CRC");

    const channelCount = assignment < 8 ? assignment + 1 : 2;
    const sampleBits = sizeCode === 0 ? info.bits : flacSampleSizes[sizeCode];

    if (channelCount !== info.channels || sampleBits !== info.bits)
        throw damagedAudio("a FLAC frame's channels or sample size differ from the stream's");

    for (let channel = 0; channel < channelCount; ++channel) {
        // The side channel has one bit more.
        const side = (assignment === 8 || assignment === 10) ? channel === 1 : assignment === 9 && channel === 0;
        readSubframe(bits, work[channel], blockSize, sampleBits + (side ? 1 : 0));
    }

    bits.alignToByte();
    let crc16 = 0;

    for (let i = at; i < bits.byte; ++i)
        crc16 = ((crc16 << 8) & 0xffff) ^ crc16Table[(crc16 >>> 8) ^ u8[i]];

    if (bits.read(16) !== crc16)
        throw damagedAudio("a FLAC frame fails its CRC");

    const [a, b] = work;

    if (assignment === 8) {
        for (let i = 0; i < blockSize; ++i)
            b[i] = a[i] - b[i]; // left, side: right
    } else if (assignment === 9) {
        for (let i = 0; i < blockSize; ++i)
            a[i] += b[i]; // side, right: left
    } else if (assignment === 10) {
        for (let i = 0; i < blockSize; ++i) {
            const mid = a[i] * 2 + (b[i] & 1 ? 1 : 0), side = b[i];
            a[i] = Math.floor((mid + side) / 2);
            b[i] = Math.floor((mid - side) / 2);
        }
    }

    return { blockSize, next: bits.byte, firstSample: numberedBySample ? number : frameStart(number, info) };
}

/** Where a frame numbered by its frame number starts, as libFLAC places it: where the stream
    has one block size (the last block may be shorter), at that size times the number.
*/
function frameStart(number, info) {
    if (info.shortestBlock !== info.longestBlock)
        throw damagedAudio("the stream's frames are numbered for one block size, yet it declares several");

    return number * info.longestBlock;
}

/** One channel's subframe of n samples of sampleBits bits into out. */
function readSubframe(bits, out, n, sampleBits) {
    if (bits.read(1) !== 0)
        throw damagedAudio("a FLAC subframe's header is damaged");

    const type = bits.read(6);
    let wasted = 0;

    if (bits.read(1) === 1) {
        wasted = 1;

        while (bits.read(1) === 0)
            if (++wasted >= sampleBits)
                throw damagedAudio("a FLAC subframe wastes all its bits");
    }

    const size = sampleBits - wasted;

    if (type === 0) {
        out.fill(bits.signed(size), 0, n);
    } else if (type === 1) {
        for (let i = 0; i < n; ++i)
            out[i] = bits.signed(size);
    } else if (type >= 8 && type <= 12) {
        const order = type - 8;
        readWarmUp(bits, out, n, order, size);
        readResidual(bits, out, n, order);
        restoreFixed(out, n, order);
    } else if (type >= 32) {
        const order = type - 31;
        readWarmUp(bits, out, n, order, size);
        const precision = bits.read(4) + 1;
        const shift = bits.signed(5);

        if (precision === 16 || shift < 0)
            throw damagedAudio("a FLAC subframe's predictor is invalid");

        const coefficients = new Float64Array(order);

        for (let i = 0; i < order; ++i)
            coefficients[i] = bits.signed(precision);

        readResidual(bits, out, n, order);
        restoreLpc(out, n, coefficients, shift, size);
    } else {
        throw damagedAudio("a FLAC subframe has a reserved type");
    }

    // Every sample within its size (NaN and infinities out too): a predictor cannot run away,
    // and the sums stay exact.
    const limit = 2 ** (size - 1);

    for (let i = 0; i < n; ++i)
        if (!(out[i] < limit && out[i] >= -limit))
            throw damagedAudio("a FLAC subframe's samples exceed their size");

    if (wasted > 0) {
        const factor = 2 ** wasted;

        for (let i = 0; i < n; ++i)
            out[i] *= factor;
    }
}

function readWarmUp(bits, out, n, order, size) {
    if (order > n)
        throw damagedAudio("a FLAC subframe's predictor is longer than its block");

    for (let i = 0; i < order; ++i)
        out[i] = bits.signed(size);
}

/** The residual after the warm-up samples, Rice-coded in partitions. */
function readResidual(bits, out, n, order) {
    const method = bits.read(2);

    if (method > 1)
        throw damagedAudio("a FLAC subframe's residual uses a reserved coding");

    const parameterBits = method === 0 ? 4 : 5, escape = method === 0 ? 15 : 31;
    const partitionOrder = bits.read(4);
    const partitionSize = n >>> partitionOrder;

    if (partitionSize << partitionOrder !== n || partitionSize < order)
        throw damagedAudio("a FLAC subframe's residual partitions do not fit its block");

    let i = order;

    for (let partition = 0; partition < 1 << partitionOrder; ++partition) {
        const end = (partition + 1) * partitionSize;
        const parameter = bits.read(parameterBits);

        if (parameter === escape) {
            const size = bits.read(5);

            for (; i < end; ++i)
                out[i] = size === 0 ? 0 : bits.signed(size);
        } else {
            // The hot loop of a FLAC file, with the reader's position in locals: a unary
            // quotient, then the parameter's bits, folded to a signed number.
            const { u8 } = bits;
            const scale = 2 ** parameter;
            let byte = bits.byte, bit = bits.bit;

            for (; i < end; ++i) {
                // Most codes lie within the next four bytes: read them at once.
                if (byte + 4 <= u8.length) {
                    const window = ((u8[byte] << 24) | (u8[byte + 1] << 16) | (u8[byte + 2] << 8) | u8[byte + 3]) << bit;
                    const zeros = Math.clz32(window), used = zeros + 1 + parameter;

                    if (used <= 32 - bit) {
                        // Here the code has at most 31 bits: integer arithmetic holds it.
                        const remainder = parameter === 0 ? 0 : (window << (zeros + 1)) >>> (32 - parameter);
                        const folded = (zeros << parameter) | remainder;
                        out[i] = (folded >>> 1) ^ -(folded & 1);
                        bit += used;
                        byte += bit >>> 3;
                        bit &= 7;
                        continue;
                    }
                }

                if (byte >= u8.length)
                    throw new AudioFileError("the file is cut short inside a FLAC frame");

                let quotient = 0;
                let rest = (u8[byte] << bit) & 0xff;

                while (rest === 0) {
                    quotient += 8 - bit;
                    bit = 0;

                    if (++byte >= u8.length)
                        throw new AudioFileError("the file is cut short inside a FLAC frame");

                    rest = u8[byte];
                }

                const zeros = Math.clz32(rest) - 24;
                quotient += zeros;
                bit += zeros + 1;

                let remainder = 0;

                for (let needed = parameter; needed > 0; ) {
                    if (bit === 8) {
                        bit = 0;

                        if (++byte >= u8.length)
                            throw new AudioFileError("the file is cut short inside a FLAC frame");
                    }

                    const available = 8 - bit, take = available < needed ? available : needed;
                    remainder = (remainder << take) | ((u8[byte] >>> (available - take)) & ((1 << take) - 1));
                    bit += take;
                    needed -= take;
                }

                if (bit === 8) {
                    bit = 0;
                    ++byte;
                }

                const folded = quotient * scale + remainder;
                out[i] = folded % 2 === 0 ? folded / 2 : -(folded + 1) / 2;
            }

            bits.byte = byte;
            bits.bit = bit;
        }
    }
}

/** The fixed predictors of orders 0 to 4: the residual plus the prediction. */
function restoreFixed(out, n, order) {
    for (let i = order; i < n; ++i) {
        const r = out[i];

        switch (order) {
            case 1: out[i] = r + out[i - 1]; break;
            case 2: out[i] = r + 2 * out[i - 1] - out[i - 2]; break;
            case 3: out[i] = r + 3 * out[i - 1] - 3 * out[i - 2] + out[i - 3]; break;
            case 4: out[i] = r + 4 * out[i - 1] - 6 * out[i - 2] + 4 * out[i - 3] - out[i - 4]; break;
            default: break;
        }
    }
}

/** Linear prediction: the residual plus the sum of coefficients times the samples before,
    shifted right (rounding down). Exact in doubles: samples of up to 33 bits, coefficients of
    up to 15 and up to 32 of them give sums within 2^52. A sample out of its size stops it.
*/
function restoreLpc(out, n, coefficients, shift, size) {
    const order = coefficients.length, scale = 2 ** -shift, limit = 2 ** (size - 1);

    for (let i = order; i < n; ++i) {
        let sum = 0;

        for (let j = 0; j < order; ++j)
            sum += coefficients[j] * out[i - 1 - j];

        const sample = out[i] + Math.floor(sum * scale);

        if (sample >= limit || sample < -limit)
            throw damagedAudio("a FLAC subframe's samples exceed their size");

        out[i] = sample;
    }
}

// ---- Other formats ---------------------------------------------------------------------

/** The audio device's rate: a new AudioContext's, closed again. */
async function deviceSampleRate() {
    const context = new AudioContext();
    const rate = context.sampleRate;
    await context.close();
    return rate;
}

async function decodeInBrowser(bytes, sampleRate, limits) {
    const rate = sampleRate ?? (await deviceSampleRate());
    let audio;

    try {
        // decodeAudioData takes the buffer over: give it a copy.
        audio = await new OfflineAudioContext(1, 1, rate).decodeAudioData(bytes.u8.slice().buffer);
    } catch {
        throw new AudioFileError("the file could not be decoded: this browser does not read it as audio");
    }

    checkChannels(audio.numberOfChannels);
    checkDuration(audio.length, audio.sampleRate, limits);
    return { sampleRate: audio.sampleRate, channels: Array.from({ length: audio.numberOfChannels }, (_, channel) => audio.getChannelData(channel)) };
}
