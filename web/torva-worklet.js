// Torva's AudioWorkletProcessor: the engine (torva.wasm) on the audio rendering thread.
//
// Everything is made in the constructor (WorkletEngine: the engine's instance, its filters
// and buffers); process() allocates nothing: one quantum's input and Drive values into the
// engine, the engine, its output out.
//
// processorOptions: { module (the compiled torva.wasm), channels (1 or 2), settings
// ([row, value] pairs, as torva.js validated them), offline (rendering offline) }.
// Messages in: { type: "settings", settings: [[row, value], ...] }. Messages out:
// { type: "ready", latency }, { type: "latency", latency } when it changes, and
// { type: "error", message } for a setting the engine refused.

import { WorkletEngine } from "./engine.js";
import { settings } from "./settings.js";

const drive = settings.find((setting) => setting.identifier === "drive");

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

        this.engine = new WorkletEngine(module, sampleRate, channels);
        this.engine.setOffline(offline);
        this.apply(initial);
        this.latency = this.engine.latency;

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
            if (!this.engine.set(row, value))
                this.port.postMessage({ type: "error", message: `the engine refused ${value} for row ${row}` });
    }

    reportLatency() {
        const latency = this.engine.latency;

        if (latency !== this.latency) {
            this.latency = latency;
            this.port.postMessage({ type: "latency", latency });
        }
    }

    process(inputs, outputs, parameters) {
        this.engine.process(inputs[0], outputs[0], parameters[drive.identifier]);
        return true;
    }
}

registerProcessor("torva", TorvaProcessor);
