// renderOffline in headless Chromium against torva-render --block 128 --bits 32f, bit for bit:
// a stereo signal at Drive 0.5, Off and oversampled with both families of filters, with the
// DC filter, Drive automated against --drive-curve, tiny and subnormal input (WebAssembly has
// no flush-to-zero mode), and the bypass, which gives the input back in time; the settings'
// identifiers as the table names them; and the page's WAV download (wav.js) against
// torva-render's file, byte for byte.
//   node RenderOfflineTests.mjs --site <site> --modules <node_modules> --render <torva-render> --work <folder>

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { firstDifference, fromBase64, openBrowser, options, pageBase64, report, skipWithout, startServer, testSignal, toBase64, torvaRender, torvaRenderFile, writeFloatWav } from "./support.mjs";
import { writeFileSync } from "node:fs";

const { site, modules, render, work } = options();
skipWithout({ Chromium: process.env.TORVA_CHROMIUM, "torva-render of the dev build (build it first)": render });
const sampleRate = 48000;

const input = testSignal(sampleRate);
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
    { name: "DC filter, Off", settings: { drive: 0.5, dcFilter: "On" }, options: ["--drive", "0.5", "--dc-filter", "on"] },
    { name: "DC filter, 8x low latency", settings: { drive: 0.5, oversampling: "8x", filters: "Low latency", dcFilter: true }, options: ["--drive", "0.5", "--oversample", "8", "--filters", "low-latency", "--dc-filter", "on"] },
];

/** Tiny and subnormal samples: noise from 1e-30 down to the smallest subnormal, and
    subnormal bit patterns of both signs, a quarter second each.
*/
function tinySignal() {
    const frames = sampleRate, quarter = frames / 4;
    const channels = [new Float32Array(frames), new Float32Array(frames)];
    const bits = new Uint32Array(1), float = new Float32Array(bits.buffer);
    let seed = 36;
    const next = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0);

    channels.forEach((channel) => {
        for (let i = 0; i < frames; ++i) {
            const noise = next() / 2 ** 31 - 1;
            bits[0] = next() & 0x807fffff;
            channel[i] = i < 3 * quarter ? noise * [1e-30, 1e-38, 1e-43][Math.floor(i / quarter)] : float[0];
        }
    });
    return channels;
}
const tinyInput = tinySignal();
const tinyFile = join(work, "web-input-tiny.wav");
writeFloatWav(tinyFile, tinyInput, sampleRate);

const server = await startServer({ "/": site, "/tests/": join(dirname(fileURLToPath(import.meta.url)), "pages") });
const browser = await openBrowser(modules);

try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/tests/blank.html`);

    await page.addScriptTag({ content: pageBase64 });

    const renderInPage = (settings, channels = input) =>
        page.evaluate(
            async ({ channels, sampleRate, settings }) => {
                const { renderOffline } = await import("/torva.js");
                const output = await renderOffline(channels.map(decodeFloats), sampleRate, settings);
                return output.map(encodeBytes);
            },
            { channels: channels.map(toBase64), sampleRate, settings },
        );

    for (const { name, settings, options: renderOptions } of cases) {
        const expected = torvaRender(render, inputFile, join(work, `web-expected-${name.replace(/\W+/g, "-")}.wav`), renderOptions);
        const actual = (await renderInPage(settings)).map(fromBase64);
        report(`renderOffline equals torva-render: ${name}`, firstDifference(expected, actual));
    }

    for (const { name, settings, options: renderOptions } of [
        { name: "Drive 1, DC filter, Off", settings: { drive: 1, dcFilter: "On" }, options: ["--drive", "1", "--dc-filter", "on"] },
        { name: "Drive 0.5, DC filter, 2x", settings: { drive: 0.5, dcFilter: "On", oversampling: "2x" }, options: ["--drive", "0.5", "--dc-filter", "on", "--oversample", "2"] },
        { name: "Drive 0.2, 8x low latency", settings: { drive: 0.2, oversampling: "8x", filters: "Low latency" }, options: ["--drive", "0.2", "--oversample", "8", "--filters", "low-latency"] },
    ]) {
        const expected = torvaRender(render, tinyFile, join(work, "web-expected-tiny.wav"), renderOptions);
        const actual = (await renderInPage(settings, tinyInput)).map(fromBase64);
        report(`renderOffline equals torva-render on tiny and subnormal input: ${name}`, firstDifference(expected, actual));
    }

    // The settings by the table's identifiers: the DC filter's is "dcFilter", and a setting
    // or a value not on offer is refused by its name.
    const refusals = await page.evaluate(async () => {
        const { renderOffline, settings } = await import("/torva.js");
        const attempt = (settings) => renderOffline([new Float32Array(256)], 48000, settings).then(() => "rendered", (error) => `${error.name}: ${error.message}`);
        return {
            identifier: settings.find((setting) => setting.name === "DC filter")?.identifier,
            accepted: await attempt({ dcFilter: "On" }),
            unknown: await attempt({ dcfilter: "On" }),
            badValue: await attempt({ dcFilter: "Maybe" }),
        };
    });
    report(
        "the settings take the table's dcFilter and refuse what is not offered by its name",
        refusals.identifier === "dcFilter" && refusals.accepted === "rendered" && /RangeError: .*"dcfilter"/.test(refusals.unknown) && /RangeError: .*"dcFilter".*"Maybe"/.test(refusals.badValue) ? null : JSON.stringify(refusals),
    );

    // Bypassed, the input comes back as it was, in time, whatever the latency.
    for (const oversampling of ["Off", "8x"]) {
        const actual = (await renderInPage({ bypass: true, oversampling })).map(fromBase64);
        report(`renderOffline bypassed gives the input back: ${oversampling}`, firstDifference(input, actual));
    }

    // The page's download: the file that torva-render writes, byte for byte, as 24-bit
    // (rounded and clipped as torva-render does) and as 32-bit float; in mono with an odd
    // number of bytes of samples, which a WAV file pads.
    const mono = [input[0].subarray(0, sampleRate + 1)];
    const monoFile = join(work, "web-input-mono.wav");
    writeFloatWav(monoFile, mono, sampleRate);

    for (const { name, channels, file, settings, options: renderOptions, format } of [
        { name: "24-bit, 2x", channels: input, file: inputFile, settings: { drive: 0.5, oversampling: "2x" }, options: ["--drive", "0.5", "--oversample", "2"], format: "24" },
        { name: "24-bit, Drive 1", channels: input, file: inputFile, settings: { drive: 1 }, options: ["--drive", "1"], format: "24" },
        { name: "24-bit mono, odd length", channels: mono, file: monoFile, settings: { drive: 0.5 }, options: ["--drive", "0.5"], format: "24" },
        { name: "32-bit float, 8x", channels: input, file: inputFile, settings: { drive: 0.5, oversampling: "8x" }, options: ["--drive", "0.5", "--oversample", "8"], format: "32f" },
    ]) {
        const expected = torvaRenderFile(render, file, join(work, "web-expected-download.wav"), [...renderOptions, "--bits", format]);
        const actual = Buffer.from(
            await page.evaluate(
                async ({ channels, sampleRate, settings, format }) => {
                    const { renderOffline } = await import("/torva.js");
                    const { encodeWav } = await import("/wav.js");
                    const output = await renderOffline(channels.map(decodeFloats), sampleRate, settings);
                    return encodeBytes(new Uint8Array(await encodeWav(output, sampleRate, format).arrayBuffer()));
                },
                { channels: channels.map(toBase64), sampleRate, settings, format },
            ),
            "base64",
        );
        const at = expected.findIndex((byte, i) => byte !== actual[i]);
        report(
            `the download equals torva-render's file: ${name}`,
            expected.equals(actual) ? null : `${actual.length} bytes, not ${expected.length}; the first difference at byte ${at < 0 ? Math.min(expected.length, actual.length) : at}`,
        );
    }

    report("no console error", page.errors.join("; "));
} finally {
    await browser.close();
    server.close();
}
