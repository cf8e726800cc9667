// Torva in Web Audio: an ES module for pages.
//
//   import { createTorvaNode, renderOffline } from "./torva.js";
//   const node = await createTorvaNode(context, { drive: 0.5, oversampling: "8x" });
//   source.connect(node).connect(context.destination);
//   const [left, right] = await renderOffline([left, right], 48000, { drive: 0.5 });
//   const { sampleRate, channels } = await decodeAudioFile(file); // as torva-render reads it
//
// Settings are named by the identifiers of Torva's settings table (settings.js, written from
// the plug-ins' own table at build time), and a choice by its label as the plug-in's menu
// shows it ("8x", "Low latency") or its value (8); a toggle also takes true and false.
// A setting or a value that Torva does not offer is an error that names it.

import { compileEngine, engineExports, engineImports, quantum } from "./engine.js";
import { settings as table, version } from "./settings.js";

export { table as settings, version };
export { AudioFileError, decodeAudioFile } from "./decode.js";

const here = new URL(".", import.meta.url);

const rowOf = (identifier) => table.find((setting) => setting.identifier === identifier);
const driveRow = rowOf("drive");

let facts = null;

/** An engine instance on this thread, for what does not depend on an engine: latencies. */
async function engineFacts() {
    facts ??= compileEngine()
        .then((module) => WebAssembly.instantiate(module, engineImports()))
        .then(engineExports);
    return facts;
}

const registered = new WeakMap();

/** The worklet's module, added once to each context. */
function addWorklet(context) {
    if (!registered.has(context))
        registered.set(context, context.audioWorklet.addModule(new URL("torva-worklet.js", here)));

    return registered.get(context);
}

function describeChoices(setting) {
    return setting.choices.map((choice) => `"${choice.label}" (${choice.value})`).join(", ");
}

/** The engine's value for a setting's value as a page gives it. */
function engineValue(setting, value) {
    if (setting.kind === "continuous") {
        const { minimum, maximum } = setting.range;

        if (typeof value !== "number" || !(value >= minimum && value <= maximum))
            throw new RangeError(`Torva's "${setting.identifier}" takes a number from ${minimum} to ${maximum}, not ${String(value)}`);

        return value;
    }

    if (setting.kind === "toggle" && typeof value === "boolean")
        return setting.choices[value ? 1 : 0].value;

    const choice = setting.choices.find((c) => c.label === value || (typeof value === "number" && c.value === value));

    if (choice === undefined)
        throw new RangeError(`Torva's "${setting.identifier}" takes ${describeChoices(setting)}, not ${JSON.stringify(value)}`);

    return choice.value;
}

/** Drive's automation for renderOffline: [[seconds, value], ...], as torva-render's
    --drive-curve reads it: times finite, not negative and increasing, values in Drive's range.
*/
function driveCurve(points) {
    const { minimum, maximum } = driveRow.range;

    if (points.length === 0)
        throw new RangeError(`Torva's "drive" automation has no points`);

    points.forEach((point, index) => {
        const [seconds, value] = Array.isArray(point) ? point : [];

        if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds < 0)
            throw new RangeError(`Torva's "drive" automation: point ${index} has no time in seconds from 0 up`);

        if (index > 0 && !(seconds > points[index - 1][0]))
            throw new RangeError(`Torva's "drive" automation: the times must increase (point ${index})`);

        if (typeof value !== "number" || !(value >= minimum && value <= maximum))
            throw new RangeError(`Torva's "drive" automation: point ${index} has a value outside ${minimum} to ${maximum}`);
    });

    return points;
}

/** The settings checked against the table: Map of row to the engine's value, and Drive. */
function validate(settings, { driveMayBeCurve = false } = {}) {
    if (settings === null || typeof settings !== "object" || Array.isArray(settings))
        throw new TypeError("Torva's settings are an object of the settings' identifiers");

    const values = new Map();
    let drive = driveRow.range.defaultValue;

    for (const [identifier, value] of Object.entries(settings)) {
        const setting = rowOf(identifier);

        if (setting === undefined)
            throw new RangeError(`Torva has no setting "${identifier}"; it has ${table.map((s) => `"${s.identifier}"`).join(", ")}`);

        if (setting === driveRow && driveMayBeCurve && Array.isArray(value))
            drive = driveCurve(value);
        else if (setting === driveRow)
            drive = engineValue(setting, value);
        else
            values.set(setting.row, engineValue(setting, value));
    }

    return { values, drive };
}

/** The factor and filters an offline render plays (the rendering factor, unless it follows
    the playback one), as the engine's values.
*/
function renderedOversampling(values) {
    const valueOf = (identifier) => values.get(rowOf(identifier).row) ?? rowOf(identifier).choices[0].value;
    const rendering = valueOf("renderOversampling");
    const sameAsPlayback = rowOf("renderOversampling").choices[0].value;

    return {
        factor: rendering !== sameAsPlayback ? rendering : valueOf("oversampling"),
        filters: valueOf("filters"),
    };
}

/**
 * An AudioWorkletNode running Torva, once its engine is ready. Its AudioParam "drive" is
 * Drive, read for every sample by the curve and once per render quantum by the level
 * compensation. node.setSettings({ ... }) changes the other settings while it plays,
 * node.latency is its latency in samples (a "latency" event tells of a change). In an
 * OfflineAudioContext it renders as a host renders offline.
 *
 * options.channels: 1 or 2 (the default).
 */
export async function createTorvaNode(context, settings = {}, { channels = 2 } = {}) {
    const { values, drive } = validate(settings);

    if (channels !== 1 && channels !== 2)
        throw new RangeError(`Torva takes 1 or 2 channels, not ${channels}`);

    return makeNode(context, values, drive, channels);
}

/** The node of createTorvaNode, for settings already validated. */
async function makeNode(context, values, drive, channels) {
    const [module] = await Promise.all([compileEngine(), addWorklet(context)]);
    const node = new AudioWorkletNode(context, "torva", {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [channels],
        channelCount: channels,
        channelCountMode: "explicit",
        channelInterpretation: "speakers",
        parameterData: { [driveRow.identifier]: drive },
        processorOptions: {
            module,
            channels,
            settings: [...values],
            offline: typeof OfflineAudioContext !== "undefined" && context instanceof OfflineAudioContext,
        },
    });

    let latency = 0;
    Object.defineProperty(node, "latency", { get: () => latency });
    node.setSettings = (changes) => node.port.postMessage({ type: "settings", settings: [...validate(changes).values] });

    await new Promise((resolve, reject) => {
        node.onprocessorerror = (event) => reject(new Error(`Torva's processor failed: ${event.message ?? "no reason given"}`));
        node.port.onmessage = ({ data }) => {
            if (data.type === "ready" || data.type === "latency") {
                latency = data.latency;

                if (data.type === "latency")
                    node.dispatchEvent(new Event("latency"));
                else
                    resolve();
            } else if (data.type === "error") {
                console.error(`Torva: ${data.message}`);
            }
        };
    });

    return node;
}

/** Drive at a time, as torva-render interpolates its --drive-curve: linearly in double
    precision, held before the first point and after the last, rounded to a float.
*/
function driveAt(points, seconds) {
    if (seconds <= points[0][0])
        return Math.fround(points[0][1]);

    const last = points[points.length - 1];

    if (seconds >= last[0])
        return Math.fround(last[1]);

    const after = points.findIndex(([time]) => seconds < time);
    const [t0, v0] = points[after - 1];
    const [t1, v1] = points[after];
    return Math.fround(v0 + ((v1 - v0) * (seconds - t0)) / (t1 - t0));
}

/**
 * Renders one or two channels (Float32Arrays of one length) through Torva offline and
 * resolves to the processed ones: sample for sample what torva-render writes as 32-bit float
 * for the same samples with --block 128 and the same settings. As torva-render does, a run of
 * silence as long as the filters' response first lets them settle, and the latency is taken
 * out again, so that each output sample lines up with its input sample.
 *
 * settings.drive is a number or, as torva-render's --drive-curve, [[seconds, value], ...]:
 * Drive's AudioParam then holds, through each render quantum, the value at its first sample.
 */
export async function renderOffline(channels, sampleRate, settings = {}) {
    if (!Array.isArray(channels) || channels.length < 1 || channels.length > 2)
        throw new TypeError("renderOffline takes one or two channels (Float32Arrays)");

    if (!channels.every((channel) => channel instanceof Float32Array && channel.length === channels[0].length))
        throw new TypeError("renderOffline's channels are Float32Arrays of one length");

    const { values, drive } = validate(settings, { driveMayBeCurve: true });
    const length = channels[0].length;

    if (length === 0)
        return channels.map(() => new Float32Array(0));

    const { factor, filters } = renderedOversampling(values);
    const engine = await engineFacts();
    const latency = engine.torva_latency_for(factor, filters);
    const preRoll = engine.torva_tail_for(factor, filters);
    const total = preRoll + length + latency;

    const context = new OfflineAudioContext(channels.length, total, sampleRate);
    const input = context.createBuffer(channels.length, total, sampleRate);
    channels.forEach((channel, index) => input.copyToChannel(channel, index, preRoll));

    const constantDrive = Array.isArray(drive) ? driveAt(drive, 0) : drive;
    const node = await makeNode(context, values, constantDrive, channels.length);
    const source = new AudioBufferSourceNode(context, { buffer: input });
    source.connect(node).connect(context.destination);
    source.start(0);

    const param = node.parameters.get(driveRow.identifier);

    if (Array.isArray(drive)) {
        // Each quantum's first sample is input sample position (negative in the pre-roll).
        let previous = null;

        for (let frame = 0; frame < total; frame += quantum) {
            const value = driveAt(drive, Math.max(frame - preRoll, 0) / sampleRate);

            if (value !== previous)
                param.setValueAtTime(value, frame === 0 ? 0 : (frame - 0.25) / sampleRate);

            previous = value;
        }
    }

    const rendered = await context.startRendering();
    return channels.map((_, index) => rendered.getChannelData(index).slice(preRoll + latency, preRoll + latency + length));
}
