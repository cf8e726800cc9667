// Torva's transfer curve at the knob's Drive, beside the panel: the engine's own output for
// each input level from -1.5 to 1.5 (torva.wasm's torva_transfer_curve: the curve and the
// level compensation as the plug-in plays them without oversampling, the values that
// torva-render --plot draws), with the point that every Drive keeps, 0.6 in and 0.6 out,
// marked. Drawn in SVG, sharp at any density: the curve's path holds the engine's values
// themselves (each float in the fewest digits that give it back), placed on the plot by a
// transform. Its text says the Drive, what 0.6 comes out at, the level compensation's gain
// and a few other levels, for screen readers and anyone else.
//
//   const curve = createCurvePicture(figure);   // a <figure>: the picture and its caption go in it
//   curve.setDrive(0.37);                       // drawn on the next frame

import { driveText } from "./drive.js";
import { compileEngine, engineExports, engineImports } from "./engine.js";

/** The input levels, as torva-render --plot computes them in float: 1201 from -1.5 to 1.5. */
export const curveInputs = (() => {
    const count = 1201, range = Math.fround(1.5);
    const inputs = new Float32Array(count);

    for (let i = 0; i < count; ++i)
        inputs[i] = Math.fround(-range + Math.fround(Math.fround(Math.fround(2 * range) * i) / (count - 1)));

    return inputs;
})();

/** The level that every Drive gives back unchanged. */
const compensatedLevel = 0.6;

/** Levels the text tells the output of, beside 0.6. */
const describedLevels = [0.1, 1, -1];

let curveEngine = null;

/** An engine instance on the page's thread and room in its memory for the inputs and outputs. */
function engine() {
    curveEngine ??= compileEngine()
        .then((module) => WebAssembly.instantiate(module, engineImports()))
        .then((instance) => {
            const exports = engineExports(instance);
            const capacity = curveInputs.length + describedLevels.length + 1;
            return { exports, capacity, inputs: exports.malloc(4 * capacity), outputs: exports.malloc(4 * capacity) };
        });
    return curveEngine;
}

/** The curve through an engine made ready by engine(), at once. */
function curveOf({ exports, capacity, inputs: inputsAt, outputs: outputsAt }, drive, inputs) {
    if (inputs.length > capacity)
        throw new RangeError(`the transfer curve takes at most ${capacity} levels`);

    new Float32Array(exports.memory.buffer, inputsAt, inputs.length).set(inputs);
    const gain = exports.torva_transfer_curve(inputsAt, outputsAt, inputs.length, drive);
    return { outputs: new Float32Array(exports.memory.buffer, outputsAt, inputs.length).slice(), gain };
}

/**
 * The engine's transfer curve at a Drive: { outputs, gain }, the output for each of the
 * inputs (a Float32Array of at most 1205 levels; curveInputs by default) and the level
 * compensation's gain.
 */
export async function transferCurve(drive, inputs = curveInputs) {
    return curveOf(await engine(), drive, inputs);
}

/** A float in the fewest significant digits that read back as the same float. */
function floatText(value) {
    for (let digits = 6; digits < 9; ++digits) {
        const text = value.toPrecision(digits);

        if (Math.fround(Number(text)) === value)
            return String(Number(text));
    }

    return String(Number(value.toPrecision(9)));
}

/** A number as the page writes it: a real minus sign, two decimals. */
const levelText = (value) => value.toFixed(2).replace(/^-/, "\u2212").replace(/^\u22120\.00$/, "0.00");

const svgNamespace = "http://www.w3.org/2000/svg";

function svg(name, attributes = {}, parent = null) {
    const element = document.createElementNS(svgNamespace, name);

    for (const [key, value] of Object.entries(attributes))
        element.setAttribute(key, String(value));

    parent?.append(element);
    return element;
}

/** The picture's geometry, in the SVG's own units (CSS pixels at 300 wide). */
const width = 300, height = 270;
const plot = { left: 40, top: 10, right: 290, bottom: 230 };
const range = 1.5;
const xOf = (input) => plot.left + ((input + range) / (2 * range)) * (plot.right - plot.left);
const yOf = (output) => plot.bottom - ((output + range) / (2 * range)) * (plot.bottom - plot.top);

/** Builds the picture in the figure: { setDrive(drive), ready } (ready: once the first curve is drawn). */
export function createCurvePicture(figure, { drive = 0.2 } = {}) {
    const id = `${figure.id || "curve"}-text`;
    const picture = svg("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", class: "curve", "aria-labelledby": id });
    const caption = document.createElement("figcaption");
    caption.id = id;
    figure.append(picture, caption);

    svg("rect", { x: plot.left, y: plot.top, width: plot.right - plot.left, height: plot.bottom - plot.top, class: "plot-area" }, picture);

    // A grid every 0.5, the axes through zero over it, and the line of no change.
    for (let step = -3; step <= 3; ++step) {
        const value = step / 2;
        const axis = step === 0 ? "axis" : "grid";
        svg("line", { x1: xOf(value), x2: xOf(value), y1: plot.top, y2: plot.bottom, class: axis }, picture);
        svg("line", { x1: plot.left, x2: plot.right, y1: yOf(value), y2: yOf(value), class: axis }, picture);

        if (step % 2 === 0) {
            const text = value === 0 ? "0" : `${value < 0 ? "\u2212" : ""}${Math.abs(value)}`;
            svg("text", { x: xOf(value), y: plot.bottom + 14, "text-anchor": "middle", class: "tick" }, picture).textContent = text;
            svg("text", { x: plot.left - 5, y: yOf(value) + 4, "text-anchor": "end", class: "tick" }, picture).textContent = text;
        }
    }

    svg("line", { x1: xOf(-range), y1: yOf(-range), x2: xOf(range), y2: yOf(range), class: "unity" }, picture);
    svg("text", { x: (plot.left + plot.right) / 2, y: height - 6, "text-anchor": "middle", class: "label" }, picture).textContent = "Input";
    svg("text", { x: 12, y: (plot.top + plot.bottom) / 2, "text-anchor": "middle", class: "label", transform: `rotate(-90 12 ${(plot.top + plot.bottom) / 2})` }, picture).textContent = "Output";

    // The curve in the engine's values; the transform puts them on the plot.
    const clip = svg("clipPath", { id: `${id}-clip` }, svg("defs", {}, picture));
    svg("rect", { x: plot.left, y: plot.top, width: plot.right - plot.left, height: plot.bottom - plot.top }, clip);
    const scaleX = (plot.right - plot.left) / (2 * range), scaleY = (plot.bottom - plot.top) / (2 * range);
    const values = svg("g", { "clip-path": `url(#${id}-clip)` }, picture);
    const path = svg("path", { class: "transfer", "vector-effect": "non-scaling-stroke", transform: `matrix(${scaleX} 0 0 ${-scaleY} ${xOf(0)} ${yOf(0)})` }, values);

    // The level every Drive keeps.
    svg("circle", { cx: xOf(compensatedLevel), cy: yOf(compensatedLevel), r: 4, class: "kept" }, picture);
    svg("text", { x: xOf(compensatedLevel) + 7, y: yOf(compensatedLevel) + 16, class: "tick" }, picture).textContent = "0.6 \u2192 0.6";

    const probes = Float32Array.from([compensatedLevel, ...describedLevels]);
    let instance = null, wanted = drive, drawn = null, frame = 0;

    function draw() {
        frame = 0;

        if (instance === null || Object.is(wanted, drawn))
            return;

        const { outputs } = curveOf(instance, wanted, curveInputs);
        const { outputs: levels, gain } = curveOf(instance, wanted, probes);
        let d = "";

        for (let i = 0; i < curveInputs.length; ++i)
            d += `${i === 0 ? "M" : "L"}${floatText(curveInputs[i])} ${floatText(outputs[i])}`;

        path.setAttribute("d", d);
        picture.dataset.drive = String(Math.fround(wanted)); // the float the engine took
        drawn = wanted;
        const [kept, ...others] = levels;
        caption.textContent =
            `Transfer curve at Drive ${driveText(drawn)}, output against input from \u22121.5 to 1.5: ` +
            `0.6 comes out at ${levelText(kept)}, a gain of ${(kept / compensatedLevel).toFixed(2)} ` +
            `(the level compensation's gain is ${gain.toFixed(2)}); ` +
            describedLevels.map((level, i) => `${i === 0 ? `${levelText(level)} comes out` : levelText(level)} at ${levelText(others[i])}`).join(", ").replace(/, ([^,]*)$/, " and $1") +
            ".";
    }

    const loaded = engine().then(
        (made) => {
            instance = made;
            draw();
        },
        (error) => {
            caption.textContent = `The transfer curve cannot be drawn: ${error.message}`;
        },
    );

    return {
        ready: loaded,
        /** Draws the curve at this Drive on the next frame. */
        setDrive(value) {
            wanted = value;
            frame ||= requestAnimationFrame(draw);
        },
    };
}
