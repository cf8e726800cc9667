// Torva's panel, drawn from the plug-in's own artwork (images/, at 1x, 2x and 3x, which the
// browser picks for the screen's density): 300 by 300 CSS pixels, the glow as bright as Drive
// is high, the version and the oversampling factor beside the knob, and the knob as the
// plug-in's: dragged up and down (250 pixels for the whole range), turned with the wheel,
// stepped with the keyboard, back to the default on a double click or Delete.
//
//   const panel = createPanel(element, { version, drive: 0.2, onDrive: (value) => ... });
//   panel.setDrive(value); panel.setFactor(8);

import { settings } from "./settings.js";

const driveRow = settings.find((setting) => setting.identifier === "drive");
const oversamplingRow = settings.find((setting) => setting.identifier === "oversampling");
const { minimum, maximum, defaultValue } = driveRow.range;

/** The knob's default, where a double click returns (a double, as the plug-in's knob counts). */
const defaultOnTheKnob = 0.2;

/** Pixels of vertical drag for the whole range, as the plug-in's knob. */
const dragPixelsForRange = 250;

/** What the wheel turns per notch (a wheel's notch is 100 pixels of deltaY in Chromium),
    as the plug-in's knob turns per notch on Linux.
*/
const wheelRangePerPixel = (0.15 * (50 / 256)) / 100;

const clamp = (value) => Math.min(Math.max(value, minimum), maximum);

/** Drive as the plug-in shows it: whole percent, truncated, computed in float. */
export function driveText(value) {
    const percent = Math.fround(Math.fround(value) * 100);
    return `${Number.isNaN(percent) ? 0 : Math.trunc(percent)} %`;
}

/** The float nearest percent / 100 that shows as that percentage, as the plug-in finds it. */
export function driveForPercent(percent) {
    const quotient = Math.fround(percent / 100);
    let value = quotient;

    for (let step = 0; step < 8; ++step) {
        const shown = Math.trunc(Math.fround(value * 100));

        if (shown === percent)
            return value;

        const up = Math.abs(shown) < Math.abs(percent) === percent > 0;
        value = nextFloat(value, up);
    }

    return quotient;
}

function nextFloat(value, up) {
    const bits = new Float32Array([value]);
    const word = new Int32Array(bits.buffer);

    if (value === 0)
        return up ? 1.401298464324817e-45 : -1.401298464324817e-45;

    word[0] += (value > 0) === up ? 1 : -1;
    return bits[0];
}

/** The knob's pointer angle at a value, in degrees: 270 degrees of travel, 0.5 upright. */
const pointerDegrees = (value) => (value - 0.5) * 6 * 45;

function picture(name, className) {
    const image = document.createElement("img");
    image.src = `images/${name}.png`;
    image.srcset = `images/${name}.png 1x, images/${name}_2x.png 2x, images/${name}_3x.png 3x`;
    image.alt = "";
    image.draggable = false;
    image.className = className;
    return image;
}

export function createPanel(container, { version, drive = defaultValue, onDrive = () => {} }) {
    const panel = document.createElement("div");
    panel.className = "torva-panel";

    const glow = picture("torva_light", "torva-glow");
    const versionText = document.createElement("div");
    versionText.className = "torva-version";
    versionText.textContent = version;
    const factorText = document.createElement("div");
    factorText.className = "torva-factor";

    const knob = document.createElement("div");
    knob.className = "torva-knob";
    knob.tabIndex = 0;
    knob.setAttribute("role", "slider");
    knob.setAttribute("aria-label", driveRow.name);
    knob.setAttribute("aria-valuemin", String(minimum));
    knob.setAttribute("aria-valuemax", String(maximum));
    const pointer = picture("marque", "torva-pointer");
    knob.append(picture("fond", "torva-body"), pointer);

    // Where the value's readout and typed entry go, beside the knob.
    const readout = document.createElement("div");
    readout.className = "torva-readout";
    readout.hidden = true;

    panel.append(picture("torva", "torva-background"), glow, versionText, factorText, knob, readout);
    container.append(panel);

    let value = drive;

    const show = () => {
        const shown = Number.isNaN(value) ? 0 : clamp(value);
        glow.style.opacity = String(shown);
        pointer.style.transform = `rotate(${pointerDegrees(shown)}deg)`;
        knob.setAttribute("aria-valuenow", String(shown));
        knob.setAttribute("aria-valuetext", driveText(shown));
    };

    const setByUser = (newValue) => {
        if (Number.isNaN(newValue))
            return;

        newValue = clamp(newValue);

        if (newValue !== value) {
            value = newValue;
            show();
            onDrive(value);
        }
    };

    // Dragging: up raises Drive, from where the press found it.
    let drag = null;
    knob.addEventListener("pointerdown", (event) => {
        if (event.button !== 0)
            return;

        drag = { y: event.clientY, value };
        knob.setPointerCapture(event.pointerId);
        knob.focus();
        event.preventDefault();
    });
    knob.addEventListener("pointermove", (event) => {
        if (drag !== null)
            setByUser(drag.value + ((drag.y - event.clientY) / dragPixelsForRange) * (maximum - minimum));
    });
    const endDrag = () => (drag = null);
    knob.addEventListener("pointerup", endDrag);
    knob.addEventListener("pointercancel", endDrag);

    knob.addEventListener("dblclick", () => setByUser(defaultOnTheKnob));

    knob.addEventListener(
        "wheel",
        (event) => {
            const pixels = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : -event.deltaY;
            const scale = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 100 / 3 : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? 100 : 1;
            setByUser(value + pixels * scale * wheelRangePerPixel * (maximum - minimum));
            event.preventDefault();
        },
        { passive: false },
    );

    // The keys step by the whole percentages that the plug-in shows.
    const stepped = (hundredths) => driveForPercent(Number.parseInt(driveText(value), 10) + hundredths);
    const keys = {
        ArrowUp: () => stepped(1),
        ArrowRight: () => stepped(1),
        ArrowDown: () => stepped(-1),
        ArrowLeft: () => stepped(-1),
        PageUp: () => stepped(10),
        PageDown: () => stepped(-10),
        Home: () => minimum,
        End: () => maximum,
        Delete: () => defaultOnTheKnob,
        Backspace: () => defaultOnTheKnob,
    };
    knob.addEventListener("keydown", (event) => {
        const key = keys[event.key];

        if (key === undefined || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
            return;

        setByUser(key());
        event.preventDefault();
    });

    show();

    return {
        element: panel,
        knob,
        readout,
        get drive() {
            return value;
        },
        /** Drive from elsewhere (automation, a restored state): shown, not reported back. */
        setDrive(newValue) {
            value = newValue;
            show();
        },
        /** The playback factor, shown under the version when the plug-in oversamples. */
        setFactor(factor) {
            const choice = oversamplingRow.choices.find((c) => c.value === factor);
            factorText.textContent = factor > 1 && choice ? choice.label : "";
        },
    };
}
