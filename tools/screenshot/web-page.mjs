// The try-out page's picture for the docs (docs/web-page.png), taken in headless Chromium:
// the page 1000 pixels wide, a 2.5 kHz tone playing at Drive 70 % without oversampling, so
// that the spectrum shows the partials folded back below the Nyquist frequency.
//   node tools/screenshot/web-page.mjs --site build/web --modules build/wasm/npm/node_modules --out docs/web-page.png

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openBrowser, options, startServer, writeFloatWav } from "../../tests/web/support.mjs";

const { site, modules, out } = options();

if (!site || !modules || !out) {
    console.error("usage: node tools/screenshot/web-page.mjs --site <site> --modules <node_modules> --out <picture.png>");
    process.exit(2);
}

const folder = mkdtempSync(join(tmpdir(), "torva-web-page-"));
const rate = 48000, tone = new Float32Array(4 * rate);

for (let i = 0; i < tone.length; ++i)
    tone[i] = 0.7 * Math.sin((2 * Math.PI * 2500 * i) / rate);

const file = join(folder, "tone-2500.wav");
writeFloatWav(file, [tone], rate);

const server = await startServer({ "/": site });
const browser = await openBrowser(modules);

try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
    await page.goto(`${server.origin}/index.html`);
    await page.setInputFiles("#file", file);
    await page.waitForFunction(() => !document.getElementById("play").disabled);
    await page.locator(".torva-knob").focus();

    for (const key of ["7", "0", "Enter"])
        await page.keyboard.press(key);

    await page.click("#play");
    await page.mouse.move(0, 0);
    await page.waitForFunction(() => /Loudest at/.test(document.querySelector("#spectrum figcaption").textContent));
    await page.waitForTimeout(1500); // the readout goes, the spectrum settles
    await page.screenshot({ path: out, fullPage: true });

    if (page.errors.length > 0)
        throw new Error(page.errors.join("; "));
} finally {
    await browser.close();
    server.close();
    rmSync(folder, { recursive: true, force: true });
}
