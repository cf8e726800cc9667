// A recorder for the tests: its two inputs (two channels each, mixed up as Torva's node mixes
// them), quantum by quantum in step, for processorOptions.frames frames, then posted as
// { inputs: [[left, right], [left, right]] }. Both inputs of a quantum are recorded in the
// same call, so what goes into a node and what comes out of it line up sample for sample.

class TapProcessor extends AudioWorkletProcessor {
    constructor({ processorOptions: { frames } }) {
        super();
        this.frames = frames;
        this.recorded = [0, 1].map(() => [new Float32Array(frames), new Float32Array(frames)]);
        this.at = 0;
    }

    process(inputs) {
        if (this.at >= this.frames)
            return false;

        const count = Math.min(128, this.frames - this.at);

        this.recorded.forEach((channels, input) =>
            channels.forEach((channel, index) => {
                const from = inputs[input][index] ?? inputs[input][0];

                if (from !== undefined)
                    channel.set(from.subarray(0, count), this.at);
            }),
        );

        this.at += count;

        if (this.at >= this.frames)
            this.port.postMessage({ inputs: this.recorded });

        return true;
    }
}

registerProcessor("tap", TapProcessor);
