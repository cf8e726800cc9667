// WAV files of rendered audio, for the page's download: 32-bit float as the samples are, or
// 24-bit integer rounded as torva-render rounds them (to the nearest step, halves away from
// zero, clipped at full scale, NaN as 0). The file is the one torva-render writes for the
// same samples, byte for byte: its header too, with the empty "JUNK" chunk that its writer
// keeps before the format (room for a 64-bit header in files beyond 4 GB, which a WAV file
// of up to an hour at the rates a page plays never reaches).

/** The formats on offer: their label and bits per sample. */
export const wavFormats = Object.freeze({
    "32f": { label: "32-bit float", bits: 32, float: true },
    24: { label: "24-bit", bits: 24, float: false },
});

/** The empty chunk before the format, as torva-render's files have it. */
const junkBytes = 52;

/** One float sample as a 24-bit step. */
export function quantise24(sample) {
    const fullScale = 2 ** 23;
    const x = Number.isNaN(sample) ? 0 : sample * fullScale;
    const rounded = Math.sign(x) * Math.round(Math.abs(x));
    return Math.min(Math.max(rounded, -fullScale), fullScale - 1);
}

/** A WAV file (a Blob) of one or two Float32Arrays of one length, in the format named. */
export function encodeWav(channels, sampleRate, format) {
    const { bits, float } = wavFormats[format] ?? {};

    if (bits === undefined)
        throw new RangeError(`no WAV format "${format}"; there are ${Object.keys(wavFormats).join(", ")}`);

    const bytesPerSample = bits / 8;
    const frames = channels[0].length;
    const blockAlign = bytesPerSample * channels.length;
    const dataSize = frames * blockAlign;
    const headerSize = 12 + 8 + junkBytes + 8 + 16 + 8;
    const padding = dataSize & 1;

    if (headerSize - 8 + dataSize + padding > 0xffffffff)
        throw new RangeError(`the file would be larger than a WAV file holds (4 GB); choose 24-bit or a shorter file`);

    const header = new DataView(new ArrayBuffer(headerSize));
    const text = (offset, value) => [...value].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));

    text(0, "RIFF");
    header.setUint32(4, headerSize - 8 + dataSize + padding, true);
    text(8, "WAVE");
    text(12, "JUNK");
    header.setUint32(16, junkBytes, true);
    const fmt = 20 + junkBytes;
    text(fmt, "fmt ");
    header.setUint32(fmt + 4, 16, true);
    header.setUint16(fmt + 8, float ? 3 : 1, true); // IEEE float or PCM
    header.setUint16(fmt + 10, channels.length, true);
    header.setUint32(fmt + 12, sampleRate, true);
    header.setUint32(fmt + 16, sampleRate * blockAlign, true);
    header.setUint16(fmt + 20, blockAlign, true);
    header.setUint16(fmt + 22, bits, true);
    text(fmt + 24, "data");
    header.setUint32(fmt + 28, dataSize, true);

    const data = new DataView(new ArrayBuffer(dataSize + padding));

    for (let frame = 0; frame < frames; ++frame)
        for (let channel = 0; channel < channels.length; ++channel) {
            const offset = frame * blockAlign + channel * bytesPerSample;
            const sample = channels[channel][frame];

            if (float) {
                data.setFloat32(offset, sample, true);
            } else {
                const step = quantise24(sample);
                data.setUint8(offset, step & 0xff);
                data.setUint8(offset + 1, (step >> 8) & 0xff);
                data.setUint8(offset + 2, (step >> 16) & 0xff);
            }
        }

    return new Blob([header, data], { type: "audio/wav" });
}
