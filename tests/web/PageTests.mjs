// The try-out page in headless Chromium: it opens without a console error and shows the
// panel, whose picture at the default Drive matches the plug-in's own (docs/editor-drive-20,
// at 1x and 2x); the panel's menu by keyboard and mouse; a file the browser cannot decode,
// and one longer than an hour, get a plain message and nothing else.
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

const server = await startServer({ "/": site, "/docs/": docs });
const browser = await openBrowser(modules);

try {
    for (const [scale, picture] of [[1, "editor-drive-20.png"], [2, "editor-drive-20-2x.png"]]) {
        const page = await browser.newPage({ deviceScaleFactor: scale });
        await page.goto(`${server.origin}/index.html`);
        await page.waitForFunction(() => [...document.querySelectorAll(".torva-panel img")].every((image) => image.complete && image.naturalWidth > 0));
        const box = await page.locator(".torva-panel").boundingBox();
        const shot = await page.screenshot({ clip: { x: Math.round(box.x), y: Math.round(box.y), width: 300, height: 300 } });

        // Both pictures on a canvas: how far apart their pixels lie, on average and at most
        // for all but the text's anti-aliasing.
        const difference = await page.evaluate(
            async ({ shot, picture }) => {
                const pixels = async (url) => {
                    const bitmap = await createImageBitmap(await (await fetch(url)).blob());
                    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
                    const context = canvas.getContext("2d");
                    context.drawImage(bitmap, 0, 0);
                    return context.getImageData(0, 0, bitmap.width, bitmap.height);
                };
                const [a, b] = await Promise.all([pixels(`data:image/png;base64,${shot}`), pixels(picture)]);

                if (a.width !== b.width || a.height !== b.height)
                    return { size: `${a.width}x${a.height}, not ${b.width}x${b.height}` };

                const differences = [];

                for (let i = 0; i < a.data.length; i += 4)
                    differences.push(Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[i + c] - b.data[i + c]))));

                differences.sort((x, y) => x - y);
                const mean = differences.reduce((sum, d) => sum + d, 0) / differences.length;
                return { mean, p99: differences[Math.floor(0.99 * differences.length)] };
            },
            { shot: shot.toString("base64"), picture: `/docs/${picture}` },
        );

        console.log(`panel at ${scale}x against ${picture}: ${JSON.stringify(difference)}`);
        report(
            `the panel at ${scale}x looks like the plug-in's`,
            difference.size ?? (difference.mean > 1 || difference.p99 > 8 ? `pixels differ by ${difference.mean.toFixed(2)} on average, ${difference.p99} at the 99th percentile` : null),
        );
        report(`the page opens without a console error at ${scale}x`, page.errors.join("; "));
        await page.close();
    }

    // The panel's menu by keyboard and mouse, as the plug-in's, in step with the page's menus.
    {
        const page = await browser.newPage();
        await page.goto(`${server.origin}/index.html`);
        const knob = page.locator(".torva-knob");
        const menu = page.locator(".torva-menu");
        const focusedText = () => page.evaluate(() => document.activeElement.textContent || document.activeElement.className);
        await knob.focus();

        await page.keyboard.press("Shift+F10");
        const openedByShiftF10 = await menu.isVisible();
        await page.keyboard.press("ArrowDown");
        const first = await focusedText();
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Enter");
        const picked = { select: await page.inputValue("#oversampling"), factor: await page.textContent(".torva-factor"), menu: await menu.isVisible(), focus: await focusedText() };
        report(
            "Shift+F10 opens the menu, where Down, Down and Return pick 2x",
            openedByShiftF10 && first === "Off" && picked.select === "2" && picked.factor === "2x" && !picked.menu && picked.focus === "torva-knob" ? null : JSON.stringify({ openedByShiftF10, first, ...picked }),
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
            ticked.join() === "2x,32x,Linear phase" && (await page.inputValue("#filters")) === "1" && !(await menu.isVisible()) ? null : `ticked ${ticked}, filters ${await page.inputValue("#filters")}`,
        );
        report("the menu gives no console error", page.errors.join("; "));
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

    report("the page's files give no console error", page.errors.join("; "));
} finally {
    await browser.close();
    server.close();
}
