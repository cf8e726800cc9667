// WAV files of rendered audio, for the page's download: 32-bit float as the samples are, or
// 24-bit integer rounded as torva-render rounds them (to the nearest step, halves away from
// zero, clipped at full scale, NaN as 0).

/** The formats on offer: their label and bits per sample. */
export const wavFormats = Object.freeze({
    "32f": { label: "32-bit float", bits: 32, float: true },
    24: { label: "24-bit", bits: 24, float: false },
});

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
    const header = new DataView(new ArrayBuffer(44));
    const text = (offset, value) => [...value].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));

    text(0, "RIFF");
    header.setUint32(4, 36 + dataSize + (dataSize & 1), true);
    text(8, "WAVEfmt ");
    header.setUint32(16, 16, true);
    header.setUint16(20, float ? 3 : 1, true); // IEEE float or PCM
    header.setUint16(22, channels.length, true);
    header.setUint32(24, sampleRate, true);
    header.setUint32(28, sampleRate * blockAlign, true);
    header.setUint16(32, blockAlign, true);
    header.setUint16(34, bits, true);
    text(36, "data");
    header.setUint32(40, dataSize, true);

    const data = new DataView(new ArrayBuffer(dataSize + (dataSize & 1)));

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
