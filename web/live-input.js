// Live input for the page: a microphone or line-in through Torva, as the browser offers it.
// The input is asked for as it is (echo cancellation, noise suppression and automatic gain
// spoil an instrument's sound), in two channels where it has them; what goes wrong (no
// permission, no device, a device in use) gets a plain sentence; the level is shown in a
// meter, and the round trip's latency from the parts the browser reports.

/** The input as it is: none of the processing that browsers apply for calls. */
export const inputConstraints = {
    echoCancellation: false,
    noiseSuppression: false,
    autoGainControl: false,
    channelCount: { ideal: 2 },
};

/** A failure to open the input, its message a sentence for the page. */
export class LiveInputError extends Error {
    name = "LiveInputError";
}

/** The sentence for what getUserMedia rejected with. */
function messageFor(error) {
    switch (error?.name) {
        case "NotAllowedError":
        case "SecurityError":
            return "The browser did not allow this page to use an audio input. Allow the microphone for this page in the browser's site settings, then press Play again.";
        case "NotFoundError":
        case "OverconstrainedError":
            return "No audio input was found. Connect a microphone or line-in (or choose another input), then press Play again.";
        case "NotReadableError":
        case "AbortError":
            return "The audio input could not be opened: another program may be using it, or the system refused it.";
        default:
            return `The audio input could not be opened (${error?.message || error?.name || "no reason given"}).`;
    }
}

/**
 * The input with this device identifier ("" for the browser's default), as it is: resolves
 * to its MediaStream once the browser has asked for permission and opened it, or rejects
 * with a LiveInputError.
 */
export async function openInput(deviceId = "") {
    if (!navigator.mediaDevices?.getUserMedia)
        throw new LiveInputError("This browser offers this page no audio input (browsers offer them to pages from https:// or 127.0.0.1 only).");

    try {
        return await navigator.mediaDevices.getUserMedia({
            audio: { ...inputConstraints, ...(deviceId ? { deviceId: { exact: deviceId } } : {}) },
        });
    } catch (error) {
        throw new LiveInputError(messageFor(error));
    }
}

/** Stops every track of the stream: the browser releases the device (its light goes off). */
export function releaseInput(stream) {
    for (const track of stream?.getTracks() ?? [])
        track.stop();
}

/** The audio inputs: [{ deviceId, label }], named once the browser has allowed one. */
export async function audioInputs() {
    const devices = (await navigator.mediaDevices?.enumerateDevices?.()) ?? [];
    return devices.filter((device) => device.kind === "audioinput" && device.label !== "").map(({ deviceId, label }) => ({ deviceId, label }));
}

/**
 * The round trip's latency in milliseconds from the parts the browser reports: the input's
 * (its track's settings; undefined where the browser does not say), Torva's (its samples at
 * the context's rate) and the output's (the context's base and output latencies).
 */
export function roundTrip(context, stream, torvaSamples) {
    const reported = stream?.getAudioTracks()[0]?.getSettings().latency;
    const input = typeof reported === "number" && Number.isFinite(reported) ? reported * 1000 : undefined;
    const torva = (torvaSamples / context.sampleRate) * 1000;
    const output = ((context.baseLatency || 0) + (context.outputLatency || 0)) * 1000;
    return { input, torva, output, total: (input ?? 0) + torva + output };
}

export function roundTripText({ input, torva, output, total }) {
    const ms = (value) => `${value < 10 ? value.toFixed(1) : Math.round(value)} ms`;
    return input === undefined
        ? `Latency: ${ms(total)} through Torva and the output (Torva ${ms(torva)}, output ${ms(output)}); the browser does not report the input's.`
        : `Round trip: ${ms(total)} (input ${ms(input)}, Torva ${ms(torva)}, output ${ms(output)}), as the browser reports them.`;
}

/** How fast the meter falls after a peak, in decibels a second. */
const fallPerSecond = 24;

/** The meter's lowest level. */
const meterFloor = -60;

/**
 * The input's level: a <meter> (from -60 to 0 dBFS) and its text, from an analyser on the
 * input, read once a frame on the page's thread while the input plays.
 */
export function createLevelMeter(meter, text) {
    let analyser = null, samples = null, frame = 0, shown = meterFloor, then = 0;

    function show(level) {
        meter.value = Math.max(level, meterFloor);
        text.textContent = level <= meterFloor ? "below \u221260 dBFS" : level >= 0 ? "0 dBFS: clipping, turn the input down" : `${Math.round(level).toString().replace("-", "\u2212")} dBFS`;
    }

    function update(now) {
        analyser.getFloatTimeDomainData(samples);
        let peak = 0;

        for (const sample of samples)
            peak = Math.max(peak, Math.abs(sample));

        const level = peak > 0 ? 20 * Math.log10(peak) : -Infinity;
        shown = Math.max(level, shown - (fallPerSecond * (now - then)) / 1000);
        then = now;
        show(shown);
        frame = requestAnimationFrame(update);
    }

    show(-Infinity);

    return {
        /** The analyser to connect the input to, one for the context. */
        analyserFor(context) {
            if (analyser?.context !== context) {
                analyser = new AnalyserNode(context, { fftSize: 2048 });
                samples = new Float32Array(analyser.fftSize);
            }

            return analyser;
        },

        start() {
            cancelAnimationFrame(frame);
            shown = meterFloor;
            then = performance.now();
            frame = requestAnimationFrame(update);
        },

        stop() {
            cancelAnimationFrame(frame);
            frame = 0;
            show(-Infinity);
        },
    };
}
