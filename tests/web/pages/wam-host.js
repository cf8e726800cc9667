// A minimal Web Audio Module 2 host, as the SDK's own example host does it: the standard's
// environment set up in the context (initializeWamHost), the module imported from its URL,
// checked to be a module constructor, and made with createInstance. The tests drive it.

import { initializeWamHost } from "/wam/sdk/index.js";

const moduleUrl = "/wam/index.js";

/** A module instance in this context (the environment set up once for the context). */
async function load(context, initialState) {
    const { default: Module } = await import(moduleUrl);

    if (typeof Module !== "function" || !Module.isWebAudioModuleConstructor)
        throw new Error(`${moduleUrl} does not export a Web Audio Module`);

    context.torvaHostGroup ??= initializeWamHost(context);
    const [groupId] = await context.torvaHostGroup;
    return Module.createInstance(groupId, context, initialState);
}

const decode = (text) => new Float32Array(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).buffer);

function encode(array) {
    const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
    let text = "";

    for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));

    return btoa(text);
}

/**
 * Renders channels (base64 floats) through a new instance in an OfflineAudioContext, as a
 * host renders: the module set up first (a state, settings, Drive, automation events at
 * times in seconds from the input's start), a pre-roll of silence, and the latency the
 * module reports taken out again. Resolves to the output (base64), the state after and the
 * latency.
 */
async function render({ channels, sampleRate, preRoll = 0, state, settings, drive, automation = [] }) {
    const input = channels.map(decode);
    const length = input[0].length;
    const room = 4096; // more than any latency
    const context = new OfflineAudioContext(2, preRoll + length + room, sampleRate);
    const torva = await load(context, state);
    const node = torva.audioNode;

    if (settings !== undefined)
        await node.setSettings(settings);

    if (drive !== undefined)
        await node.setParameterValues({ drive: { id: "drive", value: drive, normalized: false } });

    node.scheduleEvents(
        ...automation.map(([seconds, value]) => ({
            type: "wam-automation",
            time: (preRoll + seconds * sampleRate) / sampleRate,
            data: { id: "drive", value, normalized: false },
        })),
    );

    const latency = await node.getCompensationDelay();
    const buffer = context.createBuffer(input.length, preRoll + length + room, sampleRate);
    input.forEach((channel, index) => buffer.copyToChannel(channel, index, preRoll));
    const source = new AudioBufferSourceNode(context, { buffer });
    source.connect(node).connect(context.destination);
    source.start(0);

    const rendered = await context.startRendering();
    const output = [0, 1].slice(0, input.length).map((index) => encode(rendered.getChannelData(index).slice(preRoll + latency, preRoll + latency + length)));
    return { output, state: await node.getState(), latency };
}

window.host = { load, render };
