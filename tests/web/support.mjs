// What the browser tests share: a static server on 127.0.0.1, headless Chromium driven
// through Playwright (from the build's npm packages, with Debian's Chromium), 32-bit float
// WAV files and torva-render.

import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize, resolve } from "node:path";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".css": "text/css",
    ".png": "image/png",
    ".wasm": "application/wasm",
    ".wav": "audio/wav",
};

/** Serves folders under URL prefixes ({ "/": site, "/work/": folder }); resolves to its origin. */
export async function startServer(roots) {
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
        const prefix = Object.keys(roots)
            .filter((p) => path.startsWith(p))
            .sort((a, b) => b.length - a.length)[0];
        const relative = normalize(path.slice(prefix?.length ?? 0)).replace(/^(\.\.(\/|$))+/, "");

        try {
            const file = join(roots[prefix], relative.endsWith("/") || relative === "." || relative === "" ? join(relative, "index.html") : relative);
            const body = readFileSync(file);
            response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });

    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

/** Headless Chromium, with Chromium's switches in args beside ours; every console error and
    uncaught page error is kept in page.errors.
*/
export async function openBrowser(modulesFolder, { args = [] } = {}) {
    const { chromium } = createRequire(join(resolve(modulesFolder), "x.js"))("playwright-core");
    const browser = await chromium.launch({
        executablePath: process.env.TORVA_CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        // This machine's network is closed: no background connections, no sandbox as root.
        args: [
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--autoplay-policy=no-user-gesture-required",
            ...args,
        ],
    });

    return {
        browser,
        async newPage(options = {}) {
            const page = await browser.newPage(options);
            page.errors = [];
            page.on("console", (message) => {
                if (message.type() === "error")
                    page.errors.push(message.text());
            });
            page.on("pageerror", (error) => page.errors.push(String(error)));
            return page;
        },
        close: () => browser.close(),
    };
}

/** A 32-bit float WAV file's channels (WAVE_FORMAT_IEEE_FLOAT or EXTENSIBLE), and its rate. */
export function readFloatWav(file) {
    const bytes = readFileSync(file);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let offset = 12, channels = 0, rate = 0, bits = 0;

    while (offset + 8 <= bytes.length) {
        const id = bytes.toString("latin1", offset, offset + 4);
        const size = view.getUint32(offset + 4, true);

        if (id === "fmt ") {
            channels = view.getUint16(offset + 10, true);
            rate = view.getUint32(offset + 12, true);
            bits = view.getUint16(offset + 22, true);
        } else if (id === "data") {
            if (bits !== 32)
                throw new Error(`${file}: ${bits}-bit samples, not 32-bit float`);

            const frames = size / (4 * channels);
            const out = Array.from({ length: channels }, () => new Float32Array(frames));

            for (let frame = 0; frame < frames; ++frame)
                for (let channel = 0; channel < channels; ++channel)
                    out[channel][frame] = view.getFloat32(offset + 8 + 4 * (frame * channels + channel), true);

            return { channels: out, sampleRate: rate };
        }

        offset += 8 + size + (size & 1);
    }

    throw new Error(`${file}: no audio data`);
}

/** Writes channels as a 32-bit float WAV file. */
export function writeFloatWav(file, channels, sampleRate) {
    const frames = channels[0].length;
    const dataSize = frames * channels.length * 4;
    const bytes = Buffer.alloc(44 + dataSize);
    bytes.write("RIFF", 0, "latin1");
    bytes.writeUInt32LE(36 + dataSize, 4);
    bytes.write("WAVEfmt ", 8, "latin1");
    bytes.writeUInt32LE(16, 16);
    bytes.writeUInt16LE(3, 20); // IEEE float
    bytes.writeUInt16LE(channels.length, 22);
    bytes.writeUInt32LE(sampleRate, 24);
    bytes.writeUInt32LE(sampleRate * channels.length * 4, 28);
    bytes.writeUInt16LE(channels.length * 4, 32);
    bytes.writeUInt16LE(32, 34);
    bytes.write("data", 36, "latin1");
    bytes.writeUInt32LE(dataSize, 40);

    for (let frame = 0; frame < frames; ++frame)
        channels.forEach((channel, index) => bytes.writeFloatLE(channel[frame], 44 + 4 * (frame * channels.length + index)));

    writeFileSync(file, bytes);
}

/** Runs torva-render with --block 128 and --bits 32f; its output's channels. */
export function torvaRender(program, input, output, options) {
    torvaRenderFile(program, input, output, ["--bits", "32f", ...options]);
    return readFloatWav(output).channels;
}

/** Runs torva-render with --block 128; the bytes of the file it writes. */
export function torvaRenderFile(program, input, output, options) {
    execFileSync(program, [input, output, "--block", "128", ...options], { stdio: ["ignore", "ignore", "pipe"] });
    return readFileSync(output);
}

/** Seconds of a stereo chord with a rising level, noise bursts and a silent stretch. */
export function testSignal(sampleRate, seconds = 2) {
    const frames = Math.round(seconds * sampleRate);
    const left = new Float32Array(frames), right = new Float32Array(frames);
    let seed = 12345;
    const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 31 - 1);

    for (let i = 0; i < frames; ++i) {
        const t = i / sampleRate;
        const level = i < 0.75 * frames ? 1.2 * (i / frames) : 0;
        const burst = Math.floor(t * 8) % 3 === 0 ? 0.3 * noise() : 0;
        left[i] = level * (Math.sin(2 * Math.PI * 220 * t) + 0.5 * Math.sin(2 * Math.PI * 331 * t)) + burst;
        right[i] = level * (Math.sin(2 * Math.PI * 277 * t + 1) + 0.4 * Math.sin(2 * Math.PI * 4400 * t)) - burst;
    }

    return [left, right];
}

/** The code that pages run to pass Float32Arrays and bytes in and out as base64. */
export const pageBase64 = `
    window.decodeFloats = (text) => new Float32Array(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).buffer);
    window.encodeBytes = (array) => {
        const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
        let text = "";

        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));

        return btoa(text);
    };`;

/** Where two sets of channels differ in their bits: null, or a description of the first. */
export function firstDifference(expected, actual) {
    if (expected.length !== actual.length)
        return `${actual.length} channels, not ${expected.length}`;

    for (let channel = 0; channel < expected.length; ++channel) {
        const a = new Uint32Array(expected[channel].buffer, expected[channel].byteOffset, expected[channel].length);
        const b = new Uint32Array(actual[channel].buffer, actual[channel].byteOffset, actual[channel].length);

        if (a.length !== b.length)
            return `channel ${channel} has ${b.length} samples, not ${a.length}`;

        let count = 0, first = -1;

        for (let i = 0; i < a.length; ++i)
            if (a[i] !== b[i]) {
                count += 1;
                first = first < 0 ? i : first;
            }

        if (count > 0)
            return `channel ${channel}: ${count} of ${a.length} samples differ, the first at ${first} (${expected[channel][first]} expected, ${actual[channel][first]} given)`;
    }

    return null;
}

/** Float32Arrays to and from base64, to cross into and out of a page bit for bit. */
export const toBase64 = (array) => Buffer.from(array.buffer, array.byteOffset, array.byteLength).toString("base64");

export function fromBase64(text) {
    const bytes = Buffer.from(text, "base64");
    return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

/** Reports one case: passed, or failed with the problem (and a non-zero exit at the end). */
export function report(name, problem) {
    if (problem) {
        console.error(`FAILED ${name}: ${problem}`);
        process.exitCode = 1;
    } else {
        console.log(`passed ${name}`);
    }
}

/** The test's options: --name value pairs. */
export function options() {
    const args = process.argv.slice(2);
    return Object.fromEntries(args.flatMap((arg, i) => (arg.startsWith("--") ? [[arg.slice(2), args[i + 1]]] : [])));
}

/** Stops the test as skipped (CTest reads "Skipped:") where a program it needs is missing. */
export function skipWithout(programs) {
    for (const [what, path] of Object.entries(programs))
        if (!path || !existsSync(path)) {
            console.log(`Skipped: no ${what} (${path || "not found"})`);
            process.exit(0);
        }
}

/** Integer samples of this many bits, as [channel][frame]: a chord at -1 dB with noise in the
    lowest tenth of the bits, so that every bit is in use and no two frames are alike, the
    first frames at both ends of the range. The FLAC fixtures (tests/web/fixtures) hold these.
*/
export function integerSignal(bits, channelCount, frames) {
    const top = 2 ** (bits - 1);
    const noiseSize = 2 ** Math.floor(bits / 10);
    let seed = 20240601;
    const noise = () => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) % (2 * noiseSize)) - noiseSize;

    return Array.from({ length: channelCount }, (_, channel) =>
        Array.from({ length: frames }, (_, i) => {
            if (i < 2)
                return (i + channel) % 2 === 0 ? -top : top - 1;

            const x = 0.6 * Math.sin((2 * Math.PI * (220 + 110 * channel) * i) / 48000) + 0.29 * Math.sin((2 * Math.PI * 3100 * i) / 48000 + channel);
            return Math.max(-top, Math.min(top - 1, Math.round(x * top) + noise()));
        }),
    );
}
