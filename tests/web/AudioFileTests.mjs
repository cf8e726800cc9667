// torva.js's decodeAudioFile in headless Chromium against torva-render, which reads the same
// files: WAV, RF64, AIFF, AIFF-C and FLAC of every sample size it reads give exactly the samples
// written (integers scaled as torva-render's readers scale them), and rendered at Drive 0.5
// exactly torva-render --block 128 --bits 32f's output for the file; what torva-render refuses
// (more than two channels, cut short, damaged) is refused with the reason; other formats go
// through the browser's decoder at the rate asked for. The page decodes with it: its download
// of a 16-bit file is torva-render's file, a 4-channel file gets a message, and a compressed
// file opened before Play is decoded at the device's rate.
//   node AudioFileTests.mjs --site <site> --modules <node_modules> --render <torva-render> --work <folder>

import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { firstDifference, fromBase64, integerSignal, openBrowser, options, pageBase64, report, skipWithout, startServer, torvaRender, torvaRenderFile } from "./support.mjs";

const { site, modules, render, work } = options();
skipWithout({ Chromium: process.env.TORVA_CHROMIUM, "torva-render of the dev build (build it first)": render });
const here = dirname(fileURLToPath(import.meta.url));
const sampleRate = 48000;

/** A WAV file of integer ([channel][frame]) or float (Float32Array) channels. */
function wavFile(channels, { bits, float = false, extensible = false, rf64 = false }) {
    const frames = channels[0].length, width = bits / 8;
    const dataSize = frames * channels.length * width;
    const fmtSize = extensible ? 40 : 16;
    const ds64 = rf64 ? 36 : 0;
    const bytes = Buffer.alloc(12 + ds64 + 8 + fmtSize + 8 + dataSize);
    let at = 12;
    bytes.write(rf64 ? "RF64" : "RIFF", 0, "latin1");
    bytes.writeUInt32LE(rf64 ? 0xffffffff : bytes.length - 8, 4);
    bytes.write("WAVE", 8, "latin1");

    if (rf64) {
        bytes.write("ds64", at, "latin1");
        bytes.writeUInt32LE(28, at + 4);
        bytes.writeBigUInt64LE(BigInt(bytes.length - 8), at + 8);
        bytes.writeBigUInt64LE(BigInt(dataSize), at + 16);
        at += ds64;
    }

    bytes.write("fmt ", at, "latin1");
    bytes.writeUInt32LE(fmtSize, at + 4);
    bytes.writeUInt16LE(extensible ? 0xfffe : float ? 3 : 1, at + 8);
    bytes.writeUInt16LE(channels.length, at + 10);
    bytes.writeUInt32LE(sampleRate, at + 12);
    bytes.writeUInt32LE(sampleRate * channels.length * width, at + 16);
    bytes.writeUInt16LE(channels.length * width, at + 20);
    bytes.writeUInt16LE(bits, at + 22);

    if (extensible) {
        bytes.writeUInt16LE(22, at + 24);
        bytes.writeUInt16LE(bits, at + 26);
        bytes.writeUInt32LE(channels.length === 2 ? 3 : 4, at + 28);
        Buffer.from([float ? 3 : 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71]).copy(bytes, at + 32);
    }

    at += 8 + fmtSize;
    bytes.write("data", at, "latin1");
    bytes.writeUInt32LE(rf64 ? 0xffffffff : dataSize, at + 4);
    writeSamples(bytes, at + 8, channels, { width, float, littleEndian: true, unsigned8: true });
    return bytes;
}

/** An AIFF file, or AIFF-C with the compression named ("sowt", "fl32", ...). */
function aiffFile(channels, { bits, compression = null }) {
    const frames = channels[0].length, width = bits / 8;
    const dataSize = frames * channels.length * width;
    const commSize = compression === null ? 18 : 24;
    const bytes = Buffer.alloc(12 + 8 + commSize + 16 + dataSize);
    bytes.write("FORM", 0, "latin1");
    bytes.writeUInt32BE(bytes.length - 8, 4);
    bytes.write(compression === null ? "AIFF" : "AIFC", 8, "latin1");
    bytes.write("COMM", 12, "latin1");
    bytes.writeUInt32BE(commSize, 16);
    bytes.writeUInt16BE(channels.length, 20);
    bytes.writeUInt32BE(frames, 22);
    bytes.writeUInt16BE(bits, 26);
    // 48000 as an 80-bit extended float: exponent 16383 + 15, the mantissa's top bit set.
    bytes.writeUInt16BE(0x400e, 28);
    bytes.writeUInt32BE(48000 * 2 ** 16, 30);

    if (compression !== null)
        bytes.write(compression, 38, "latin1");

    const sound = 20 + commSize;
    bytes.write("SSND", sound, "latin1");
    bytes.writeUInt32BE(8 + dataSize, sound + 4);
    writeSamples(bytes, sound + 16, channels, { width, float: compression === "fl32", littleEndian: compression === "sowt", unsigned8: false });
    return bytes;
}

function writeSamples(bytes, at, channels, { width, float, littleEndian, unsigned8 }) {
    for (let frame = 0; frame < channels[0].length; ++frame)
        for (const channel of channels) {
            if (float)
                littleEndian ? bytes.writeFloatLE(channel[frame], at) : bytes.writeFloatBE(channel[frame], at);
            else if (width === 1)
                bytes.writeUInt8((channel[frame] + (unsigned8 ? 128 : 256)) & 0xff, at);
            else
                littleEndian ? bytes.writeIntLE(channel[frame], at, width) : bytes.writeIntBE(channel[frame], at, width);

            at += width;
        }
}

/** What torva-render's readers give for integers of this size: left-justified in 32 bits,
    rounded to a float, times 2^-31.
*/
const asFloats = (channels, bits) => channels.map((channel) => Float32Array.from(channel, (value) => value * 2 ** (1 - bits)));

/** Floats with the values that must keep their bits: NaN with a payload, infinities, -0 and
    subnormals, among a chord.
*/
function floatSignal(frames) {
    const chord = integerSignal(24, 2, frames).map((channel) => Float32Array.from(channel, (value) => value / 2 ** 23));
    const bits = new Uint32Array(chord[0].buffer);
    [0x7fc01234, 0xff800000, 0x7f800000, 0x80000000, 0x00000001, 0x807fffff, 0x3f800000].forEach((pattern, i) => (bits[i] = pattern));
    return chord;
}

const frames = 6000;
const ints = (bits, channels = 2) => integerSignal(bits, channels, frames);
const fixture = (name) => readFileSync(join(here, "fixtures", name));
const fixtureInts = (bits, channels) => integerSignal(bits, channels, 1536);

// The files, each with the samples it holds as floats (or the file whose decoding it must
// equal). The FLAC files are torva-render's own (16 and 24 bits, from libFLAC's encoder) and
// fixtures made by the flac tool from integerSignal (8 to 32 bits: tests/web/fixtures).
const files = [
    { name: "WAV, 16-bit stereo", bytes: wavFile(ints(16), { bits: 16 }), samples: asFloats(ints(16), 16) },
    { name: "WAV, 8-bit mono", bytes: wavFile(ints(8, 1), { bits: 8 }), samples: asFloats(ints(8, 1), 8) },
    { name: "WAV, 24-bit stereo, WAVE_FORMAT_EXTENSIBLE", bytes: wavFile(ints(24), { bits: 24, extensible: true }), samples: asFloats(ints(24), 24) },
    { name: "WAV, 32-bit integer stereo", bytes: wavFile(ints(32), { bits: 32 }), samples: asFloats(ints(32), 32) },
    { name: "WAV, 32-bit float stereo with NaN, infinities, -0 and subnormals", bytes: wavFile(floatSignal(frames), { bits: 32, float: true }), samples: floatSignal(frames) },
    { name: "RF64, 16-bit mono", bytes: wavFile(ints(16, 1), { bits: 16, rf64: true }), samples: asFloats(ints(16, 1), 16) },
    { name: "AIFF, 8-bit mono", bytes: aiffFile(ints(8, 1), { bits: 8 }), samples: asFloats(ints(8, 1), 8) },
    { name: "AIFF, 16-bit stereo", bytes: aiffFile(ints(16), { bits: 16 }), samples: asFloats(ints(16), 16) },
    { name: "AIFF, 24-bit stereo", bytes: aiffFile(ints(24), { bits: 24 }), samples: asFloats(ints(24), 24) },
    { name: "AIFF, 32-bit integer stereo", bytes: aiffFile(ints(32), { bits: 32 }), samples: asFloats(ints(32), 32) },
    { name: "AIFF-C, 16-bit little-endian (sowt)", bytes: aiffFile(ints(16), { bits: 16, compression: "sowt" }), samples: asFloats(ints(16), 16) },
    { name: "AIFF-C, 32-bit float (fl32)", bytes: aiffFile(floatSignal(frames), { bits: 32, compression: "fl32" }), samples: floatSignal(frames) },
    { name: "FLAC, 8-bit mono", bytes: fixture("chord-8-bit-mono.flac"), samples: asFloats(fixtureInts(8, 1), 8) },
    { name: "FLAC, 12-bit mono", bytes: fixture("chord-12-bit-mono.flac"), samples: asFloats(fixtureInts(12, 1), 12) },
    { name: "FLAC, 20-bit stereo", bytes: fixture("chord-20-bit-stereo.flac"), samples: asFloats(fixtureInts(20, 2), 20) },
    { name: "FLAC, 32-bit stereo", bytes: fixture("chord-32-bit-stereo.flac"), samples: asFloats(fixtureInts(32, 2), 32) },
];

// torva-render's FLAC files of a render, against its WAV files of the same render; and one
// with its length left out of the header, as a streaming encoder leaves it.
const renderSource = join(work, "audio-file-source.wav");
writeFileSync(renderSource, wavFile(ints(24), { bits: 24 }));

for (const bits of [16, 24]) {
    const flac = torvaRenderFile(render, renderSource, join(work, `audio-file-${bits}.flac`), ["--bits", String(bits), "--drive", "0.7"]);
    const twin = torvaRenderFile(render, renderSource, join(work, `audio-file-${bits}.wav`), ["--bits", String(bits), "--drive", "0.7"]);
    files.push({ name: `FLAC, ${bits}-bit stereo, torva-render's`, bytes: flac, sameAs: twin });

    if (bits === 16) {
        const streamed = Buffer.from(flac);
        streamed[8 + 13] &= 0xf0; // STREAMINFO's total samples: 36 bits from byte 13's low half
        streamed.writeUInt32BE(0, 8 + 14);
        files.push({ name: "FLAC, 16-bit stereo, its length left out", bytes: streamed, sameAs: twin });
    }
}

// What torva-render refuses, and why.
const sixteen = wavFile(ints(16), { bits: 16 });
const flac16 = readFileSync(join(work, "audio-file-16.flac"));
const damagedFlac = Buffer.from(flac16);
damagedFlac[Math.floor(flac16.length / 2)] ^= 0x10;
const endlessFlac = Buffer.from(flac16);
endlessFlac[8 + 13] |= 0x0f; // declares 2^36 - 1 frames
endlessFlac.writeUInt32BE(0xffffffff, 8 + 14);
const twelveBits = wavFile(ints(16), { bits: 16 });
twelveBits.writeUInt16LE(12, 34);
const mulaw = aiffFile(ints(16), { bits: 16, compression: "ulaw" });
const floatSixteen = wavFile(ints(16), { bits: 16 });
floatSixteen.writeUInt16LE(3, 20); // WAVE_FORMAT_IEEE_FLOAT
const flacDeclaring24 = Buffer.from(flac16);
flacDeclaring24[8 + 12] |= 0x01; // STREAMINFO's sample size less one, 5 bits: 15 becomes 23
flacDeclaring24[8 + 13] = (flacDeclaring24[8 + 13] & 0x0f) | 0x70;

const refusals = [
    { name: "4 channels", bytes: wavFile(ints(16, 4), { bits: 16 }), message: /^the file has 4 channels: Torva takes mono or stereo files$/ },
    { name: "a WAV file cut short", bytes: sixteen.subarray(0, sixteen.length - 1001), message: /^the file is cut short: its header declares 6000 frames, the file holds 5749$/ },
    { name: "a WAV file that ends inside its header", bytes: sixteen.subarray(0, 30), message: /ends inside its header, after 30 bytes/ },
    { name: "12-bit WAV samples", bytes: twelveBits, message: /12-bit samples/ },
    { name: "AIFF-C in u-law", bytes: mulaw, message: /compressed as "ulaw"/ },
    { name: "16-bit WAV samples marked as float", bytes: floatSixteen, message: /^the file's header is damaged: it gives 16-bit floating-point samples$/ },
    { name: "a FLAC file whose STREAMINFO declares 24-bit samples, its frames 16", bytes: flacDeclaring24, message: /a FLAC frame's channels or sample size differ from the stream's/ },
    { name: "a FLAC file cut short", bytes: flac16.subarray(0, Math.floor(flac16.length * 0.6)), message: /cut short/ },
    { name: "a damaged FLAC frame", bytes: damagedFlac, message: /audio data is damaged/ },
    { name: "a FLAC file that declares 2^36 frames", bytes: endlessFlac, message: /longer than an hour/ },
    { name: "a FLAC file that declares 2^36 frames, with no limit on the length", bytes: endlessFlac, options: { longestSeconds: Infinity }, message: /cut short: its header declares 68719476735 frames, the file holds 6000/ },
    { name: "what is not audio", bytes: Buffer.from("These are not the samples you are looking for."), message: /could not be decoded/ },
];

const server = await startServer({ "/": site, "/tests/": join(here, "pages") });
const browser = await openBrowser(modules);

try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/tests/blank.html`);
    await page.addScriptTag({ content: pageBase64 });

    /** decodeAudioFile in the page, and the decoded file rendered at Drive 0.5 by renderOffline. */
    const decodeInPage = (bytes, decodeOptions = {}) =>
        page.evaluate(
            async ({ bytes, decodeOptions }) => {
                const { decodeAudioFile, renderOffline } = await import("/torva.js");

                try {
                    const file = await decodeAudioFile(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)), decodeOptions);
                    const rendered = await renderOffline(file.channels, file.sampleRate, { drive: 0.5 });
                    return { sampleRate: file.sampleRate, channels: file.channels.map(encodeBytes), rendered: rendered.map(encodeBytes) };
                } catch (error) {
                    return { error: `${error.name}: ${error.message}` };
                }
            },
            { bytes: bytes.toString("base64"), decodeOptions },
        );
    const decoded = (result) => result.channels.map(fromBase64);

    for (const { name, bytes, samples, sameAs } of files) {
        const file = join(work, "audio-file-case");
        writeFileSync(file, bytes);
        const result = await decodeInPage(bytes);

        if (result.error) {
            report(`decodeAudioFile reads what torva-render reads: ${name}`, result.error);
            continue;
        }

        const expected = samples ?? decoded(await decodeInPage(sameAs));
        const rendered = torvaRender(render, file, join(work, "audio-file-rendered.wav"), ["--drive", "0.5"]);
        report(
            `decodeAudioFile reads what torva-render reads: ${name}`,
            (result.sampleRate !== sampleRate ? `${result.sampleRate} Hz` : null) ?? firstDifference(expected, decoded(result)) ?? firstDifference(rendered, result.rendered.map(fromBase64)),
        );
    }

    for (const { name, bytes, options: decodeOptions, message } of refusals) {
        const file = join(work, "audio-file-refused");
        writeFileSync(file, bytes);
        const refusedByRender = spawnSync(render, [file, join(work, "audio-file-refused-output.wav")], { stdio: "ignore" }).status !== 0;
        const { error } = await decodeInPage(bytes, decodeOptions);
        report(
            `decodeAudioFile refuses what torva-render refuses: ${name}`,
            refusedByRender && /^AudioFileError: /.test(error ?? "") && message.test(error.replace(/^AudioFileError: /, "")) ? null : `${error ?? "decoded"}; torva-render ${refusedByRender ? "refused it" : "read it"}`,
        );
    }

    // A WAV file in an encoding that torva-render does not read (u-law) goes to the browser's
    // decoder, at the rate asked for.
    const law = wavFile([Array.from({ length: 8000 }, (_, i) => (i * 37) & 0xff)], { bits: 8 });
    law.writeUInt16LE(7, 20); // WAVE_FORMAT_MULAW, 8000 Hz below
    law.writeUInt32LE(8000, 24);
    law.writeUInt32LE(8000, 28);
    const { sampleRate: lawRate, channels: lawChannels, error: lawError } = await decodeInPage(law, { sampleRate: 22050 });
    report("decodeAudioFile gives other formats to the browser, at the rate asked for", lawError ?? (lawRate === 22050 && fromBase64(lawChannels[0]).length === 22050 ? null : `${lawRate} Hz, ${fromBase64(lawChannels[0]).length} samples`));

    // Opus in WebM, recorded by the browser, for the page.
    const recorded = Buffer.from(
        await page.evaluate(async () => {
            const context = new AudioContext({ sampleRate: 48000 });
            await context.resume();
            const destination = context.createMediaStreamDestination();
            const tone = new OscillatorNode(context, { frequency: 440 });
            tone.connect(destination);
            tone.start();
            const recorder = new MediaRecorder(destination.stream, { mimeType: "audio/webm;codecs=opus" });
            const chunks = [];
            recorder.ondataavailable = (event) => chunks.push(event.data);
            recorder.start();
            await new Promise((resolve) => setTimeout(resolve, 300));
            recorder.stop();
            await new Promise((resolve) => (recorder.onstop = resolve));
            await context.close();
            return encodeBytes(new Uint8Array(await new Blob(chunks).arrayBuffer()));
        }),
        "base64",
    );
    report("decodeAudioFile gives no console error", page.errors.join("; "));
    await page.close();

    // The page, on a device at 44.1 kHz: a compressed file opened before Play is decoded at
    // that rate; a 16-bit file's download is torva-render's file of it (24-bit, the page's
    // first format, at the default Drive); a 4-channel file is refused with a message.
    const tryOut = await browser.newPage({ acceptDownloads: true });
    await tryOut.addInitScript(() => {
        const DeviceContext = window.AudioContext;
        window.AudioContext = class extends DeviceContext {
            constructor(options = {}) {
                super({ sampleRate: 44100, ...options });
            }
        };
    });
    await tryOut.goto(`${server.origin}/index.html`);
    const open = async (name, mimeType, buffer) => {
        await tryOut.evaluate(() => (document.getElementById("message").textContent = ""));
        await tryOut.setInputFiles("#file", { name, mimeType, buffer });
        await tryOut.waitForFunction(() => document.getElementById("message").textContent !== "", null, { timeout: 20000 });
        return { message: await tryOut.textContent("#message"), playable: !(await tryOut.isDisabled("#play")) };
    };

    const take = await open("take.webm", "audio/webm", recorded);
    report("the page decodes a compressed file opened before Play at the device's rate", /"take\.webm": (mono|stereo), 44100 Hz/.test(take.message) && take.playable ? null : `"${take.message}"`);

    const sixteenFile = join(work, "audio-file-page.wav");
    writeFileSync(sixteenFile, sixteen);
    await open("chord.wav", "audio/wav", sixteen);
    const [download] = await Promise.all([tryOut.waitForEvent("download"), tryOut.click("#download")]);
    const downloaded = readFileSync(await download.path());
    const expected = torvaRenderFile(render, sixteenFile, join(work, "audio-file-page-expected.wav"), ["--bits", "24", "--drive", "0.2"]);
    const at = expected.findIndex((byte, i) => byte !== downloaded[i]);
    report("the page's download of a 16-bit WAV file is torva-render's file", expected.equals(downloaded) ? null : `${downloaded.length} bytes, not ${expected.length}; the first difference at byte ${at}`);

    const quad = await open("quad.wav", "audio/wav", wavFile(ints(16, 4), { bits: 16 }));
    report("the page refuses a 4-channel file, saying so", /^"quad\.wav" has 4 channels: Torva takes mono or stereo files\.$/.test(quad.message) && !quad.playable ? null : `"${quad.message}", play ${quad.playable ? "enabled" : "disabled"}`);
    report("no console error on the page", tryOut.errors.join("; "));
} finally {
    await browser.close();
    server.close();
}
