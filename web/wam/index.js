// Torva as a Web Audio Module 2: the module's default export, a WebAudioModule of the SDK
// (bundled beside it in sdk/, as the API is in api/), for any host of the standard.
//
//   import Torva from "./wam/index.js";
//   const torva = await Torva.createInstance(hostGroupId, audioContext);
//   source.connect(torva.audioNode).connect(audioContext.destination);
//   const state = await torva.audioNode.getState(); // the plug-in's saved settings, in base64
//   element.append(await torva.createGui());
//
// Its node is Torva's engine in the audio worklet (processor.js); Drive is its parameter
// ("drive"), the other settings of the table are its state and its panel's menu, and its
// state is the plug-in's saved settings, byte for byte, in base64 as LV2 hosts keep them.

import { getWamParameterInfo, WamNode, WebAudioModule } from "./sdk/index.js";
import { compileEngine } from "../engine.js";
import { driveText } from "../drive.js";
import { settings } from "../settings.js";
import descriptor from "./descriptor.js";

const driveRow = settings.find((setting) => setting.identifier === "drive");
const menuSettings = settings.filter((setting) => setting.inMenu);
const WamParameterInfo = getWamParameterInfo();

/** Drive's parameter information on the main thread, with its text, as the processor's. */
class DriveInfo extends WamParameterInfo {
    valueString(value) {
        return driveText(value);
    }
}

const toBase64 = (bytes) => btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join(""));

function fromBase64(text) {
    try {
        return Uint8Array.from(atob(text), (character) => character.charCodeAt(0));
    } catch {
        return null;
    }
}

/** The context's worklet modules, added once for each context. */
const modulesAdded = new WeakMap();

/** Torva's WamNode: the SDK's, with the plug-in's state and Torva's settings. */
class TorvaWamNode extends WamNode {
    static addModules(context, moduleId) {
        if (!modulesAdded.has(context))
            modulesAdded.set(
                context,
                (async () => {
                    try {
                        await super.addModules(context, moduleId);
                        await context.audioWorklet.addModule(new URL("./processor.js", import.meta.url));
                    } catch (error) {
                        throw new Error(`Torva's processor did not load (has the host set up the Web Audio Modules in this context?): ${error.message}`);
                    }
                })(),
            );

        return modulesAdded.get(context);
    }

    /** A request of Torva's own to the processor; its { error } a thrown Error. */
    async request(request, content) {
        const id = this._generateMessageId();
        const reply = await new Promise((resolve) => {
            this._pendingResponses[id] = resolve;
            this.port.postMessage({ id, request, content });
        });

        if (reply?.error !== undefined)
            throw new Error(`Torva: ${reply.error}`);

        return reply;
    }

    /** The plug-in's saved settings of Drive and the settings, in base64. */
    async getState() {
        return toBase64(await super.getState());
    }

    /** Restores a state of getState's, or the plug-in's saved settings in base64 (from an
        LV2 session, say), as the plug-in restores them; anything else is an error and
        changes nothing.
    */
    async setState(state) {
        const bytes = typeof state === "string" ? fromBase64(state) : null;

        if (bytes === null)
            throw new TypeError("Torva's state is the plug-in's saved settings in base64, as getState() gives them");

        const reply = await super.setState(bytes);

        if (reply?.error !== undefined)
            throw new Error(`Torva: ${reply.error}`);
    }

    async getParameterInfo(...parameterIds) {
        const infos = await super.getParameterInfo(...parameterIds);
        return Object.fromEntries(Object.entries(infos).map(([id, info]) => [id, id === driveRow.identifier ? new DriveInfo(id, info) : info]));
    }

    /** Drive, the value of each setting in the panel's menu (oversampling, renderOversampling,
        filters, dcFilter) and the latency in samples.
    */
    getSettings() {
        return this.request("get/settings");
    }

    /** Changes settings of the panel's menu, by identifier and value or label as torva.js
        takes them: setSettings({ oversampling: "8x" }). A setting or value not on offer is an
        error.
    */
    setSettings(changes) {
        const rows = Object.entries(changes).map(([identifier, value]) => {
            const setting = menuSettings.find((s) => s.identifier === identifier);

            if (setting === undefined)
                throw new RangeError(`Torva's module has no setting "${identifier}"; it has ${menuSettings.map((s) => `"${s.identifier}"`).join(", ")}`);

            const choice = setting.choices.find((c) => c.value === value || c.label === value);

            if (choice === undefined)
                throw new RangeError(`Torva's "${identifier}" takes ${setting.choices.map((c) => `"${c.label}" (${c.value})`).join(", ")}, not ${JSON.stringify(value)}`);

            return [setting.row, choice.value];
        });

        return this.request("set/settings", rows);
    }
}

export default class TorvaWam extends WebAudioModule {
    constructor(groupId, audioContext) {
        super(groupId, audioContext);
        this._descriptor = { ...this._descriptor, ...descriptor };
        this._guiModuleUrl = new URL("./gui.js", import.meta.url).href;
    }

    async createAudioNode(initialState) {
        const context = this.audioContext;
        const [engine] = await Promise.all([compileEngine(), TorvaWamNode.addModules(context, this.moduleId)]);
        const node = new TorvaWamNode(this, {
            numberOfInputs: 1,
            numberOfOutputs: 1,
            outputChannelCount: [2],
            channelCount: 2,
            channelCountMode: "explicit",
            channelInterpretation: "speakers",
            processorOptions: {
                engine,
                channels: 2,
                offline: typeof OfflineAudioContext !== "undefined" && context instanceof OfflineAudioContext,
            },
        });
        await node._initialize();

        if (initialState !== undefined)
            await node.setState(initialState);

        return node;
    }

    /** initialState: a state of getState's. */
    async initialize(initialState) {
        if (!this._audioNode)
            this.audioNode = await this.createAudioNode(initialState);

        this.initialized = true;
        return this;
    }

    destroyGui(element) {
        this._loadGui().then(({ destroyElement }) => destroyElement(element));
    }
}
