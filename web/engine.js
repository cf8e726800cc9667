// The engine, torva.wasm, as the worklet and torva.js instantiate it: a plain WebAssembly
// module with the C interface of Source/Web/WebEngine.h and nothing of emscripten's
// JavaScript around it. It imports two functions only.

/** What torva.wasm imports. */
export function engineImports() {
    return {
        // The memory grows only while an engine is made, before any view of it is taken.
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
