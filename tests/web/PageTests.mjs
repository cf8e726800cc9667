// The try-out page in headless Chromium: it opens without a console error and shows the
// panel, whose picture at the default Drive matches the plug-in's own (docs/editor-drive-20,
// at 1x and 2x), the version in its silver; the focus ring, Drive's readout and the typed
// entry clear of each other and of the artwork's lettering; the panel's knob, readout and
// typed entry as the plug-in's, the typed text read as the engine reads it; the panel's menu
// by keyboard and mouse; a file the browser cannot decode, and one longer than an hour, get a
// plain message and nothing else; the layout from 360 pixels wide, the favicon, the file's
// line after a download, and the spectrum's canvas at the screen's density.
//   node PageTests.mjs --site <site> --modules <node_modules> --docs <docs folder>

import { openBrowser, options, report, skipWithout, startServer } from "./support.mjs";

const { site, modules, docs } = options();
skipWithout({ Chromium: process.env.TORVA_CHROMIUM });

/** A mono 8-bit WAV file of this many seconds of silence at 4 kHz. */
function silentWav(seconds) {
    const rate = 4000, size = seconds * rate;
    const bytes = Buffer.alloc(44 + size, 128);
    bytes.write("RIFF", 0, "latin1");
    bytes.writeUInt32LE(36 + size, 4);
    bytes.write("WAVEfmt ", 8, "latin1");
    bytes.writeUInt32LE(16, 16);
    bytes.writeUInt16LE(1, 20);
    bytes.writeUInt16LE(1, 22);
    bytes.writeUInt32LE(rate, 24);
    bytes.writeUInt32LE(rate, 28);
    bytes.writeUInt16LE(1, 32);
    bytes.writeUInt16LE(8, 34);
    bytes.write("data", 36, "latin1");
    bytes.writeUInt32LE(size, 40);
    return bytes;
}

/** In the page: pictures (URLs) compared pixel by pixel, each pixel's difference the largest
    of its colour channels'. */
function installPictureTools() {
    const pixels = async (url) => {
        const bitmap = await createImageBitmap(await (await fetch(url)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext("2d");
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const differences = async (a, b) => {
        const [one, two] = await Promise.all([pixels(a), pixels(b)]);

        if (one.width !== two.width || one.height !== two.height)
            return { size: `${one.width}x${one.height}, not ${two.width}x${two.height}` };

        const each = [], brighter = [];

        for (let i = 0; i < one.data.length; i += 4) {
            each.push(Math.max(...[0, 1, 2].map((c) => Math.abs(one.data[i + c] - two.data[i + c]))));
            brighter.push((one.data[i] + one.data[i + 1] + one.data[i + 2] - two.data[i] - two.data[i + 1] - two.data[i + 2]) / 3);
        }

        return { width: one.width, each, brighter };
    };
    const mean = (values) => values.reduce((sum, d) => sum + d, 0) / values.length;

    window.panelPictures = {
        /** The mean and 99th percentile of the differences, and how much brighter the first
            is in a region (in the panel's pixels), on average. */
        async difference({ a, b, scale, region }) {
            const { size, width, each, brighter } = await differences(a, b);

            if (size !== undefined)
                return { size };

            const inRegion = (_, i) => {
                const x = (i % width) / scale, y = Math.floor(i / width) / scale;
                return x >= region.left && x < region.right && y >= region.top && y < region.bottom;
            };
            const sorted = [...each].sort((x, y) => x - y);
            return { mean: mean(each), p99: sorted[Math.floor(0.99 * sorted.length)], regionBrighter: mean(brighter.filter(inRegion)) };
        },
        /** Where the pictures differ at all: the pixels' centres, in the panel's pixels. */
        async changed({ a, b, scale }) {
            const { width, each } = await differences(a, b);
            return each.flatMap((d, i) => (d > 0 ? [[((i % width) + 0.5) / scale, (Math.floor(i / width) + 0.5) / scale]] : []));
        },
    };
}

// The artwork's lettering near the knob, in the panel's pixels: the title above, the maker's
// mark below; the knob's body, solid to this far from its centre; the version's box.
const title = { left: 108, top: 0, right: 192, bottom: 47 };
const makersMark = { left: 116, top: 253, right: 182, bottom: 300 };
const knobBodyRadius = 77;
/** How low the pointer's travel reaches (the ends, 135 degrees from upright, on the ring's
    radius of 99), and a pixel of the ring's width and one of anti-aliasing below. */
const travelsEnds = 150 + 99 * Math.SQRT1_2 + 2;
const versionBox = { left: 256, top: 96, right: 296, bottom: 144 };

const expanded = (box, by) => ({ left: box.left - by, top: box.top - by, right: box.right + by, bottom: box.bottom + by });
const isWithin = (box, [x, y]) => x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
const boundsOf = (points) => ({
    left: Math.min(...points.map(([x]) => x)),
    top: Math.min(...points.map(([, y]) => y)),
    right: Math.max(...points.map(([x]) => x)),
    bottom: Math.max(...points.map(([, y]) => y)),
});

const server = await startServer({ "/": site, "/docs/": docs });
const browser = await openBrowser(modules);

try {
    for (const [scale, picture] of [[1, "editor-drive-20.png"], [2, "editor-drive-20-2x.png"]]) {
        const page = await browser.newPage({ deviceScaleFactor: scale });
        await page.goto(`${server.origin}/index.html`);
        await page.waitForFunction(() => [...document.querySelectorAll(".torva-panel img")].every((image) => image.complete && image.naturalWidth > 0));
        await page.evaluate(installPictureTools);
        const box = await page.locator(".torva-panel").boundingBox();
        const clip = { x: Math.round(box.x), y: Math.round(box.y), width: 300, height: 300 };
        const shoot = async () => `data:image/png;base64,${(await page.screenshot({ clip })).toString("base64")}`;

        // How far apart the pixels lie, on average and at most for all but the text's
        // anti-aliasing; and in the version's box, where the lettering is all there is.
        const difference = await page.evaluate((args) => window.panelPictures.difference(args), { a: await shoot(), b: `/docs/${picture}`, scale, region: versionBox });
        console.log(`panel at ${scale}x against ${picture}: ${JSON.stringify(difference)}`);
        report(
            `the panel at ${scale}x looks like the plug-in's`,
            difference.size ?? (difference.mean > 1 || difference.p99 > 8 ? `pixels differ by ${difference.mean.toFixed(2)} on average, ${difference.p99} at the 99th percentile` : null),
        );
        report(`the version at ${scale}x is lettered as the plug-in's, in its silver`, difference.size ?? (Math.abs(difference.regionBrighter) > 1 ? `its box is ${difference.regionBrighter.toFixed(2)} brighter than the plug-in's on average` : null));

        // The ring, Drive's readout and the typed entry, each alone (what it adds to the panel),
        // at 21 %: the ring spans the pointer's travel, open below the knob, and keeps a pixel
        // of plate from the readout; none of them comes within 3 pixels of the artwork's
        // lettering; the readout and the entry stay off the knob's body.
        const knob = page.locator(".torva-knob");
        await knob.focus();
        await page.keyboard.press("ArrowUp");
        const ringAndReadout = await shoot();
        const knobBox = await knob.boundingBox();
        await page.mouse.move(knobBox.x + 110, knobBox.y + 110);
        await page.mouse.move(0, 0); // the readout goes with the pointer, not waiting its second
        await page.waitForFunction(() => document.querySelector(".torva-readout").hidden);
        const ringAlone = await shoot();
        await page.evaluate(() => document.activeElement.blur());
        const bare = await shoot();
        await knob.focus();
        await page.keyboard.press("Enter");
        const withEntry = await shoot();
        await page.keyboard.press("Escape");
        const changed = (a, b) => page.evaluate((args) => window.panelPictures.changed(args), { a, b, scale });
        const parts = { ring: await changed(bare, ringAlone), readout: await changed(ringAlone, ringAndReadout), entry: await changed(bare, withEntry) };
        const letters = expanded(boundsOf(parts.readout), 1);
        const onLettering = (point) => isWithin(expanded(title, 3), point) || isWithin(expanded(makersMark, 3), point);
        const onKnob = ([x, y]) => Math.hypot(x - 150, y - 150) <= knobBodyRadius;
        const checks = [
            ["ring", "crosses the readout", (point) => isWithin(letters, point)],
            ["ring", "runs below the pointer's travel", ([, y]) => y > travelsEnds],
            ...Object.keys(parts).map((name) => [name, "is on the lettering", onLettering]),
            ["readout", "is on the knob", onKnob],
            ["entry", "is on the knob", onKnob],
        ];
        const problems = [
            ...Object.keys(parts).filter((name) => parts[name].length === 0).map((name) => `no ${name}`),
            ...checks.flatMap(([name, what, test]) => parts[name].filter(test).slice(0, 1).map((point) => `the ${name} ${what} at ${point.join(", ")}`)),
        ];
        report(`at ${scale}x the ring, the readout and the entry cross neither each other nor the lettering`, problems.join("; "));
        const canvas = await page.evaluate(() => {
            const spectrum = document.querySelector("canvas.spectrum");
            return [spectrum.width, spectrum.height, spectrum.clientWidth, spectrum.clientHeight];
        });
        report(`the spectrum is drawn in the screen's own pixels at ${scale}x`, canvas[0] === scale * canvas[2] && canvas[1] === scale * canvas[3] ? null : `a canvas of ${canvas}`);
        report(`the page opens without a console error at ${scale}x`, page.errors.join("; "));
        await page.close();
    }

    // The panel's menu by keyboard and mouse, as the plug-in's, in step with the page's menus.
    {
        const page = await browser.newPage();
        await page.goto(`${server.origin}/index.html`);
        const knob = page.locator(".torva-knob");
        const menu = page.locator(".torva-menu");
        const focusedText = () => page.evaluate(() => document.activeElement.textContent || document.activeElement.classList[0]);
        await knob.focus();

        await page.keyboard.press("Shift+F10");
        const openedByShiftF10 = await menu.isVisible();
        await page.keyboard.press("ArrowDown");
        const first = await focusedText();
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Enter");
        const picked = { select: await page.inputValue("#oversampling"), factor: await page.textContent(".torva-factor"), menu: await menu.isVisible(), focus: await focusedText() };
        report(
            "Shift+F10 opens the menu, where Down reaches \"Type a value…\", and Down, Down and Return pick 2x",
            openedByShiftF10 && first === "Type a value\u2026" && picked.select === "2" && picked.factor === "2x" && !picked.menu && picked.focus === "torva-knob" ? null : JSON.stringify({ openedByShiftF10, first, ...picked }),
        );

        await page.keyboard.press("ContextMenu");
        const openedByMenuKey = await menu.isVisible();
        await page.keyboard.press("Escape");
        report(
            "the Menu key opens it, Escape closes it and gives the knob the keys again",
            openedByMenuKey && !(await menu.isVisible()) && (await focusedText()) === "torva-knob" && (await page.inputValue("#oversampling")) === "2" ? null : `opened ${openedByMenuKey}`,
        );

        for (const keys of ["F10", "Control+Shift+F10", "Alt+Shift+F10"])
            await page.keyboard.press(keys);

        report("F10 alone or with other modifiers opens nothing", (await menu.isVisible()) ? "the menu opened" : null);

        await page.selectOption("#renderOversampling", "32");
        await page.locator(".torva-panel").click({ button: "right", position: { x: 20, y: 280 } });
        const ticked = await page.evaluate(() => [...document.querySelectorAll(".torva-menu-item[aria-checked=true]")].map((item) => item.textContent));
        await page.locator(".torva-menu-item", { hasText: "Low latency" }).click();
        report(
            "a right-click opens it with the page's choices ticked, and a click picks one",
            ticked.join() === "2x,32x,Linear phase,Off" && (await page.inputValue("#filters")) === "1" && !(await menu.isVisible()) ? null : `ticked ${ticked}, filters ${await page.inputValue("#filters")}`,
        );
        report("the menu gives no console error", page.errors.join("; "));
        await page.close();
    }


    // The knob, its readout and the entry for a typed value, as the plug-in's.
    {
        const page = await browser.newPage();
        await page.goto(`${server.origin}/index.html`);
        await page.addScriptTag({ type: "module", content: 'import { driveForText } from "/drive.js"; window.driveForText = driveForText;' });
        await page.waitForFunction(() => window.driveForText !== undefined);
        const knob = page.locator(".torva-knob");
        const box = await knob.boundingBox();
        const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        const state = () =>
            page.evaluate(() => {
                const knob = document.querySelector(".torva-knob");
                const readout = document.querySelector(".torva-readout");
                return {
                    drive: Number(knob.getAttribute("aria-valuenow")),
                    readout: readout.hidden ? null : readout.textContent,
                    entry: document.querySelector(".torva-entry")?.value ?? null,
                    ring: knob.classList.contains("torva-ring") && knob.matches(":focus"),
                    focus: document.activeElement.classList[0] ?? "",
                };
            });
        const near = (a, b) => Math.abs(a - b) < 1e-9;

        const idle = await state();
        await page.mouse.move(centre.x, centre.y);
        const hovered = await state();
        await page.mouse.down();
        await page.mouse.move(centre.x, centre.y - 50);
        const dragged = await state();
        await page.keyboard.down("Shift");
        await page.mouse.move(centre.x, centre.y - 100);
        const fine = await state();
        await page.keyboard.up("Shift");
        await page.mouse.up();
        await page.mouse.move(5, 5);
        const left = await state();
        report(
            "the readout shows while the pointer is on the knob or drags it, and goes with the pointer; the idle panel shows none",
            idle.readout === null && hovered.readout === "20 %" && dragged.readout === "40 %" && left.readout === null ? null : JSON.stringify({ idle, hovered, dragged, left }),
        );
        report(
            "Shift makes a drag ten times finer from where the knob stands, and a click shows no focus ring",
            near(dragged.drive, 0.4) && near(fine.drive, 0.42) && !left.ring && left.focus === "torva-knob" ? null : JSON.stringify({ dragged, fine, left }),
        );

        await page.mouse.move(centre.x, centre.y);
        await page.mouse.wheel(0, -100);
        await page.waitForTimeout(100);
        const notch = (await state()).drive - fine.drive;
        await page.keyboard.down("Shift");
        await page.mouse.wheel(0, -100);
        await page.waitForTimeout(100);
        await page.keyboard.up("Shift");
        const fineNotch = (await state()).drive - fine.drive - notch;
        report("Shift makes a wheel's notch ten times finer", notch > 0 && near(fineNotch, notch / 10) ? null : `a notch ${notch}, with Shift ${fineNotch}`);

        const modifierClicks = [];

        for (const modifier of ["Control", "Alt"]) {
            await page.keyboard.down(modifier);
            await page.mouse.down();
            await page.mouse.move(centre.x, centre.y - 80);
            await page.mouse.up();
            await page.keyboard.up(modifier);
            modifierClicks.push((await state()).drive);
            await page.mouse.move(centre.x, centre.y);
            await page.mouse.down();
            await page.mouse.move(centre.x, centre.y - 30);
            await page.mouse.up();
        }

        report(`Ctrl-click and Alt-click reset Drive to 0.2 and drag nothing`, modifierClicks.every((drive) => drive === 0.2) ? null : `Drive ${modifierClicks}`);

        // Dragged 150 pixels down from 0.32, past 0, and 25 back up: the knob turns back at once.
        await page.mouse.down();
        await page.mouse.move(centre.x, centre.y + 120);
        const pastTheEnd = (await state()).drive;
        await page.mouse.move(centre.x, centre.y + 95);
        const turnedBack = (await state()).drive;
        await page.mouse.up();
        report("a drag past an end turns back as soon as the pointer does", pastTheEnd === 0 && near(turnedBack, 0.1) ? null : `Drive ${pastTheEnd}, then ${turnedBack}`);

        // Typed entry: a digit opens it with the digit, Return applies; Return opens it with
        // the readout's text; text without a number is refused, where it was typed; Escape and
        // a press elsewhere change nothing.
        const entryLook = () =>
            page.evaluate(() => {
                const entry = document.querySelector(".torva-entry");
                return entry === null ? {} : {
                    selected: entry.selectionEnd - entry.selectionStart,
                    outline: getComputedStyle(entry).borderTopColor,
                    announced: document.querySelector(".torva-panel [role=alert]")?.textContent ?? "",
                };
            });
        await page.mouse.move(5, 5);
        await knob.focus();
        await page.keyboard.press("3");
        const withDigit = await state();
        await page.keyboard.type("5");
        await page.keyboard.press("Enter");
        const typed = await state();
        await page.keyboard.press("Enter");
        const opened = { ...(await state()), ...(await entryLook()) };
        await page.keyboard.type("lots");
        await page.keyboard.press("Enter");
        const refused = { ...(await state()), ...(await entryLook()) };
        await page.keyboard.type("4");
        const retyped = { ...(await state()), ...(await entryLook()) };
        await page.keyboard.press("Escape");
        const badText = await state();
        await page.keyboard.press("Enter");
        await page.keyboard.type("90");
        await page.keyboard.press("Escape");
        const escaped = await state();
        await page.locator(".torva-panel").click({ button: "right", position: { x: 20, y: 280 } });
        await page.locator(".torva-menu-item", { hasText: "Type a value" }).click();
        const fromMenu = await state();
        await page.keyboard.type("9");
        await page.locator(".torva-panel").click({ position: { x: 20, y: 20 } });
        const clickedAway = await state();
        const shownAfterTyping = typed.readout;
        await page.waitForTimeout(1300);
        const later = await state();
        const percent35 = await page.evaluate(() => driveForText("35"));

        report(
            "a digit on the knob opens the entry with it, and Return applies it as the plug-in reads it, with the readout after",
            withDigit.entry === "3" && withDigit.readout === null && typed.entry === null && typed.drive === percent35 && shownAfterTyping === "35 %" && typed.focus === "torva-knob" && typed.ring ? null : JSON.stringify({ withDigit, typed }),
        );
        report(
            "text without a number stays in the entry, all selected, its outline red until the text changes, and the refusal is announced",
            refused.entry === "lots" && refused.selected === 4 && refused.outline === "rgb(255, 90, 71)" && /^Not a value for Drive/.test(refused.announced) && refused.drive === percent35 && retyped.entry === "4" && retyped.outline === opened.outline && retyped.announced === ""
                ? null
                : JSON.stringify({ opened, refused, retyped }),
        );
        report(
            "Return opens it with Drive's text; bad text, Escape and a press elsewhere change nothing; the readout goes a second after",
            opened.entry === "35 %" && opened.selected === 4 && badText.drive === percent35 && badText.entry === null && escaped.drive === percent35 && escaped.entry === null && fromMenu.entry === "35 %" && fromMenu.focus === "torva-entry" && clickedAway.entry === null && clickedAway.drive === percent35 && later.readout === null
                ? null
                : JSON.stringify({ opened, badText, escaped, fromMenu, clickedAway, later }),
        );

        // The panel's reading of typed text against the engine's own (valueForText in
        // torva.wasm): the same float, or nothing, for every text.
        const texts = ["52 %", "53", " +35 ", "12.5%", "-10 %", "\t75\n", "5e1", "50 % %", "abc", "", "%", "nan", "inf", "1e40", "++5", "+-5", "- 5", "0x10", ".5", "5.", "-.5", "0", "-0", "100", "99.9999", "0.0000001", "33.333333333", "1" + "0".repeat(40), "0." + "0".repeat(50) + "1", "50.000001490116119384765625", "50.00000149011611938476562500001", "5 %%", " 7 % ", "\u00a07", "７", "1,5", "1_0"];
        const disagreements = await page.evaluate(async (texts) => {
            const { compileEngine, engineExports, engineImports } = await import("/engine.js");
            const engine = engineExports(await WebAssembly.instantiate(await compileEngine(), engineImports()));
            const encoder = new TextEncoder();
            const wrong = [];

            for (const text of texts) {
                const bytes = encoder.encode(text);
                const at = engine.malloc(bytes.length + 4);
                new Uint8Array(engine.memory.buffer, at + 4, bytes.length).set(bytes);
                const read = engine.torva_drive_for_text(at + 4, bytes.length, at);
                const expected = read ? new Float32Array(engine.memory.buffer, at, 1)[0] : undefined;
                engine.free(at);
                const actual = driveForText(text);

                if (!Object.is(actual, expected))
                    wrong.push(`${JSON.stringify(text)}: ${actual}, the engine ${expected}`);
            }

            return wrong;
        }, texts);
        report("the panel reads typed text as the engine does", disagreements.join("; "));
        report("the knob gives no console error", page.errors.join("; "));
        await page.close();
    }

    // Phones and narrow windows: from 360 pixels wide, nothing scrolls sideways (with the
    // file's part or the live input's), the drop
    // box lies whole in the window, "Audio file" keeps to one line, and Play and Download
    // share their lines with what belongs to them. The favicon is a small picture of its own.
    for (const width of [360, 380]) {
        const page = await browser.newPage({ viewport: { width, height: 800 } });
        await page.goto(`${server.origin}/index.html`);
        const layout = await page.evaluate(async () => {
            const box = (id) => document.getElementById(id).getBoundingClientRect();
            const sameLine = (a, b) => a.top < b.bottom && b.top < a.bottom;
            const fileLabel = document.createRange();
            fileLabel.selectNodeContents(document.querySelector("#drop label").firstChild);
            const icon = document.querySelector("link[rel=icon]");
            return {
                sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
                drop: box("drop").left >= 0 && box("drop").right <= document.documentElement.clientWidth,
                fileLabelLines: fileLabel.getClientRects().length,
                playBesideProcessed: sameLine(box("play"), box("processed")),
                downloadBesideFormat: sameLine(box("download"), box("format")),
                icon: icon.getAttribute("href"),
                iconBytes: (await (await fetch(icon.href)).arrayBuffer()).byteLength,
            };
        });
        await page.check("input[value=live]");
        layout.sidewaysLive = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        report(
            `the page at ${width} pixels wide: no sideways scrolling, the drop box whole, its label on one line, Play and Download on shared lines, a small favicon`,
            layout.sideways === 0 && layout.sidewaysLive === 0 && layout.drop && layout.fileLabelLines === 1 && layout.playBesideProcessed && layout.downloadBesideFormat && layout.iconBytes < 8192 && !layout.icon.includes("torva.png")
                ? null
                : JSON.stringify(layout),
        );
        await page.close();
    }

    const page = await browser.newPage();
    await page.goto(`${server.origin}/index.html`);
    const files = [
        { name: "not audio", file: { name: "notes.wav", mimeType: "audio/wav", buffer: Buffer.from("These are not the samples you are looking for.") }, expected: /could not be decoded/ },
        { name: "over an hour", file: { name: "long.wav", mimeType: "audio/wav", buffer: silentWav(3601) }, expected: /longer than an hour/ },
        { name: "a short file", file: { name: "short.wav", mimeType: "audio/wav", buffer: silentWav(2) }, expected: /mono, 4000 Hz, 2\.0 s/ },
    ];

    for (const { name, file, expected } of files) {
        await page.setInputFiles("#file", file);
        await page.waitForFunction(() => document.getElementById("message").textContent !== "", null, { timeout: 20000 });
        const message = await page.textContent("#message");
        const playable = !(await page.isDisabled("#play"));
        const shouldPlay = name === "a short file";
        report(`a file: ${name}`, expected.test(message) && playable === shouldPlay ? null : `the page says "${message}", play ${playable ? "enabled" : "disabled"}`);
    }

    // The file's line stays after a download.
    const fileLine = await page.textContent("#message");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
    await page.waitForFunction(() => !document.getElementById("download").disabled);
    const afterDownload = await page.textContent("#message");
    report("the file's line stays after a download", download.suggestedFilename() === "short-torva.wav" && afterDownload === fileLine ? null : `"${afterDownload}" after downloading ${download.suggestedFilename()}`);

    report("the page's files give no console error", page.errors.join("; "));
} finally {
    await browser.close();
    server.close();
}
