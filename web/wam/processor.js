// Torva's Web Audio Module processor, on the audio rendering thread: the engine
// (WorkletEngine) as a WamProcessor of the Web Audio Module SDK, which the module's node
// registers in the worklet before this (WamNode.addModules), under the module's identifier.
//
// Drive is the module's one parameter, a float as the plug-in holds it, without smoothing:
// an automation event sets it from its own sample on, and the curve reads it for every
// sample and the level compensation once per render quantum, as in torva-worklet.js. The
// other settings of the table are the module's state and its panel's menu, not parameters.
//
// Requests beside the SDK's: "get/settings" ({ drive, the value of each setting in the menu, latency }),
// "set/settings" (content: [[row, value], ...]); "set/state" answers { error } for bytes
// that the plug-in would not restore.

import { WorkletEngine } from "../engine.js";
import { driveText } from "../drive.js";
import { settings } from "../settings.js";
import descriptor from "./descriptor.js";

const driveRow = settings.find((setting) => setting.identifier === "drive");
const menuSettings = settings.filter((setting) => setting.inMenu);

const scope = globalThis.webAudioModules.getModuleScope(descriptor.identifier);
const { WamProcessor, WamParameterInfo } = scope;

/** Drive's parameter information, with the text hosts show for it ("20 %"). */
class DriveInfo extends WamParameterInfo {
    valueString(value) {
        return driveText(value);
    }
}

class TorvaWamProcessor extends WamProcessor {
    constructor(options) {
        super(options);
        const { engine, channels, offline } = options.processorOptions;
        this.engine = new WorkletEngine(engine, sampleRate, channels);
        this.engine.setOffline(offline);

        this.requests = {
            "get/settings": () => this.describe(),
            "set/settings": (changes) => {
                for (const [row, value] of changes)
                    if (!this.engine.set(row, value))
                        throw new RangeError(`Torva's engine does not offer ${value} for row ${row}`);

                return this.describe();
            },
            "set/state": ({ state }) => {
                const restored = state instanceof Uint8Array ? this.engine.restoreState(state) : null;

                if (restored === null)
                    throw new TypeError("this is not a state of Torva's (the plug-in's saved settings)");

                if (restored.drive !== undefined)
                    this._setParameterValue({ id: driveRow.identifier, value: restored.drive, normalized: false }, false);

                return undefined;
            },
        };
    }

    _generateWamParameterInfo() {
        const { minimum, maximum, defaultValue } = driveRow.range;
        return {
            [driveRow.identifier]: new DriveInfo(driveRow.identifier, {
                type: "float",
                label: driveRow.name,
                defaultValue: Math.fround(defaultValue),
                minValue: minimum,
                maxValue: maximum,
            }),
        };
    }

    /** Parameter values as the plug-in holds them: floats, set at once. */
    _setParameterValue({ id, value, normalized }, interpolate) {
        const info = this._parameterInfo[id];

        if (info !== undefined)
            super._setParameterValue({ id, value: Math.fround(normalized ? info.denormalize(value) : value), normalized: false }, false);
    }

    get drive() {
        return this._parameterState[driveRow.identifier].value;
    }

    /** Drive and the settings of the menu as they are, with the latency they make. */
    describe() {
        const values = Object.fromEntries(menuSettings.map((setting) => [setting.identifier, this.engine.get(setting.row)]));
        return { drive: this.drive, ...values, latency: this.engine.latency };
    }

    getCompensationDelay() {
        return this.engine.latency;
    }

    _getState() {
        return this.engine.saveState(this.drive);
    }

    async _onMessage(message) {
        const { id, request, content } = message.data;
        const handle = request !== undefined ? this.requests[request] : undefined;

        if (handle === undefined)
            return super._onMessage(message);

        let reply;

        try {
            reply = handle(content);
        } catch (error) {
            reply = { error: error.message };
        }

        this.port.postMessage({ id, response: request, content: reply });
    }

    /** Each slice between events holds Drive as the events left it. */
    _process(startSample, endSample) {
        this.engine.driveValues.fill(this.drive, startSample, endSample);
    }

    process(inputs, outputs, parameters) {
        const alive = super.process(inputs, outputs, parameters);

        if (this._initialized && !this._destroyed)
            this.engine.process(inputs[0], outputs[0], this.engine.driveValues);

        return alive;
    }
}

try {
    registerProcessor(descriptor.identifier, TorvaWamProcessor);
} catch (error) {
    // Registered already: the module came into this context again.
    if (error.name !== "NotSupportedError")
        throw error;
}
