// The Web Audio Module in a minimal host of the standard (pages/wam-host.html), in headless
// Chromium: its descriptor and Drive's parameter; its renders against torva-render
// --block 128 --bits 32f, bit for bit (settings, the rendering factor of an offline render,
// Drive automated by the standard's events); its state, the plug-in's saved settings
// byte for byte, restored into a new instance with the same Drive, settings and bits, and the
// LV2 plug-in's state text from a session; and its GUI, the panel, on Drive and the settings
// both ways.
//   node WamTests.mjs --site <site> --modules <node_modules> --render <torva-render> --work <folder>

import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { firstDifference, fromBase64, openBrowser, options, report, skipWithout, startServer, testSignal, toBase64, torvaRender, writeFloatWav } from "./support.mjs";

const { site, modules, render, work } = options();
skipWithout({ Chromium: process.env.TORVA_CHROMIUM, "torva-render of the dev build (build it first)": render });
const sampleRate = 48000;

const input = testSignal(sampleRate);
const inputFile = join(work, "wam-input.wav");
writeFloatWav(inputFile, input, sampleRate);

/** The plug-in's saved settings around this text, as the processor's tests spell them out. */
function envelope(text) {
    const bytes = Buffer.alloc(text.length + 10);
    bytes.writeUInt32LE(0x21324356, 0);
    bytes.writeUInt32LE(text.length, 4);
    bytes.write(text, 8, "latin1");
    return bytes;
}

const stateText = (state) => {
    const bytes = Buffer.from(state, "base64");
    return bytes.equals(envelope(bytes.toString("latin1", 8, bytes.length - 2))) ? bytes.toString("latin1", 8, bytes.length - 2) : `not an envelope: ${bytes.toString("hex")}`;
};

// Drive steps at the start of quanta 40 and 200, by the standard's automation events; as
// torva-render's --drive-curve, which sets Drive at the start of each block.
const quantumSeconds = (index) => (128 * index) / sampleRate;
const automation = [[quantumSeconds(40), 0.9], [quantumSeconds(200), 0.35]];
const curveFile = join(work, "wam-drive-curve.txt");
const curve = [[0, 0.2]];

for (const [seconds, value] of automation)
    curve.push([seconds - 0.25 / sampleRate, curve[curve.length - 1][1]], [seconds, value]);

writeFileSync(curveFile, curve.map(([t, v]) => `${t},${v}`).join("\n") + "\n");

const renders = [
    {
        name: "Drive 0.5, 8x, low latency",
        setup: { drive: 0.5, settings: { oversampling: "8x", filters: "Low latency" }, preRoll: 1024 },
        options: ["--drive", "0.5", "--oversample", "8", "--filters", "low-latency"],
        state: '<VESKTORVASETTINGS Drive="0.5" Oversampling="8" OversamplingFilters="low-latency"/>',
    },
    {
        name: "Drive 0.7, 2x playing and 4x when rendering, which an offline render plays, with the DC filter",
        // With the DC filter, the silence before the input counts: torva-render's, the 4x
        // filters' warm-up (set below).
        setup: { drive: 0.7, settings: { oversampling: "2x", renderOversampling: "4x", dcFilter: "On" } },
        options: ["--drive", "0.7", "--oversample", "4", "--dc-filter", "on"],
        state: '<VESKTORVASETTINGS Drive="0.699999988" Oversampling="2" RenderOversampling="4" DcFilter="on"/>',
    },
    {
        name: "Drive automated by events, Off",
        setup: { automation },
        options: ["--drive-curve", curveFile],
        state: '<VESKTORVASETTINGS Drive="0.349999994"/>',
    },
];

const server = await startServer({ "/": site, "/tests/": join(dirname(fileURLToPath(import.meta.url)), "pages") });
const browser = await openBrowser(modules);

try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/tests/wam-host.html`);
    await page.waitForFunction(() => window.host !== undefined);

    // The descriptor and the parameter, as the host finds them.
    const version = execFileSync(render, ["--version"]).toString().trim().split(" ").pop();
    const found = await page.evaluate(async () => {
        const torva = await host.load(new OfflineAudioContext(2, 128, 48000));
        const node = torva.audioNode;
        const { drive } = await node.getParameterInfo();
        return {
            descriptor: torva.descriptor,
            moduleId: torva.moduleId,
            isNode: node instanceof AudioWorkletNode && node.module === torva,
            info: { ...drive },
            texts: [0, 0.2, 0.53, 1, NaN].map((value) => drive.valueString(value)),
            drive: (await node.getParameterValues(false)).drive.value,
            state: await node.getState(),
            latency: await node.getCompensationDelay(),
        };
    });
    const { descriptor } = found;
    report(
        "the descriptor: Torva by Veskaudio, torva-render's version, an effect",
        descriptor.name === "Torva" && descriptor.vendor === "Veskaudio" && descriptor.version === version && found.moduleId === descriptor.identifier && !descriptor.isInstrument && descriptor.hasAudioInput && descriptor.hasAudioOutput && !descriptor.hasMidiInput && found.isNode
            ? null
            : `${JSON.stringify(descriptor)} (torva-render ${version})`,
    );
    const info = found.info;
    report(
        "Drive is the parameter, with the table's range and default and the plug-in's text",
        info.id === "drive" && info.label === "Drive" && info.type === "float" && info.minValue === 0 && info.maxValue === 1 && info.defaultValue === Math.fround(0.2) && found.drive === Math.fround(0.2) && found.texts.join() === "0 %,20 %,52 %,100 %,0 %"
            ? null
            : `${JSON.stringify(info)}, value ${found.drive}, texts ${found.texts}`,
    );
    report("a new instance's state is the plug-in's default state", stateText(found.state) === '<VESKTORVASETTINGS Drive="0.200000003"/>' && found.latency === 0 ? null : `${stateText(found.state)}, latency ${found.latency}`);

    renders[1].setup.preRoll = await page.evaluate(async () => {
        const { compileEngine, engineExports, engineImports } = await import("/engine.js");
        return engineExports(await WebAssembly.instantiate(await compileEngine(), engineImports())).torva_tail_for(4, 0);
    });

    // Renders against torva-render, and the state each leaves.
    const renderInHost = (setup, channels = input) =>
        page.evaluate((request) => host.render(request), { channels: channels.map(toBase64), sampleRate, ...setup });
    const rendered = [];

    for (const { name, setup, options: renderOptions, state } of renders) {
        const expected = torvaRender(render, inputFile, join(work, `wam-expected-${rendered.length}.wav`), renderOptions);
        const result = await renderInHost(setup);
        rendered.push({ expected, result });
        report(`the module renders as torva-render: ${name}`, firstDifference(expected, result.output.map(fromBase64)));
        report(`its state is the plug-in's: ${name}`, stateText(result.state) === state ? null : stateText(result.state));
    }

    // Within a quantum an event sets Drive from its own sample on, for the curve, as a step
    // of torva.js's Drive AudioParam does; the level compensation keeps the quantum's first.
    const midQuantum = [[(128 * 40 + 50) / sampleRate, 0.9], [(128 * 41 + 127) / sampleRate, 0.1]];
    const viaEvents = (await renderInHost({ automation: midQuantum })).output.map(fromBase64);
    const viaParam = (
        await page.evaluate(
            async ({ channels, sampleRate, steps }) => {
                const { createTorvaNode } = await import("/torva.js");
                const input = channels.map((text) => new Float32Array(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).buffer));
                const context = new OfflineAudioContext(2, input[0].length, sampleRate);
                const node = await createTorvaNode(context, { drive: 0.2 });
                steps.forEach(([seconds, value]) => node.parameters.get("drive").setValueAtTime(value, seconds));
                const buffer = context.createBuffer(2, input[0].length, sampleRate);
                input.forEach((channel, index) => buffer.copyToChannel(channel, index));
                const source = new AudioBufferSourceNode(context, { buffer });
                source.connect(node).connect(context.destination);
                source.start(0);
                const rendered = await context.startRendering();
                return [0, 1].map((index) => {
                    const bytes = new Uint8Array(rendered.getChannelData(index).buffer);
                    let text = "";

                    for (let i = 0; i < bytes.length; i += 0x8000)
                        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));

                    return btoa(text);
                });
            },
            { channels: input.map(toBase64), sampleRate, steps: midQuantum },
        )
    ).map(fromBase64);
    report("an event within a quantum sets Drive from its own sample, as an AudioParam's step", firstDifference(viaParam, viaEvents));

    // The state into a new instance: the same Drive, settings, state and bits.
    const { expected, result } = rendered[1];
    const restored = await renderInHost({ state: result.state, preRoll: renders[1].setup.preRoll });
    report("a state restored into a new instance renders the same bits", firstDifference(expected, restored.output.map(fromBase64)));
    const reopened = await page.evaluate(async (state) => {
        const torva = await host.load(new OfflineAudioContext(2, 128, 48000));
        const node = torva.audioNode;
        await node.setState(state);
        return { drive: (await node.getParameterValues(false)).drive.value, settings: await node.getSettings(), state: await node.getState() };
    }, result.state);
    report(
        "setState on a new instance gives the same Drive, settings (the DC filter on) and state",
        reopened.drive === Math.fround(0.7) && reopened.settings.oversampling === 2 && reopened.settings.renderOversampling === 4 && reopened.settings.filters === 0 && reopened.settings.dcFilter === 1 && reopened.state === result.state
            ? null
            : JSON.stringify(reopened),
    );

    // The numbers as the plug-in writes them (C's "%.9g", which rounds a tie to even), a
    // plug-in's state from elsewhere, and what is no state at all.
    const states = await page.evaluate(async (lv2State) => {
        const torva = await host.load(new OfflineAudioContext(2, 128, 48000));
        const node = torva.audioNode;
        const stateAt = async (value) => {
            await node.setParameterValues({ drive: { id: "drive", value, normalized: false } });
            return node.getState();
        };
        const written = [await stateAt(105 / 1024), await stateAt(0.1), await stateAt(1e-5), await stateAt(-0), await stateAt(1)];
        const refusals = [];

        for (const state of ["not base64!", btoa("<VESKTORVASETTINGS Drive=\"0.5\"/>"), 42, { parameterValues: {} }])
            refusals.push(await node.setState(state).then(() => "restored", (error) => error.name));

        const afterRefusals = await node.getState();
        await node.setState(lv2State);
        return { written, refusals, afterRefusals, fromLv2: (await node.getParameterValues(false)).drive.value, settings: await node.getSettings() };
    }, envelope('<VESKTORVASETTINGS Drive="0.25" RenderOversampling="32"/>').toString("base64"));
    const writtenTexts = states.written.map(stateText).join(" ");
    report(
        "Drive is written as the plug-in writes it",
        writtenTexts === ["0.102539062", "0.100000001", "9.99999975e-06", "-0", "1"].map((text) => `<VESKTORVASETTINGS Drive="${text}"/>`).join(" ") ? null : writtenTexts,
    );
    report(
        "what is not the plug-in's state is refused and changes nothing",
        states.refusals.join() === "TypeError,Error,TypeError,TypeError" && stateText(states.afterRefusals) === '<VESKTORVASETTINGS Drive="1"/>' ? null : `${states.refusals} then ${stateText(states.afterRefusals)}`,
    );
    report(
        "the plug-in's state from elsewhere restores",
        states.fromLv2 === 0.25 && states.settings.renderOversampling === 32 && states.settings.oversampling === 1 ? null : JSON.stringify(states),
    );

    // The LV2 plug-in's state as lilv saved it in a session (tests/host/fixtures): JUCE's own
    // base-64 text, with and without the terminating zero the plug-in stores; and that text
    // with a byte count its characters cannot hold, refused as the LV2 plug-in refuses it.
    const lv2Text = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "host", "fixtures", "lv2-state-1.1.0", "state.ttl"), "utf8").match(/StateString> "([^"]+)"/)[1];
    const fromLv2 = await page.evaluate(async (text) => {
        const torva = await host.load(new OfflineAudioContext(2, 128, 48000), text).catch((error) => ({ error: error.message }));

        if (torva.error)
            return torva;

        const node = torva.audioNode;
        const restored = { drive: (await node.getParameterValues(false)).drive.value, state: await node.getState() };
        await node.setParameterValues({ drive: { id: "drive", value: 0.1, normalized: false } });
        await node.setState(`${text}\0`);
        const withZero = (await node.getParameterValues(false)).drive.value;
        const lyingCount = await node.setState(`99${text}`).then(() => "restored", (error) => error.name);
        return { ...restored, withZero, lyingCount, after: (await node.getParameterValues(false)).drive.value };
    }, lv2Text);
    report(
        "the LV2 plug-in's saved state (JUCE's base-64 text) restores, and getState gives it in standard base64",
        fromLv2.drive === Math.fround(0.65) && fromLv2.withZero === Math.fround(0.65) && stateText(fromLv2.state) === '<VESKTORVASETTINGS Drive="0.649999976"/>' && fromLv2.lyingCount === "TypeError" && fromLv2.after === Math.fround(0.65)
            ? null
            : `${lv2Text}: ${fromLv2.error ?? JSON.stringify({ ...fromLv2, state: stateText(fromLv2.state) })}`,
    );

    // The GUI: the panel in the host's page, on Drive and the settings, following the host.
    await page.evaluate(async () => {
        window.live = await host.load(new AudioContext());
        window.gui = await live.createGui();
        document.getElementById("mount").append(gui);
    });
    const knob = page.locator(".torva-knob");
    await page.waitForFunction(() => [...gui.shadowRoot.querySelectorAll("img")].every((image) => image.complete && image.naturalWidth > 0));
    const box = await page.locator(".torva-panel").boundingBox();
    report("the GUI is the panel, 300 by 300", box.width === 300 && box.height === 300 ? null : JSON.stringify(box));

    const liveValues = () => page.evaluate(async () => ({ drive: (await live.audioNode.getParameterValues(false)).drive.value, ...(await live.audioNode.getSettings()) }));
    await knob.focus();
    await page.keyboard.type("75");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(100);
    const typed = (await liveValues()).drive;
    report("a value typed on the GUI's knob sets Drive", typed === Math.fround(0.75) ? null : `Drive ${typed}`);

    await page.keyboard.press("End");
    await page.keyboard.press("Shift+F10");
    const menuOpen = await page.locator(".torva-menu").isVisible();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(100);
    const afterKeys = await liveValues();
    report(
        "the GUI's knob sets Drive, and its menu (Shift+F10, Down past \"Type a value…\", Down, Down, Return) the oversampling",
        menuOpen && afterKeys.drive === 1 && afterKeys.oversampling === 2 && afterKeys.latency === 81 ? null : `menu ${menuOpen ? "open" : "closed"}, ${JSON.stringify(afterKeys)}`,
    );

    await page.evaluate(async () => {
        await live.audioNode.setParameterValues({ drive: { id: "drive", value: 0.35, normalized: false } });
        await live.audioNode.setSettings({ oversampling: "8x" });
    });
    await page.waitForTimeout(500);
    const shown = await page.evaluate(() => ({ drive: gui.shadowRoot.querySelector(".torva-knob").getAttribute("aria-valuetext"), factor: gui.shadowRoot.querySelector(".torva-factor").textContent }));
    report("the GUI follows the host's changes", shown.drive === "35 %" && shown.factor === "8x" ? null : JSON.stringify(shown));
    await page.evaluate(() => live.destroyGui(gui));

    report("no console error", page.errors.join("; "));
} finally {
    await browser.close();
    server.close();
}
