// Torva's Web Audio Module GUI: the panel (panel.js), in a shadow root of its own so that
// the host's page and the panel's styles leave each other alone. The knob sets the module's
// Drive parameter, the menu its settings; the panel follows what the host changes (Drive's
// automation, a restored state) once a frame while it is shown.

import { createPanel, panelStyleSheet } from "../panel.js";

/** How long after a change of its own the panel takes the processor's Drive again: the
    processor answers with the value before the change until the change reaches it.
*/
const ownChangeMilliseconds = 300;

const stoppers = new WeakMap();

export async function createElement(plugin) {
    const node = plugin.audioNode;
    const element = document.createElement("div");
    element.style.display = "inline-block";
    const shadow = element.attachShadow({ mode: "open" });
    shadow.adoptedStyleSheets = [await panelStyleSheet()];

    const { drive, ...choices } = await node.getSettings();
    let changedHere = -Infinity;
    const panel = createPanel(shadow, {
        version: plugin.descriptor.version,
        drive,
        choices,
        onDrive(value) {
            changedHere = performance.now();
            node.setParameterValues({ drive: { id: "drive", value, normalized: false } });
        },
        onChoice(identifier, value) {
            node.setSettings({ [identifier]: value });
        },
    });

    let running = true;

    const follow = async () => {
        if (!running)
            return;

        if (element.isConnected) {
            const now = await node.getSettings();

            if (performance.now() - changedHere > ownChangeMilliseconds && now.drive !== panel.drive)
                panel.setDrive(now.drive);

            for (const [identifier, value] of Object.entries(panel.choices))
                if (now[identifier] !== value)
                    panel.setChoice(identifier, now[identifier]);
        }

        requestAnimationFrame(follow);
    };
    requestAnimationFrame(follow);

    stoppers.set(element, () => {
        running = false;
        panel.destroy();
    });

    return element;
}

/** Stops the panel of createElement following the module. */
export function destroyElement(element) {
    stoppers.get(element)?.();
    stoppers.delete(element);
}
