// Torva's panel, drawn from the plug-in's own artwork (images/, at 1x, 2x and 3x, which the
// browser picks for the screen's density): 300 by 300 CSS pixels, the glow as bright as Drive
// is high, the version and the oversampling factor beside the knob, and the knob as the
// plug-in's: dragged up and down (250 pixels for the whole range), turned with the wheel,
// stepped with the keyboard, back to the default on a double click or Delete. Its menu, as
// the plug-in's, holds the settings of the table's lists (oversampling, when rendering,
// filters): a right-click anywhere on the panel, or Shift+F10 or the Menu key on the knob,
// opens it. Its look is panel.css (panelStyleSheet() for a shadow root).
//
//   const panel = createPanel(element, { version, drive: 0.2, onDrive: (value) => ...,
//                                        choices: { oversampling: 8 }, onChoice: (identifier, value) => ... });
//   panel.setDrive(value); panel.setChoice("oversampling", 2);

import { driveForPercent, driveText } from "./drive.js";
import { settings } from "./settings.js";

const driveRow = settings.find((setting) => setting.identifier === "drive");
const { minimum, maximum, defaultValue } = driveRow.range;

/** The settings in the menu, in the table's order: the lists. */
const menuRows = settings.filter((setting) => setting.kind === "list");

/** The knob's default, where a double click returns (a double, as the plug-in's knob counts). */
const defaultOnTheKnob = 0.2;

/** Pixels of vertical drag for the whole range, as the plug-in's knob. */
const dragPixelsForRange = 250;

/** What the wheel turns per notch (a wheel's notch is 100 pixels of deltaY in Chromium),
    as the plug-in's knob turns per notch on Linux.
*/
const wheelRangePerPixel = (0.15 * (50 / 256)) / 100;

const clamp = (value) => Math.min(Math.max(value, minimum), maximum);

/** The knob's pointer angle at a value, in degrees: 270 degrees of travel, 0.5 upright. */
const pointerDegrees = (value) => (value - 0.5) * 6 * 45;

/** The panel's style sheet, for a panel in a shadow root (a page links panel.css). */
export async function panelStyleSheet() {
    const response = await fetch(new URL("panel.css", import.meta.url));

    if (!response.ok)
        throw new Error(`cannot load Torva's panel.css (${response.status} ${response.statusText})`);

    const sheet = new CSSStyleSheet();
    sheet.replaceSync(await response.text());
    return sheet;
}

function picture(name, className) {
    const at = (file) => new URL(`images/${file}.png`, import.meta.url).href;
    const image = document.createElement("img");
    image.src = at(name);
    image.srcset = `${at(name)} 1x, ${at(`${name}_2x`)} 2x, ${at(`${name}_3x`)} 3x`;
    image.alt = "";
    image.draggable = false;
    image.className = className;
    return image;
}

/**
 * The menu of the list settings, each a group of ticked items under its name, as the
 * plug-in's: the arrows move through the items, Return or Space picks one, Escape closes it.
 * Opened from the keyboard no item has the focus yet, so that the first Down reaches the
 * first item.
 */
function createMenu(panel, choices, { onPick, onClose }) {
    const menu = document.createElement("div");
    menu.className = "torva-menu";
    menu.setAttribute("role", "menu");
    menu.setAttribute("aria-label", "Torva's settings");
    menu.tabIndex = -1;
    menu.hidden = true;

    const items = [];

    for (const setting of menuRows) {
        const group = document.createElement("div");
        group.setAttribute("role", "group");
        group.setAttribute("aria-label", setting.name);
        const header = document.createElement("div");
        header.className = "torva-menu-header";
        header.textContent = setting.name;
        header.setAttribute("aria-hidden", "true");
        group.append(header);

        for (const choice of setting.choices) {
            const item = document.createElement("div");
            item.className = "torva-menu-item";
            item.setAttribute("role", "menuitemradio");
            item.tabIndex = -1;
            item.textContent = choice.label;
            item.dataset.identifier = setting.identifier;
            item.dataset.value = String(choice.value);
            item.addEventListener("click", () => onPick(setting.identifier, choice.value));
            item.addEventListener("pointermove", () => item.focus());
            group.append(item);
            items.push(item);
        }

        menu.append(group);
    }

    const tick = () => {
        for (const item of items)
            item.setAttribute("aria-checked", String(choices[item.dataset.identifier] === Number(item.dataset.value)));
    };

    const focused = () => items.indexOf(panel.getRootNode().activeElement);

    menu.addEventListener("keydown", (event) => {
        const index = focused();
        const move = (to) => items[(to + items.length) % items.length].focus();
        const keys = {
            ArrowDown: () => move(index < 0 ? 0 : index + 1),
            ArrowUp: () => move(index < 0 ? items.length - 1 : index - 1),
            Home: () => move(0),
            End: () => move(items.length - 1),
            Enter: () => index >= 0 && items[index].click(),
            " ": () => index >= 0 && items[index].click(),
            Escape: () => onClose(true),
            Tab: () => onClose(true),
        };

        if (keys[event.key] !== undefined) {
            keys[event.key]();
            event.preventDefault();
            event.stopPropagation();
        }
    });

    menu.addEventListener("focusout", (event) => {
        if (!menu.hidden && !menu.contains(event.relatedTarget))
            onClose(false);
    });

    return {
        element: menu,
        tick,
        get isOpen() {
            return !menu.hidden;
        },
        /** Opens at x, y in the panel's pixels, kept within the panel's width. */
        open(x, y) {
            tick();
            menu.hidden = false;
            menu.style.left = `${Math.max(0, Math.min(x, panel.clientWidth - menu.offsetWidth))}px`;
            menu.style.top = `${Math.max(0, y)}px`;
            menu.focus();
        },
        close() {
            menu.hidden = true;
        },
    };
}

export function createPanel(container, { version, drive = defaultValue, onDrive = () => {}, choices = {}, onChoice = () => {} }) {
    const chosen = Object.fromEntries(menuRows.map((setting) => [setting.identifier, choices[setting.identifier] ?? setting.choices[0].value]));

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
    knob.setAttribute("aria-haspopup", "menu");
    const pointer = picture("marque", "torva-pointer");
    knob.append(picture("fond", "torva-body"), pointer);

    // Where the value's readout and typed entry go, beside the knob.
    const readout = document.createElement("div");
    readout.className = "torva-readout";
    readout.hidden = true;

    const menu = createMenu(panel, chosen, {
        onPick(identifier, value) {
            menu.close();
            knob.focus();
            setChoice(identifier, value);
            onChoice(identifier, value);
        },
        onClose(refocus) {
            menu.close();

            if (refocus)
                knob.focus();
        },
    });

    panel.append(picture("torva", "torva-background"), glow, versionText, factorText, knob, readout, menu.element);
    container.append(panel);

    let value = drive;

    const show = () => {
        const shown = Number.isNaN(value) ? 0 : clamp(value);
        glow.style.opacity = String(shown);
        pointer.style.transform = `rotate(${pointerDegrees(shown)}deg)`;
        knob.setAttribute("aria-valuenow", String(shown));
        knob.setAttribute("aria-valuetext", driveText(shown));
    };

    /** The playback factor, shown under the version while the plug-in oversamples. */
    const showFactor = () => {
        const row = menuRows.find((setting) => setting.identifier === "oversampling");
        const choice = row.choices.find((c) => c.value === chosen.oversampling);
        factorText.textContent = choice !== undefined && choice !== row.choices[0] ? choice.label : "";
    };

    const setChoice = (identifier, newValue) => {
        if (!(identifier in chosen))
            throw new RangeError(`Torva's panel has no setting "${identifier}"`);

        chosen[identifier] = newValue;
        menu.tick();
        showFactor();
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

    // The menu beside the knob, from the keyboard.
    const opensMenu = (event) =>
        event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey && !event.altKey && !event.ctrlKey && !event.metaKey);

    knob.addEventListener("keydown", (event) => {
        if (opensMenu(event)) {
            if (!menu.isOpen)
                menu.open(knob.offsetLeft + knob.offsetWidth / 2, knob.offsetTop + knob.offsetHeight / 2);

            event.preventDefault();
            return;
        }

        const key = keys[event.key];

        if (key === undefined || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
            return;

        setByUser(key());
        event.preventDefault();
    });

    // A right-click anywhere on the panel opens the menu where it was made; the browser's
    // own menu for the keyboard's menu key comes here as well, and finds the menu open.
    panel.addEventListener("contextmenu", (event) => {
        event.preventDefault();

        if (menu.isOpen)
            return;

        const box = panel.getBoundingClientRect();
        menu.open(event.clientX - box.left, event.clientY - box.top);
    });

    // A press outside the open menu closes it.
    const pressOutside = (event) => {
        if (menu.isOpen && !event.composedPath().includes(menu.element))
            menu.close();
    };
    document.addEventListener("pointerdown", pressOutside, true);

    show();
    showFactor();

    return {
        element: panel,
        knob,
        readout,
        menu: menu.element,
        get drive() {
            return value;
        },
        get choices() {
            return { ...chosen };
        },
        /** Drive from elsewhere (automation, a restored state): shown, not reported back. */
        setDrive(newValue) {
            value = newValue;
            show();
        },
        /** A list setting's value from elsewhere: ticked in the menu, not reported back. */
        setChoice,
        /** Stops listening to the document (the panel is gone). */
        destroy() {
            document.removeEventListener("pointerdown", pressOutside, true);
            menu.close();
        },
    };
}
