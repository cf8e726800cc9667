// Torva in Chromium beside the native build, from one run. A measurement, not a check.
//   - The engine at every input level (tests/support/InputLevels.h: noise times a gain, from
//     full scale to subnormal, and silence): torva.wasm in headless Chromium, playing stereo
//     quanta of 128 as the audio worklet does (each copied in, Drive one value a quantum,
//     every other setting at its default), against the same signal chain natively
//     (torva-shaper-levels --chain, the bench preset's for Release figures). ns per
//     channel-sample: the median of --rounds rounds, the levels taking turns in every round.
//   - Whole renders: renderOffline in Chromium against torva-render on the same file, Off,
//     2x and 8x with linear-phase filters, a 20-second render less a 1-second one (starting
//     up: the context and the worklet, the program and its files), each the fastest of
//     --repeats (5 by default) taken in turns.
// The load average is printed beside them.
//   node bench/web/WebBenchmark.mjs --site build/web --modules build/wasm/npm/node_modules \
//        --render build/bench/torva-render --levels build/bench/bench/torva-shaper-levels \
//        [--work /tmp] [--repeats 5] [--rounds 15]

import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBrowser, options, startServer, writeFloatWav } from "../../tests/web/support.mjs";

const { site, modules, render, levels: levelsProgram, work = tmpdir(), repeats = "5", rounds = "15" } = options();
const sampleRate = 48000, drive = 0.5, engineFrames = 1 << 17;

/** The levels as the C++ benchmarks have them: { "name", "key", gain }, the gain a C++ float. */
function inputLevels() {
    const header = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../tests/support/InputLevels.h"), "latin1");
    const number = (text) => {
        const hex = /^0x([0-9a-f]+)p([+-]?\d+)$/i.exec(text);
        return hex ? parseInt(hex[1], 16) * 2 ** Number(hex[2]) : Number(text);
    };
    return [...header.matchAll(/\{ "([^"]+)", "([^"]+)", ([0-9a-fxp.e+-]+)f \}/gi)].map((m) => ({ name: m[1], gain: Math.fround(number(m[3])) }));
}

/** Uniform noise in -1..1 times gain, two channels, the same in node and in the page. */
function makeNoise(frames, gain) {
    let seed = 1;
    const noise = () => Math.fround(((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 31 - 1) * gain);
    return [Float32Array.from({ length: frames }, noise), Float32Array.from({ length: frames }, noise)];
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => loadavg().map((value) => value.toFixed(1)).join(", ");

const server = await startServer({ "/": site });
const browser = await openBrowser(modules);
const page = await browser.newPage();
await page.goto(`${server.origin}/index.html`);
await page.evaluate(async () => {
    window.torva = await import("/torva.js");
    const { compileEngine, engineExports, engineImports } = await import("/engine.js");
    const exports = engineExports(await WebAssembly.instantiate(await compileEngine(), engineImports()));
    const handle = exports.torva_create(48000, 2, 128);
    const view = (pointer) => new Float32Array(exports.memory.buffer, pointer, 128);
    window.engine = { exports, handle, channels: [view(exports.torva_channel(handle, 0)), view(exports.torva_channel(handle, 1))], drive: view(exports.torva_drive_values(handle)) };
});

console.log(`${cpus().length} cores, load average ${load()} (1, 5, 15 minutes)`);

// The engine at every level, in Chromium and natively.
const levels = inputLevels();
const browserSeconds = levels.map(() => []);

for (let round = 0; round < Number(rounds); ++round)
    for (const [index, level] of levels.entries())
        browserSeconds[index].push(
            await page.evaluate(
                ({ frames, gain, drive, makeNoise }) => {
                    const [left, right] = new Function(`return ${makeNoise}`)()(frames, gain);
                    const { exports, handle, channels, drive: driveValues } = window.engine;
                    driveValues[0] = drive;
                    const start = performance.now();

                    for (let first = 0; first < frames; first += 128) {
                        channels[0].set(left.subarray(first, first + 128));
                        channels[1].set(right.subarray(first, first + 128));
                        exports.torva_process(handle, 128, 1);
                    }

                    return (performance.now() - start) / 1000;
                },
                { frames: engineFrames, gain: level.gain, drive, makeNoise: makeNoise.toString() },
            ),
        );

// The native table's first column (the widest instruction set): "name | median (best) ratio | ...".
const nativeTable = execFileSync(levelsProgram, ["--chain", "--drive", String(drive), "--rounds", rounds, "--samples", String(2 * engineFrames)], { encoding: "latin1" });
const nativeNs = Object.fromEntries(
    nativeTable
        .split("\n")
        .map((line) => line.split("|"))
        .filter((cells) => cells.length > 1)
        .map((cells) => [cells[0].trim(), Number(cells[1].trim().split(/\s+/)[0])]),
);
const nativeTarget = nativeTable.split("\n")[1].split("|")[1].trim();

console.log(`the engine on stereo noise at 48 kHz times each level's gain, quanta of 128, Drive ${drive}, oversampling Off; ns per channel-sample, the median of ${rounds} rounds`);
console.log(`${"level".padEnd(12)} ${"Chromium".padStart(9)} ${`native (${nativeTarget})`.padStart(15)} ${"ratio".padStart(7)}  against full scale: Chromium, native`);
const engineNs = browserSeconds.map((seconds) => (median(seconds) * 1e9) / (2 * engineFrames));

for (const [index, level] of levels.entries()) {
    const browser = engineNs[index], native = nativeNs[level.name];
    console.log(
        `${level.name.padEnd(12)} ${browser.toFixed(2).padStart(9)} ${native.toFixed(2).padStart(15)} ${(browser / native).toFixed(2).padStart(7)}  ${(browser / engineNs[0]).toFixed(2).padStart(6)}x ${(native / nativeNs[levels[0].name]).toFixed(2).padStart(6)}x`,
    );
}

// Whole renders at full scale.
const longSeconds = 20, shortSeconds = 1;

const inBrowser = (seconds, factor) =>
    page.evaluate(
        async ({ frames, sampleRate, factor, drive, makeNoise }) => {
            const channels = new Function(`return ${makeNoise}`)()(frames, 1);
            const start = performance.now();
            await window.torva.renderOffline(channels, sampleRate, { drive, oversampling: factor });
            return (performance.now() - start) / 1000;
        },
        { frames: seconds * sampleRate, sampleRate, factor, drive, makeNoise: makeNoise.toString() },
    );

function natively(file, factor) {
    const start = process.hrtime.bigint();
    execFileSync(render, [file, join(work, "torva-web-benchmark-out.wav"), "--drive", String(drive), "--oversample", String(factor), "--bits", "32f", "--block", "128"]);
    return Number(process.hrtime.bigint() - start) / 1e9;
}

const files = [longSeconds, shortSeconds].map((seconds) => {
    const file = join(work, `torva-web-benchmark-${seconds}.wav`);
    writeFloatWav(file, makeNoise(seconds * sampleRate, 1), sampleRate);
    return file;
});

console.log(`\nwhole renders of stereo noise at full scale, Drive ${drive}, linear-phase filters; ns per channel-sample (a ${longSeconds} s render less a ${shortSeconds} s one, each the fastest of ${repeats})`);
console.log(`${"setting".padEnd(12)} ${"Chromium".padStart(9)} ${"native".padStart(15)} ${"ratio".padStart(7)}`);

for (const [label, factor] of [["Off", 1], ["2x", 2], ["8x", 8]]) {
    const fastest = { browserLong: Infinity, browserShort: Infinity, nativeLong: Infinity, nativeShort: Infinity };

    for (let repeat = 0; repeat < Number(repeats); ++repeat) {
        fastest.browserLong = Math.min(fastest.browserLong, await inBrowser(longSeconds, factor));
        fastest.browserShort = Math.min(fastest.browserShort, await inBrowser(shortSeconds, factor));
        fastest.nativeLong = Math.min(fastest.nativeLong, natively(files[0], factor));
        fastest.nativeShort = Math.min(fastest.nativeShort, natively(files[1], factor));
    }

    const perSample = (long, short) => ((long - short) * 1e9) / (2 * sampleRate * (longSeconds - shortSeconds));
    const browser = perSample(fastest.browserLong, fastest.browserShort), native = perSample(fastest.nativeLong, fastest.nativeShort);
    console.log(`${label.padEnd(12)} ${browser.toFixed(2).padStart(9)} ${native.toFixed(2).padStart(15)} ${(browser / native).toFixed(2).padStart(7)}`);
}

files.forEach((file) => rmSync(file));
console.log(`load average afterwards ${load()}`);
await browser.close();
server.close();
