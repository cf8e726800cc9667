// Torva's panel, drawn from the plug-in's own artwork (images/, at 1x, 2x and 3x, which the
// browser picks for the screen's density): 300 by 300 CSS pixels, the glow as bright as Drive
// is high, the version and the oversampling factor beside the knob in the panel's silver, and
// the knob as the plug-in's: dragged up and down (250 pixels for the whole range; past an end
// it turns back as soon as the drag does), turned with the wheel, both ten times finer with
// Shift, stepped with the keyboard, back to the default on a double click, Ctrl-click
// (Cmd-click on a Mac) or Delete. Alt-click resets too, as in the plug-in, but the docs offer
// Ctrl-click alone: window managers take Alt with a drag. The focus ring, from the keyboard, is
// an arc over the pointer's travel, open below the knob. Drive's readout shows under the knob
// while it changes, a second after, and while the pointer is on the knob; Return or a digit on
// the knob, or the menu's "Type a value…", opens an entry there for a typed value, read as the
// plug-in reads typed text, and text without a number is refused where it was typed. Its
// menu, as the plug-in's, starts with that item under Drive and holds the settings of the
// table's lists (oversampling, when rendering, filters): a right-click anywhere on the panel,
// or Shift+F10 or the Menu key on the knob, opens it. Its look is panel.css (panelStyleSheet()
// for a shadow root).
//
//   const panel = createPanel(element, { version, drive: 0.2, onDrive: (value) => ...,
//                                        choices: { oversampling: 8 }, onChoice: (identifier, value) => ... });
//   panel.setDrive(value); panel.setChoice("oversampling", 2);

import { driveForPercent, driveForText, driveText } from "./drive.js";
import { settings } from "./settings.js";

const driveRow = settings.find((setting) => setting.identifier === "drive");
const { minimum, maximum, defaultValue } = driveRow.range;

/** The settings in the menu, in the table's order: those the plug-in's menu offers. */
const menuRows = settings.filter((setting) => setting.inMenu);

/** The knob's default, where a double click returns (a double, as the plug-in's knob counts). */
const defaultOnTheKnob = 0.2;

/** Pixels of vertical drag for the whole range, as the plug-in's knob. */
const dragPixelsForRange = 250;

/** What the wheel turns per notch (a wheel's notch is 100 pixels of deltaY in Chromium),
    as the plug-in's knob turns per notch on Linux.
*/
const wheelRangePerPixel = (0.15 * (50 / 256)) / 100;

/** With Shift, a drag and a wheel turn move the knob this much of their plain way. */
const fineFactor = 0.1;

/** How long Drive's readout stays after the last change by the user. */
const readoutHoldMilliseconds = 1000;

/** Longer than any value anyone types; the reading copes with anything regardless. */
const entryMaximumLength = 32;

/** Ctrl and click is the context click on a Mac, where Cmd and click resets instead. */
const onAMac = /^Mac|^iP/.test(globalThis.navigator?.platform ?? "");

const clamp = (value) => Math.min(Math.max(value, minimum), maximum);

/** The knob's pointer angle at a value, in degrees: 270 degrees of travel, 0.5 upright. */
const pointerDegrees = (value) => (value - 0.5) * 6 * 45;

/**
 * The focus ring: an arc round the knob's body beyond its ticks (0.45 of the knob's width from
 * its centre), over the pointer's travel and open below, as the ticks are, where Drive's
 * readout and the maker's mark are.
 */
function ringArc() {
    const svg = "http://www.w3.org/2000/svg";
    const radius = 0.9; // in a box 2 across
    const at = (degrees) => [radius * Math.sin((degrees * Math.PI) / 180), -radius * Math.cos((degrees * Math.PI) / 180)];
    const [[fromX, fromY], [toX, toY]] = [at(pointerDegrees(minimum)), at(pointerDegrees(maximum))];
    const ring = document.createElementNS(svg, "svg");
    ring.setAttribute("class", "torva-ring-arc");
    ring.setAttribute("viewBox", "-1 -1 2 2");
    ring.setAttribute("aria-hidden", "true");
    const arc = document.createElementNS(svg, "path");
    arc.setAttribute("d", `M ${fromX} ${fromY} A ${radius} ${radius} 0 1 1 ${toX} ${toY}`);
    ring.append(arc);
    return ring;
}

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
function createMenu(panel, choices, { onType, onPick, onClose }) {
    const menu = document.createElement("div");
    menu.className = "torva-menu";
    menu.setAttribute("role", "menu");
    menu.setAttribute("aria-label", "Torva's settings");
    menu.tabIndex = -1;
    menu.hidden = true;

    const items = [];

    // A section of the menu under its setting's name, and an item in it.
    const section = (name) => {
        const group = document.createElement("div");
        group.setAttribute("role", "group");
        group.setAttribute("aria-label", name);
        const header = document.createElement("div");
        header.className = "torva-menu-header";
        header.textContent = name;
        header.setAttribute("aria-hidden", "true");
        group.append(header);
        menu.append(group);
        return group;
    };
    const addItem = (group, role, label, onClick) => {
        const item = document.createElement("div");
        item.className = "torva-menu-item";
        item.setAttribute("role", role);
        item.tabIndex = -1;
        item.textContent = label;
        item.addEventListener("click", onClick);
        item.addEventListener("pointermove", () => item.focus());
        group.append(item);
        items.push(item);
        return item;
    };

    // Drive itself, to the value the user types.
    addItem(section(driveRow.name), "menuitem", "Type a value\u2026", onType);

    for (const setting of menuRows) {
        const group = section(setting.name);

        for (const choice of setting.choices) {
            const item = addItem(group, "menuitemradio", choice.label, () => onPick(setting.identifier, choice.value));
            item.dataset.identifier = setting.identifier;
            item.dataset.value = String(choice.value);
        }
    }

    const tick = () => {
        for (const item of items.filter((i) => i.dataset.identifier !== undefined))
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
    knob.append(picture("fond", "torva-body"), pointer, ringArc());

    // Where Drive's readout and the entry for a typed value show: on the plate under the knob.
    const readout = document.createElement("div");
    readout.className = "torva-readout";
    readout.hidden = true;

    // What screen readers announce when typed text is refused; a new text each time, so that
    // a second refusal is announced again.
    const refusal = document.createElement("div");
    refusal.className = "torva-announcement";
    refusal.setAttribute("role", "alert");

    const menu = createMenu(panel, chosen, {
        onType() {
            menu.close();
            openEntry("");
        },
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

    panel.append(picture("torva", "torva-background"), glow, versionText, factorText, knob, readout, refusal, menu.element);
    container.append(panel);

    let value = drive;
    const shownValue = () => (Number.isNaN(value) ? 0 : clamp(value));

    // Drive's readout: while the pointer is on the knob, while it is dragged, and from a
    // change by the user until readoutHoldMilliseconds after the last; never with the entry.
    let pointerOnKnob = false;
    let readoutTimer = null;
    let drag = null;
    let entry = null;

    const updateReadout = () => {
        const showing = entry === null && (pointerOnKnob || drag !== null || readoutTimer !== null);
        readout.hidden = !showing;
        readout.textContent = showing ? driveText(shownValue()) : "";
    };

    const stopReadoutTimer = () => {
        clearTimeout(readoutTimer);
        readoutTimer = null;
    };

    const show = () => {
        const shown = shownValue();
        glow.style.opacity = String(shown);
        pointer.style.transform = `rotate(${pointerDegrees(shown)}deg)`;
        knob.setAttribute("aria-valuenow", String(shown));
        knob.setAttribute("aria-valuetext", driveText(shown));
        updateReadout();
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
            stopReadoutTimer();
            readoutTimer = setTimeout(() => {
                readoutTimer = null;
                updateReadout();
            }, readoutHoldMilliseconds);
            show();
            onDrive(value);
        }
    };

    // The entry for a typed value, where the readout shows: Return applies the text as the
    // plug-in reads typed text (within the range), Escape, a press elsewhere or the focus
    // going elsewhere leaves Drive as it is. Text without a number is refused where it was
    // typed: it stays, all selected for the next try, outlined red until it changes, and
    // screen readers hear why.
    const showRefused = (refused) => {
        if (refused)
            entry.setAttribute("aria-invalid", "true");
        else
            entry.removeAttribute("aria-invalid");

        refusal.replaceChildren(...(refused ? [`Not a value for ${driveRow.name}: type a number from 0 to 100`] : []));
    };

    const applyEntry = () => {
        if (driveForText(entry.value) === undefined) {
            showRefused(true);
            entry.select();
            return;
        }

        closeEntry(true, true);
    };

    const closeEntry = (apply, focusKnob) => {
        if (entry === null)
            return;

        const closing = entry;
        showRefused(false);
        entry = null;
        closing.remove();

        if (focusKnob)
            knob.focus();

        const typed = apply ? driveForText(closing.value) : undefined;

        if (typed !== undefined)
            setByUser(typed);

        updateReadout();
    };

    const openEntry = (firstText) => {
        if (entry !== null)
            return;

        entry = document.createElement("input");
        entry.type = "text";
        entry.className = "torva-entry";
        entry.maxLength = entryMaximumLength;
        entry.spellcheck = false;
        entry.autocomplete = "off";
        entry.setAttribute("aria-label", driveRow.name);
        entry.value = firstText !== "" ? firstText : driveText(shownValue());
        entry.addEventListener("keydown", (event) => {
            if (event.key === "Enter" || event.key === "Escape") {
                if (event.key === "Enter")
                    applyEntry();
                else
                    closeEntry(false, true);

                event.preventDefault();
            }

            event.stopPropagation();
        });
        entry.addEventListener("input", () => showRefused(false));
        entry.addEventListener("blur", () => closeEntry(false, false));
        panel.append(entry);
        updateReadout();
        entry.focus();

        if (firstText === "")
            entry.select();
        else
            entry.setSelectionRange(entry.value.length, entry.value.length);
    };

    // A press: a drag, where up raises Drive from where the press found it; or with Ctrl
    // (Cmd on a Mac) or Alt alone, a reset to the default, a gesture of its own.
    let lastPress = "drag";
    knob.addEventListener("pointerdown", (event) => {
        if (event.button !== 0)
            return;

        const resetKey = onAMac ? event.metaKey : event.ctrlKey;
        const others = [event.ctrlKey, event.metaKey, event.altKey, event.shiftKey].filter(Boolean).length;
        lastPress = onAMac && event.ctrlKey ? "context" : others === 1 && (resetKey || event.altKey) ? "reset" : "drag";

        // The press itself gives the knob the focus, as a pointer's focus: without the ring.
        if (lastPress === "context")
            return;

        showRing(false);

        if (lastPress === "reset") {
            setByUser(defaultOnTheKnob);
            return;
        }

        drag = { y: event.clientY, value, fine: event.shiftKey, lastY: event.clientY };
        knob.setPointerCapture(event.pointerId);
        updateReadout();
    });
    knob.addEventListener("pointermove", (event) => {
        if (drag === null)
            return;

        // Shift pressed or released: from here on at the other rate, from where the knob
        // stands and the pointer was, so that the knob does not jump.
        if (event.shiftKey !== drag.fine)
            drag = { y: drag.lastY, value, fine: event.shiftKey, lastY: drag.lastY };

        drag.lastY = event.clientY;
        const pixels = (drag.y - event.clientY) * (drag.fine ? fineFactor : 1);
        const dragged = drag.value + (pixels / dragPixelsForRange) * (maximum - minimum);
        setByUser(dragged);

        // Past an end, the drag starts afresh there, so that the knob moves as soon as the
        // pointer turns back, not only once it has come back past the end.
        if (dragged < minimum || dragged > maximum)
            drag = { y: event.clientY, value, fine: drag.fine, lastY: event.clientY };
    });
    const endDrag = () => {
        drag = null;
        updateReadout();
    };
    knob.addEventListener("pointerup", endDrag);
    knob.addEventListener("pointercancel", endDrag);

    // After a reset click, the second press has done all there is to do.
    knob.addEventListener("dblclick", () => lastPress === "drag" && setByUser(defaultOnTheKnob));

    knob.addEventListener("pointerenter", () => {
        pointerOnKnob = true;
        updateReadout();
    });
    knob.addEventListener("pointerleave", () => {
        // Gone with the pointer, whatever changed last.
        pointerOnKnob = false;
        stopReadoutTimer();
        updateReadout();
    });

    // The focus ring, as the plug-in's: with the focus from the keyboard (Tab, or back from the
    // entry by Return), and with a key the knob takes; not with a press, a wheel's turn or
    // a key it leaves alone (Shift while dragging).
    const showRing = (shown) => knob.classList.toggle("torva-ring", shown);
    knob.addEventListener("focus", () => showRing(knob.matches(":focus-visible")));
    knob.addEventListener("blur", () => showRing(false));

    knob.addEventListener(
        "wheel",
        (event) => {
            showRing(false);
            let pixels = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : -event.deltaY;

            // With Shift, finer; browsers that turn Shift and the wheel into a sideways
            // scroll give the wheel's turn as deltaX, up as negative.
            if (event.shiftKey) {
                pixels = (event.deltaY === 0 ? -event.deltaX : -event.deltaY) * fineFactor;
            }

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
            showRing(true);

            if (!menu.isOpen)
                menu.open(knob.offsetLeft + knob.offsetWidth / 2, knob.offsetTop + knob.offsetHeight / 2);

            event.preventDefault();
            return;
        }

        // Return, or a digit as typed (with Shift where the keyboard's layout needs it for
        // digits), opens the entry; with Ctrl, Alt or Cmd it is the browser's.
        const shortcut = event.altKey || event.ctrlKey || event.metaKey;

        if (!shortcut && (event.key === "Enter" ? !event.shiftKey : /^[0-9]$/.test(event.key))) {
            showRing(true);
            openEntry(event.key === "Enter" ? "" : event.key);
            event.preventDefault();
            return;
        }

        const key = keys[event.key];

        if (key === undefined || shortcut || event.shiftKey)
            return;

        showRing(true);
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

    // A press outside the open menu closes it, and one outside the entry closes that.
    const pressOutside = (event) => {
        if (menu.isOpen && !event.composedPath().includes(menu.element))
            menu.close();

        if (entry !== null && !event.composedPath().includes(entry))
            closeEntry(false, false);
    };
    document.addEventListener("pointerdown", pressOutside, true);

    show();
    showFactor();

    return {
        element: panel,
        knob,
        readout,
        menu: menu.element,
        /** The entry for a typed value while it is open. */
        get entry() {
            return entry;
        },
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
            stopReadoutTimer();
            closeEntry(false, false);
            menu.close();
        },
    };
}
