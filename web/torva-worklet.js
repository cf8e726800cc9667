// Torva's AudioWorkletProcessor: the engine (torva.wasm) on the audio rendering thread.
//
// Everything is made in the constructor: the engine's instance, its filters and buffers,
// and the views of them that process() copies through. process() allocates nothing: one
// quantum's input and Drive values into the engine, the engine, its output out.
//
// processorOptions: { module (the compiled torva.wasm), channels (1 or 2), settings
// ([row, value] pairs, as torva.js validated them), offline (rendering offline) }.
// Messages in: { type: "settings", settings: [[row, value], ...] }. Messages out:
// { type: "ready", latency }, { type: "latency", latency } when it changes, and
// { type: "error", message } for a setting the engine refused.

import { engineExports, engineImports } from "./engine.js";
import { settings } from "./settings.js";

const drive = settings.find((setting) => setting.identifier === "drive");
const quantum = 128;

class TorvaProcessor extends AudioWorkletProcessor {
    static get parameterDescriptors() {
        return [
            {
                name: drive.identifier,
                defaultValue: drive.range.defaultValue,
                minValue: drive.range.minimum,
                maxValue: drive.range.maximum,
                automationRate: "a-rate",
            },
        ];
    }

    constructor(options) {
        super();
        const { module, channels, settings: initial, offline } = options.processorOptions;

        this.engine = engineExports(new WebAssembly.Instance(module, engineImports()));
        this.handle = this.engine.torva_create(sampleRate, channels, quantum);

        if (this.handle === 0)
            throw new Error(`Torva's engine takes 1 or 2 channels, not ${channels}`);

        this.engine.torva_set_rendering_offline(this.handle, offline ? 1 : 0);
        this.apply(initial);

        // Views taken after the engine is made: its memory no longer grows.
        const memory = this.engine.memory.buffer;
        this.channels = [];

        for (let channel = 0; channel < channels; ++channel)
            this.channels.push(new Float32Array(memory, this.engine.torva_channel(this.handle, channel), quantum));

        this.driveValues = new Float32Array(memory, this.engine.torva_drive_values(this.handle), quantum);
        this.latency = this.engine.torva_latency(this.handle);

        this.port.onmessage = (event) => {
            if (event.data.type === "settings") {
                this.apply(event.data.settings);
                this.reportLatency();
            }
        };

        this.port.postMessage({ type: "ready", latency: this.latency });
    }

    apply(values) {
        for (const [row, value] of values)
            if (this.engine.torva_set_setting(this.handle, row, value) === 0)
                this.port.postMessage({ type: "error", message: `the engine refused ${value} for row ${row}` });
    }

    reportLatency() {
        const latency = this.engine.torva_latency(this.handle);

        if (latency !== this.latency) {
            this.latency = latency;
            this.port.postMessage({ type: "latency", latency });
        }
    }

    process(inputs, outputs, parameters) {
        const input = inputs[0];
        const output = outputs[0];
        const frames = output.length > 0 ? output[0].length : quantum;

        if (frames !== quantum)
            return true; // a quantum of another size: none is made today

        for (let channel = 0; channel < this.channels.length; ++channel) {
            // Without a connected input (no channels), silence: the filters ring out.
            if (channel < input.length)
                this.channels[channel].set(input[channel]);
            else if (input.length > 0)
                this.channels[channel].set(input[0]);
            else
                this.channels[channel].fill(0);
        }

        const driveValues = parameters[drive.identifier];
        this.driveValues.set(driveValues);
        this.engine.torva_process(this.handle, frames, driveValues.length);

        for (let channel = 0; channel < output.length; ++channel)
            output[channel].set(this.channels[Math.min(channel, this.channels.length - 1)]);

        return true;
    }
}

registerProcessor("torva", TorvaProcessor);
