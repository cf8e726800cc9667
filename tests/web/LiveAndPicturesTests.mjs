// The try-out page's live input and pictures in headless Chromium, with its fake audio input:
// the transfer curve's points are torva-render's output for the same levels at three Drives
// set with the knob; the spectrum finds a played tone at its frequency; live input plays
// through Torva (what the node gives is renderOffline's output for what it was given, after
// its latency), with the browser's processing off, after the feedback warning, and stopping
// or unplugging releases the device; a denied permission gives a message and changes nothing.
//   node LiveAndPicturesTests.mjs --site <site> --modules <node_modules> --render <torva-render> --work <folder>

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBrowser, options, report, skipWithout, startServer, torvaRender, writeFloatWav } from "./support.mjs";

const { site, modules, render, work } = options();
skipWithout({ Chromium: process.env.TORVA_CHROMIUM, "torva-render": render });

const server = await startServer({ "/": site, "/pages/": join(dirname(fileURLToPath(import.meta.url)), "pages") });

// The permission is given (or not) through the driver, page by page.
const browser = await openBrowser(modules, { args: ["--use-fake-device-for-media-stream"] });

/** The page's audio nodes, found through their connections: the test taps them. */
const keepConnections = () => {
    const connect = AudioNode.prototype.connect;
    window.connections = [];
    AudioNode.prototype.connect = function (target, ...rest) {
        window.connections.push([this, target]);
        return connect.call(this, target, ...rest);
    };
};

try {
    const page = await browser.newPage({ permissions: ["microphone"], viewport: { width: 1000, height: 900 } });
    await page.addInitScript(keepConnections);
    await page.goto(`${server.origin}/index.html`);
    await page.addScriptTag({ type: "module", content: 'import { driveForText } from "/drive.js"; window.driveForText = driveForText;' });
    await page.waitForFunction(() => window.driveForText !== undefined && document.querySelector("svg.curve").dataset.drive !== undefined);
    const knob = page.locator(".torva-knob");

    // The curve follows the knob, at each Drive torva-render's output for the plot's levels.
    const levels = new Float32Array(1201);

    for (let i = 0; i < levels.length; ++i)
        levels[i] = Math.fround(-1.5 + Math.fround(Math.fround(3 * i) / 1200));

    const levelsFile = join(work, "web-curve-levels.wav");
    writeFloatWav(levelsFile, [levels], 44100);

    for (const [name, keys] of [["Home", ["Home"]], ["typed 37", ["3", "7", "Enter"]], ["End", ["End"]]]) {
        await knob.focus();

        for (const key of keys)
            await page.keyboard.press(key);

        const drive = await page.evaluate((name) => (name === "Home" ? 0 : name === "End" ? 1 : driveForText("37")), name);
        await page.waitForFunction((drive) => document.querySelector("svg.curve").dataset.drive === String(drive), drive);
        const plotted = await page.evaluate(() => document.querySelector("svg.curve .transfer").getAttribute("d").slice(1).split("L").map((point) => point.split(" ").map(Number)));
        const [expected] = torvaRender(render, levelsFile, join(work, "web-curve.wav"), ["--drive", String(drive)]);
        const wrong = plotted.findIndex(([x, y], i) => Math.fround(x) !== levels[i] || Math.fround(y) !== expected[i]);
        const caption = await page.textContent("#curve figcaption");
        report(
            `the curve at Drive ${name} (${drive}) plots torva-render's output at the plot's levels, and says so`,
            plotted.length === levels.length && wrong < 0 && caption.includes(`Drive ${Math.trunc(Math.fround(drive * 100))} %`) && caption.includes("0.6 comes out at 0.60, a gain of 1.00")
                ? null
                : `${plotted.length} points, the first wrong at ${wrong} (${plotted[wrong]} for ${levels[wrong]} -> ${expected[wrong]}); "${caption}"`,
        );
    }

    // A tone played from a file: the spectrum's loudest frequency is the tone's.
    const rate = 48000, tone = new Float32Array(rate);

    for (let i = 0; i < tone.length; ++i)
        tone[i] = 0.5 * Math.sin((2 * Math.PI * 1000 * i) / rate);

    const toneFile = join(work, "web-tone-1000.wav");
    writeFloatWav(toneFile, [tone], rate);
    await page.setInputFiles("#file", toneFile);
    await page.waitForFunction(() => !document.getElementById("play").disabled);
    await page.click("#play");
    await page.waitForFunction(() => /Loudest at/.test(document.querySelector("#spectrum figcaption").textContent), null, { timeout: 10000 });
    const spectrum = await page.textContent("#spectrum figcaption");
    const [, number, kilo] = spectrum.match(/Loudest at ([\d.]+) (k?)Hz/) ?? [];
    const peak = Number(number) * (kilo ? 1000 : 1);
    report("the spectrum finds a 1 kHz tone at 1 kHz", Math.abs(peak - 1000) <= 10 ? null : `"${spectrum}"`);
    await page.click("#play");

    // Live input: the warning first, then the fake input through Torva at Drive 0.5 and 2x.
    await knob.focus();

    for (const key of ["5", "0", "Enter"])
        await page.keyboard.press(key);

    await page.selectOption("#oversampling", "2");
    await page.check("input[value=live]");
    await page.click("#play");
    const warned = await page.isVisible("dialog#feedback");
    await page.click("dialog button[value=play]");
    await page.waitForFunction(() => document.getElementById("play").textContent === "Stop");
    await page.waitForTimeout(300); // the change of factor's crossfade is long over

    const live = await page.evaluate(async () => {
        const source = window.connections.map(([from]) => from).find((node) => node instanceof MediaStreamAudioSourceNode);
        const torva = window.connections.find(([from, to]) => from === source && to instanceof AudioWorkletNode)[1];
        const { context } = torva;
        await context.audioWorklet.addModule("/pages/tap-worklet.js");
        const frames = 128 * 256;
        const tap = new AudioWorkletNode(context, "tap", { numberOfInputs: 2, numberOfOutputs: 0, channelCount: 2, channelCountMode: "explicit", processorOptions: { frames } });
        const recorded = new Promise((resolve) => (tap.port.onmessage = ({ data }) => resolve(data.inputs)));
        source.connect(tap, 0, 0);
        torva.connect(tap, 0, 1);
        const [input, output] = await recorded;
        source.disconnect(tap);
        torva.disconnect(tap);

        const { renderOffline } = await import("/torva.js");
        const drive = torva.parameters.get("drive").value;
        const expected = await renderOffline(input, context.sampleRate, { drive, oversampling: "2x" });
        const latency = torva.latency;

        // From a quarter in: renderOffline's filters start from silence, the node's did not.
        let compared = 0, wrong = 0, first = -1;

        for (let channel = 0; channel < 2; ++channel)
            for (let i = frames / 4; i + latency < frames; ++i, ++compared)
                if (!Object.is(expected[channel][i], output[channel][i + latency])) {
                    wrong += 1;
                    first = first < 0 ? i : first;
                }

        const track = source.mediaStream.getAudioTracks()[0];
        const { echoCancellation, noiseSuppression, autoGainControl } = track.getSettings();
        window.liveTrack = track;
        return {
            drive,
            latency,
            compared,
            wrong,
            first,
            loudest: input[0].reduce((most, sample) => Math.max(most, Math.abs(sample)), 0),
            processing: [echoCancellation, noiseSuppression, autoGainControl],
            level: document.getElementById("level-text").textContent,
            roundTrip: document.getElementById("latency").textContent,
        };
    });
    report(
        "live input plays through Torva: the node's output is renderOffline's for its input, after the latency",
        live.drive === 0.5 && live.latency > 0 && live.loudest > 0.1 && live.wrong === 0 ? null : JSON.stringify(live),
    );
    report(
        "the feedback warning comes first; echo cancellation, noise suppression and automatic gain are off; the level and the round trip show",
        warned && live.processing.every((on) => on === false) && /dBFS/.test(live.level) && !/below/.test(live.level) && /^Round trip: \d+ ms/.test(live.roundTrip) ? null : JSON.stringify({ warned, ...live }),
    );

    await page.click("#play");
    const stopped = await page.evaluate(() => ({ track: window.liveTrack.readyState, play: document.getElementById("play").textContent }));
    report("stopping releases the device", stopped.track === "ended" && stopped.play === "Play" ? null : JSON.stringify(stopped));

    // The device goes mid-play (the browser ends its track): a message, and the page stops.
    const connected = await page.evaluate(() => window.connections.length);
    await page.click("#play");
    const warnedAgain = await page.isVisible("dialog#feedback");
    await page.waitForFunction(() => document.getElementById("play").textContent === "Stop");
    const unplugged = await page.evaluate((connected) => {
        const source = window.connections.slice(connected).map(([from]) => from).find((node) => node instanceof MediaStreamAudioSourceNode);
        const track = source.mediaStream.getAudioTracks()[0];
        track.dispatchEvent(new Event("ended"));
        return { track: track.readyState, play: document.getElementById("play").textContent, message: document.getElementById("live-message").textContent };
    }, connected);
    report(
        "the warning comes once; a device unplugged mid-play stops the page with a message, and is released",
        !warnedAgain && unplugged.track === "ended" && unplugged.play === "Play" && /unplugged/.test(unplugged.message) ? null : JSON.stringify({ warnedAgain, ...unplugged }),
    );
    report("the page with its pictures and live input gives no console error", page.errors.join("; "));
    await page.close();

    // Denied: a message, and nothing else changes.
    {
        const page = await browser.newPage();
        await page.goto(`${server.origin}/index.html`);
        const before = await page.evaluate(() => ({ drive: document.querySelector(".torva-knob").getAttribute("aria-valuenow"), oversampling: document.getElementById("oversampling").value }));
        await page.check("input[value=live]");
        await page.click("#play");
        await page.click("dialog button[value=play]");
        await page.waitForFunction(() => document.getElementById("live-message").textContent !== "");
        const after = await page.evaluate(() => ({
            drive: document.querySelector(".torva-knob").getAttribute("aria-valuenow"),
            oversampling: document.getElementById("oversampling").value,
            play: document.getElementById("play").textContent,
            playable: !document.getElementById("play").disabled,
            message: document.getElementById("live-message").textContent,
        }));
        report(
            "a denied permission gives a message and changes nothing else",
            /did not allow/.test(after.message) && after.drive === before.drive && after.oversampling === before.oversampling && after.play === "Play" && after.playable && page.errors.length === 0
                ? null
                : JSON.stringify({ before, after, errors: page.errors }),
        );
        await page.close();
    }
} finally {
    await browser.close();
    server.close();
}
