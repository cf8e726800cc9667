// The engine, torva.wasm: a plain WebAssembly module with the C interface of
// Source/Web/WebEngine.h and nothing of emscripten's JavaScript around it. torva.js compiles
// it once per page; the audio worklets (torva-worklet.js, the Web Audio Module's processor)
// run it through WorkletEngine.

/** What torva.wasm imports: two functions only. */
export function engineImports() {
    return {
        // The memory grows only while an engine is made or a state is saved or restored,
        // and WorkletEngine takes its views again after each of those.
        env: { emscripten_notify_memory_growth() {} },
        wasi_snapshot_preview1: {
            proc_exit(code) {
                throw new Error(`Torva's engine stopped (exit code ${code})`);
            },
        },
    };
}

/** The exports of a ready instance (its static constructors run). */
export function engineExports(instance) {
    instance.exports._initialize();
    return instance.exports;
}

let compiled = null;

/** torva.wasm, beside this module, compiled once for the page. */
export function compileEngine() {
    compiled ??= fetch(new URL("torva.wasm", import.meta.url))
        .then((response) => {
            if (!response.ok)
                throw new Error(`cannot load Torva's engine (${response.status} ${response.statusText})`);

            return response.arrayBuffer();
        })
        .then((bytes) => WebAssembly.compile(bytes));
    return compiled;
}

/** Samples in a render quantum: the engine's block. */
export const quantum = 128;

/**
 * One engine on the audio rendering thread, made with its buffers and everything it needs:
 * process() allocates nothing. Its memory grows only in the state functions, after which
 * the views are taken again (outside process()).
 */
export class WorkletEngine {
    /** module: the compiled torva.wasm; channels: 1 or 2. */
    constructor(module, sampleRate, channels) {
        this.exports = engineExports(new WebAssembly.Instance(module, engineImports()));
        this.handle = this.exports.torva_create(sampleRate, channels, quantum);

        if (this.handle === 0)
            throw new Error(`Torva's engine takes 1 or 2 channels, not ${channels}`);

        this.channelCount = channels;
        this.takeViews();
    }

    takeViews() {
        const memory = this.exports.memory.buffer;
        this.channels = [];

        for (let channel = 0; channel < this.channelCount; ++channel)
            this.channels.push(new Float32Array(memory, this.exports.torva_channel(this.handle, channel), quantum));

        /** The quantum's Drive values, one for each sample; process() reads them from here. */
        this.driveValues = new Float32Array(memory, this.exports.torva_drive_values(this.handle), quantum);
    }

    /** Sets one setting by its row in the table and its engine value; false if not on offer. */
    set(row, value) {
        return this.exports.torva_set_setting(this.handle, row, value) !== 0;
    }

    /** A setting's value by its row: Drive's setting, the bypass's 0 or 1, a choice's value. */
    get(row) {
        return this.exports.torva_get_setting(this.handle, row);
    }

    /** Rendering offline, as a host tells a plug-in: the rendering factor applies. */
    setOffline(offline) {
        this.exports.torva_set_rendering_offline(this.handle, offline ? 1 : 0);
    }

    /** The latency of the settings in use, in samples. */
    get latency() {
        return this.exports.torva_latency(this.handle);
    }

    /**
     * One render quantum from the input's channels to the output's. driveValues: one value
     * for the quantum, or one for each sample (this.driveValues, or an AudioParam's array).
     * A missing input is silence, a mono input feeds both channels. A quantum of another
     * size (which no context makes today) leaves the output silent.
     */
    process(input, output, driveValues) {
        if (output.length > 0 && output[0].length !== quantum)
            return;

        for (let channel = 0; channel < this.channelCount; ++channel) {
            if (channel < input.length)
                this.channels[channel].set(input[channel]);
            else if (input.length > 0)
                this.channels[channel].set(input[0]);
            else
                this.channels[channel].fill(0);
        }

        if (driveValues !== this.driveValues)
            this.driveValues.set(driveValues);

        this.exports.torva_process(this.handle, quantum, driveValues.length);

        for (let channel = 0; channel < output.length; ++channel)
            output[channel].set(this.channels[Math.min(channel, this.channelCount - 1)]);
    }

    /** The plug-in's saved state of this Drive and the engine's settings: its bytes. */
    saveState(drive) {
        const length = this.exports.torva_save_state(this.handle, drive);
        const bytes = new Uint8Array(this.exports.memory.buffer, this.exports.torva_state_data(this.handle), length).slice();
        this.takeViews();
        return bytes;
    }

    /**
     * Restores the plug-in's saved state as the plug-in does: null for bytes it does not
     * take (nothing changes), otherwise { drive } with the Drive it holds, or undefined where
     * it holds none; the settings are the state's.
     */
    restoreState(bytes) {
        const buffer = this.exports.torva_state_buffer(this.handle, bytes.length);
        new Uint8Array(this.exports.memory.buffer, buffer, bytes.length).set(bytes);
        const result = this.exports.torva_restore_state(this.handle, bytes.length);
        this.takeViews();

        if (result < 0)
            return null;

        return { drive: result > 0 ? this.exports.torva_restored_drive(this.handle) : undefined };
    }
}
