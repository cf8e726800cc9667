// renderOffline in headless Chromium against torva-render --block 128 --bits 32f, bit for bit:
// a stereo signal at Drive 0.5, Off and oversampled with both families of filters, Drive
// automated against --drive-curve, and the bypass, which gives the input back in time.
//   node RenderOfflineTests.mjs --site <site> --modules <node_modules> --render <torva-render> --work <folder>

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { firstDifference, fromBase64, openBrowser, options, report, skipWithout, startServer, toBase64, torvaRender, writeFloatWav } from "./support.mjs";
import { writeFileSync } from "node:fs";

const { site, modules, render, work } = options();
skipWithout({ Chromium: process.env.TORVA_CHROMIUM, "torva-render of the dev build (build it first)": render });
const sampleRate = 48000;

/** Two seconds of a stereo chord with a rising level, noise bursts and a silent stretch. */
function testSignal() {
    const frames = 2 * sampleRate;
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

const input = testSignal();
const inputFile = join(work, "web-input.wav");
writeFloatWav(inputFile, input, sampleRate);
const curveFile = join(work, "web-drive-curve.txt");
const curve = [[0, 0], [0.3, 1], [1.1, 0.15], [1.7, 0.6]];
writeFileSync(curveFile, curve.map(([t, v]) => `${t},${v}`).join("\n") + "\n");

const cases = [
    { name: "Off", settings: { drive: 0.5 }, options: ["--drive", "0.5"] },
    { name: "2x linear phase", settings: { drive: 0.5, oversampling: "2x" }, options: ["--drive", "0.5", "--oversample", "2"] },
    { name: "2x low latency", settings: { drive: 0.5, oversampling: "2x", filters: "Low latency" }, options: ["--drive", "0.5", "--oversample", "2", "--filters", "low-latency"] },
    { name: "8x linear phase", settings: { drive: 0.5, oversampling: "8x" }, options: ["--drive", "0.5", "--oversample", "8"] },
    { name: "8x low latency", settings: { drive: 0.5, oversampling: 8, filters: "Low latency" }, options: ["--drive", "0.5", "--oversample", "8", "--filters", "low-latency"] },
    { name: "Drive automated, Off", settings: { drive: curve }, options: ["--drive-curve", curveFile] },
    { name: "Drive automated, 4x", settings: { drive: curve, oversampling: "4x" }, options: ["--drive-curve", curveFile, "--oversample", "4"] },
];

const server = await startServer({ "/": site, "/tests/": join(dirname(fileURLToPath(import.meta.url)), "pages") });
const browser = await openBrowser(modules);

try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/tests/blank.html`);

    const renderInPage = (settings) =>
        page.evaluate(
            async ({ channels, sampleRate, settings }) => {
                const { renderOffline } = await import("/torva.js");
                const decode = (text) => new Float32Array(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).buffer);
                const encode = (array) => {
                    const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
                    let text = "";

                    for (let i = 0; i < bytes.length; i += 0x8000)
                        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));

                    return btoa(text);
                };
                const output = await renderOffline(channels.map(decode), sampleRate, settings);
                return output.map(encode);
            },
            { channels: input.map(toBase64), sampleRate, settings },
        );

    for (const { name, settings, options: renderOptions } of cases) {
        const expected = torvaRender(render, inputFile, join(work, `web-expected-${name.replace(/\W+/g, "-")}.wav`), renderOptions);
        const actual = (await renderInPage(settings)).map(fromBase64);
        report(`renderOffline equals torva-render: ${name}`, firstDifference(expected, actual));
    }

    // Bypassed, the input comes back as it was, in time, whatever the latency.
    for (const oversampling of ["Off", "8x"]) {
        const actual = (await renderInPage({ bypass: true, oversampling })).map(fromBase64);
        report(`renderOffline bypassed gives the input back: ${oversampling}`, firstDifference(input, actual));
    }

    report("no console error", page.errors.join("; "));
} finally {
    await browser.close();
    server.close();
}
