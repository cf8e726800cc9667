// Torva in Chromium beside the native build: renderOffline of 10 seconds of stereo noise at
// 48 kHz, Off, 2x and 8x, in headless Chromium, and torva-render (native; the bench preset's
// for Release figures) on the same file, in ns per channel-sample and as ratios, from one run.
// Each figure is the fastest of --repeats renders (5 by default), taken in turns, which a
// machine shared with other work disturbs least; the load average is printed beside them.
// A measurement, not a check.
//   node bench/web/WebBenchmark.mjs --site build/web --modules build/wasm/npm/node_modules \
//        --render build/bench/torva-render [--work /tmp] [--repeats 5]

import { execFileSync } from "node:child_process";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { openBrowser, options, startServer, writeFloatWav } from "../../tests/web/support.mjs";

const { site, modules, render, work = tmpdir(), repeats = "5" } = options();
const sampleRate = 48000, seconds = 10, frames = sampleRate * seconds;
const channelSamples = 2 * frames;

let seed = 1;
const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 31 - 1) * 0.7;
const input = [Float32Array.from({ length: frames }, noise), Float32Array.from({ length: frames }, noise)];
const inputFile = join(work, "torva-web-benchmark.wav");
writeFloatWav(inputFile, input, sampleRate);

const server = await startServer({ "/": site });
const browser = await openBrowser(modules);
const page = await browser.newPage();
await page.goto(`${server.origin}/index.html`);
await page.evaluate(async () => {
    window.torva = await import("/torva.js");
});

const load = () => loadavg().map((value) => value.toFixed(1)).join(", ");
console.log(`${cpus().length} cores, load average ${load()} (1, 5, 15 minutes)`);
console.log(`10 s of stereo noise at 48 kHz, Drive 0.5, linear-phase filters; ns per channel-sample, the fastest of ${repeats}`);
console.log(`${"setting".padEnd(8)} ${"Chromium".padStart(10)} ${"native".padStart(10)} ${"ratio".padStart(8)}  real time in Chromium`);

const inBrowser = (factor) =>
    page.evaluate(
        async ({ frames, sampleRate, factor }) => {
            let seed = 1;
            const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 31 - 1) * 0.7;
            const channels = [Float32Array.from({ length: frames }, noise), Float32Array.from({ length: frames }, noise)];
            const start = performance.now();
            await window.torva.renderOffline(channels, sampleRate, { drive: 0.5, oversampling: factor });
            return (performance.now() - start) / 1000;
        },
        { frames, sampleRate, factor },
    );

function natively(factor) {
    const start = process.hrtime.bigint();
    execFileSync(render, [inputFile, join(work, "torva-web-benchmark-out.wav"), "--drive", "0.5", "--oversample", String(factor), "--bits", "32f", "--block", "128"]);
    return Number(process.hrtime.bigint() - start) / 1e9;
}

for (const [label, factor] of [["Off", 1], ["2x", 2], ["8x", 8]]) {
    let browserSeconds = Infinity, nativeSeconds = Infinity;

    for (let repeat = 0; repeat < Number(repeats); ++repeat) {
        browserSeconds = Math.min(browserSeconds, await inBrowser(factor));
        nativeSeconds = Math.min(nativeSeconds, natively(factor));
    }

    const perSample = (s) => (s * 1e9) / channelSamples;
    console.log(
        `${label.padEnd(8)} ${perSample(browserSeconds).toFixed(1).padStart(10)} ${perSample(nativeSeconds).toFixed(1).padStart(10)} ${(browserSeconds / nativeSeconds).toFixed(2).padStart(8)}  ${(seconds / browserSeconds).toFixed(1)}x`,
    );
}

console.log(`load average afterwards ${load()}`);
await browser.close();
server.close();
