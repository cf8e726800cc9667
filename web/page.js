// The try-out page: a file decoded as torva-render reads it (torva.js's decodeAudioFile), or
// live input, played through Torva's node, the panel's knob on Drive, the settings of the
// plug-in's menu in the panel's and the page's own, Torva's own bypass for the dry signal, the
// processed file rendered offline for download, and beside the panel, the transfer curve at the
// knob's Drive and the spectrum of what plays.

import { audioInputs, createLevelMeter, openInput, releaseInput, roundTrip, roundTripText } from "./live-input.js";
import { createPanel } from "./panel.js";
import { createSpectrumPicture } from "./spectrum.js";
import { AudioFileError, createTorvaNode, decodeAudioFile, renderOffline, settings, version } from "./torva.js";
import { createCurvePicture } from "./transfer-curve.js";
import { encodeWav, wavFormats } from "./wav.js";

/** Files longer than this are refused: the whole file is decoded into memory. */
const longestSeconds = 3600;

const $ = (id) => document.getElementById(id);
const rowOf = (identifier) => settings.find((setting) => setting.identifier === identifier);

let context = null;
let node = null;
let decoded = null;
let fileName = "";
let source = null;

/** The live input's stream while it plays, and whether the feedback warning was seen. */
let stream = null;
let warnedOfFeedback = false;

/** While live input plays, the round trip's latency is told again every second (the output's
    may change: other headphones, another device).
*/
let roundTripTimer = 0;

const chosen = { drive: rowOf("drive").range.defaultValue };

const curve = createCurvePicture($("curve"), { drive: chosen.drive });
const spectrum = createSpectrumPicture($("spectrum"));
const level = createLevelMeter($("level"), $("level-text"));

function say(text, kind = "error") {
    $("message").textContent = text;
    $("message").className = kind;
}

/** The settings of the plug-in's menu: the panel's menu and the page's own menus, kept in step. */
const menuSettings = settings.filter((setting) => setting.inMenu);

for (const setting of menuSettings)
    chosen[setting.identifier] = setting.choices[0].value;

function choose(identifier, value) {
    chosen[identifier] = value;
    $(identifier).value = String(value);
    node?.setSettings({ [identifier]: value });
}

const panel = createPanel($("panel"), {
    version,
    drive: chosen.drive,
    onDrive(value) {
        chosen.drive = value;
        curve.setDrive(value);
        node?.parameters.get("drive").setValueAtTime(value, context.currentTime);
    },
    choices: chosen,
    onChoice: choose,
});

// The page's menus, labelled as the plug-in's menu labels its sections and items.
for (const setting of menuSettings) {
    const label = document.createElement("label");
    const select = document.createElement("select");
    select.id = setting.identifier;

    for (const choice of setting.choices)
        select.append(new Option(choice.label, String(choice.value)));

    select.addEventListener("change", () => {
        choose(setting.identifier, Number(select.value));
        panel.setChoice(setting.identifier, chosen[setting.identifier]);
    });
    label.append(`${setting.name} `, select);
    $("settings").append(label);
}

for (const [format, { label }] of Object.entries(wavFormats))
    $("format").append(new Option(label, format));

$("processed").addEventListener("change", () => node?.setSettings({ bypass: !$("processed").checked }));

/** The page's context, made when a file is opened (its rate is the device's, which compressed
    files are decoded at) or played, whichever comes first; it starts on Play.
*/
function audioContext() {
    context ??= new AudioContext();
    return context;
}

async function ensureNode() {
    if (node === null) {
        node = await createTorvaNode(audioContext(), { ...chosen, bypass: !$("processed").checked });
        node.connect(context.destination);
        node.connect(spectrum.analysersFor(context).wet);
        node.addEventListener("latency", showRoundTrip);
    }

    await context.resume();
}

async function open(file) {
    stop();
    decoded = null;
    $("play").disabled = $("download").disabled = true;
    say("");

    // The length first, from the file's header, before decoding it all into memory.
    const seconds = await durationOf(file);

    if (seconds > longestSeconds) {
        say(`"${file.name}" is longer than an hour (${Math.round(seconds / 60)} minutes); the page takes files of up to an hour.`);
        return;
    }

    let audio;

    try {
        // WAV, AIFF and FLAC at their own rate, as torva-render reads them; other formats at the
        // device's rate, which the page plays at.
        audio = await decodeAudioFile(file, { sampleRate: audioContext().sampleRate, longestSeconds });
    } catch (error) {
        say(error instanceof AudioFileError ? `${error.message.replace(/^the file/, `"${file.name}"`)}.` : `"${file.name}" could not be decoded: ${error.message}`);
        return;
    }

    const [first] = audio.channels;
    let buffer;

    try {
        buffer = new AudioBuffer({ numberOfChannels: audio.channels.length, length: first.length, sampleRate: audio.sampleRate });
        audio.channels.forEach((channel, index) => buffer.copyToChannel(channel, index));
    } catch {
        say(first.length === 0 ? `"${file.name}" holds no audio.` : `"${file.name}" is at ${audio.sampleRate} Hz, a rate this browser does not play.`);
        return;
    }

    decoded = { ...audio, buffer };
    fileName = file.name.replace(/\.[^.]*$/, "");
    $("play").disabled = $("download").disabled = false;
    say(`"${file.name}": ${audio.channels.length === 1 ? "mono" : "stereo"}, ${audio.sampleRate} Hz, ${buffer.duration.toFixed(1)} s`, "info");
}

/** The file's length in seconds as a media element reads it from the header, or 0 where it
    cannot (decodeAudioFile then decides).
*/
function durationOf(file) {
    return new Promise((resolve) => {
        const audio = new Audio();
        const url = URL.createObjectURL(file);
        const done = (seconds) => {
            URL.revokeObjectURL(url);
            audio.removeAttribute("src");
            resolve(Number.isFinite(seconds) ? seconds : 0);
        };
        audio.preload = "metadata";
        audio.onloadedmetadata = () => done(audio.duration);
        audio.onerror = () => done(0);
        audio.src = url;
    });
}

/** The source plays through Torva into the speakers, and into the pictures. */
function play(playing) {
    source = playing;
    source.connect(node);
    source.connect(spectrum.analysersFor(context).dry);
    spectrum.play();
    $("play").textContent = "Stop";
}

/** Stops what plays; a live input's device is released. */
function stop() {
    if (source instanceof AudioBufferSourceNode)
        source.stop();

    source?.disconnect();
    source = null;
    releaseInput(stream);
    stream = null;
    level.stop();
    spectrum.stop();
    clearInterval(roundTripTimer);
    $("latency").textContent = "Latency: shown while live input plays.";
    $("play").textContent = "Play";
}

/** Before the first live play, the warning about feedback: resolves to whether to play. */
function acceptFeedbackWarning() {
    if (warnedOfFeedback)
        return Promise.resolve(true);

    const dialog = $("feedback");
    dialog.returnValue = "";
    dialog.showModal();
    return new Promise((resolve) =>
        dialog.addEventListener(
            "close",
            () => {
                warnedOfFeedback = dialog.returnValue === "play";
                resolve(warnedOfFeedback);
            },
            { once: true },
        ),
    );
}

const sayLive = (text) => ($("live-message").textContent = text);

/** Plays the chosen input through Torva; where it cannot open, says why and changes nothing. */
async function playLive() {
    if (!(await acceptFeedbackWarning()))
        return;

    let opened;
    $("play").disabled = true; // while the browser asks and opens

    try {
        opened = await openInput($("input").value);
    } catch (error) {
        sayLive(error.message);
        return;
    } finally {
        showPlayable();
    }

    // Another source may have been chosen, or have started, while the browser asked.
    if (!liveChosen() || source !== null) {
        releaseInput(opened);
        return;
    }

    sayLive("");
    await ensureNode();
    stream = opened;
    const input = new MediaStreamAudioSourceNode(context, { mediaStream: stream });
    input.connect(level.analyserFor(context));
    level.start();
    play(input);

    const track = stream.getAudioTracks()[0];
    track.addEventListener("ended", () => {
        // Unplugged, or taken away by the system: the device is gone, and so is the sound.
        if (stream?.getAudioTracks()[0] === track) {
            stop();
            sayLive("The audio input stopped: it was unplugged or the system took it away. Choose an input and press Play again.");
            listInputs();
        }
    });

    showRoundTrip();
    roundTripTimer = setInterval(showRoundTrip, 1000);
    listInputs();
}

function showRoundTrip() {
    if (stream !== null)
        $("latency").textContent = roundTripText(roundTrip(context, stream, node.latency));
}

/** The input menu: the browser's default, then every input by name once the browser allows. */
async function listInputs() {
    const menu = $("input");
    const kept = menu.value;

    try {
        const inputs = await audioInputs();
        menu.replaceChildren(new Option("The browser's default", ""), ...inputs.map(({ deviceId, label }) => new Option(label, deviceId)));
        menu.value = inputs.some((input) => input.deviceId === kept) ? kept : "";
    } catch {
        // The menu keeps what it has.
    }
}

const liveChosen = () => $("controls").dataset.source === "live";

/** Play takes live input at any time, a file once one is decoded. */
const showPlayable = () => ($("play").disabled = !liveChosen() && decoded === null);

for (const radio of document.querySelectorAll("input[name=source]"))
    radio.addEventListener("change", () => {
        stop();
        $("controls").dataset.source = radio.value;
        showPlayable();
    });

$("input").addEventListener("change", () => {
    if (stream !== null) {
        stop();
        playLive();
    }
});

navigator.mediaDevices?.addEventListener?.("devicechange", listInputs);
listInputs();

$("play").addEventListener("click", async () => {
    if (source !== null)
        return stop();

    if (liveChosen())
        return playLive();

    await ensureNode();
    play(new AudioBufferSourceNode(context, { buffer: decoded.buffer, loop: true }));
    source.start();
});

$("download").addEventListener("click", async () => {
    // The file's line comes back once the file is saved.
    const fileLine = [$("message").textContent, $("message").className];
    $("download").disabled = true;
    say("Rendering…", "info");

    try {
        // As a host renders: the factor "When rendering" chooses, where it chooses one.
        const rendered = await renderOffline(decoded.channels, decoded.sampleRate, chosen);
        const link = document.createElement("a");
        link.href = URL.createObjectURL(encodeWav(rendered, decoded.sampleRate, $("format").value));
        link.download = `${fileName}-torva.wav`;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
        say(...fileLine);
    } catch (error) {
        say(`The render failed: ${error.message}`);
    } finally {
        $("download").disabled = false;
    }
});

$("file").addEventListener("change", () => $("file").files[0] && open($("file").files[0]));

const drop = $("drop");
drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");

    if (event.dataTransfer.files[0])
        open(event.dataTransfer.files[0]);
});
