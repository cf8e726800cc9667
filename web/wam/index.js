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
// state is the plug-in's saved settings, byte for byte, in standard base64. setState also
// takes the text that the LV2 plug-in stores in a session, JUCE's own base-64.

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

/** JUCE's base-64 alphabet (MemoryBlock::toBase64Encoding): each character's six bits, by its
    code less 43 ("+"); the characters between its letters and digits read as 0.
*/
const juceBase64Values = [
    63, 0, 0, 0, 0, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 0, 0, 0, 0, 0, 0, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
];

/**
 * The bytes of the text that the LV2 plug-in stores, JUCE's own base-64
 * ("50.VMjLgfB....OVUz..."): the byte count, a dot, and six bits a character, least significant
 * bit first, up to a terminating zero if there is one. Read as the LV2 plug-in reads it: the
 * count believed only where the characters can hold it, other characters skipped as JUCE skips
 * them. null where it is not such text.
 */
function fromJuceBase64(text) {
    let bytes = new TextEncoder().encode(text);
    const end = bytes.indexOf(0);
    bytes = end >= 0 ? bytes.subarray(0, end) : bytes;
    const dot = bytes.indexOf(".".charCodeAt(0));

    if (dot <= 0 || dot > 9 || !bytes.subarray(0, dot).every((c) => c >= 0x30 && c <= 0x39))
        return null;

    const count = Number(new TextDecoder().decode(bytes.subarray(0, dot)));
    const characters = bytes.length - dot - 1;

    if (count > Math.floor((characters * 6) / 8) + 1)
        return null;

    const decoded = new Uint8Array(count);
    let bit = 0;

    for (const c of bytes.subarray(dot + 1)) {
        const index = c - 43;

        if (index < 0 || index >= juceBase64Values.length)
            continue;

        for (let i = 0; i < 6; ++i, ++bit)
            if ((juceBase64Values[index] >> i) & 1 && bit >> 3 < count)
                decoded[bit >> 3] |= 1 << (bit & 7);
    }

    return decoded;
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

    /** Restores a state of getState's (the plug-in's saved settings in standard base64), or
        the text the LV2 plug-in stores in a session (JUCE's base-64, "50.VMjLgfB..."), as the
        plug-in restores it; anything else is an error and changes nothing.
    */
    async setState(state) {
        // Standard base64 has no dot; JUCE's text always has one, after the byte count.
        const bytes = typeof state !== "string" ? null : state.includes(".") ? fromJuceBase64(state) : fromBase64(state);

        if (bytes === null)
            throw new TypeError("Torva's state is the plug-in's saved settings in base64, as getState() gives them, or the LV2 plug-in's state text");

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

    /** initialState: a state of getState's, or the LV2 plug-in's state text. */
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
