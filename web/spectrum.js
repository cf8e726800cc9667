// The spectrum of what plays, beside the panel: Torva's output, and the dry signal faintly
// behind it, from 20 Hz to the Nyquist frequency on a logarithmic axis, so that turning
// oversampling on shows the aliasing (the partials folded back below the Nyquist frequency)
// fall away. Two AnalyserNodes take the signals; everything else happens on the page's
// thread, once a frame while something plays: the analysers' transforms, the drawing on a
// canvas with as many pixels as the screen has (sharp at any density), and, twice a second,
// the caption's loudest frequency, which says in words what the picture shows.
//
//   const spectrum = createSpectrumPicture(figure);         // a <figure>
//   const { wet, dry } = spectrum.analysersFor(context);    // connect Torva's output and the dry signal
//   spectrum.play(); ... spectrum.stop();

/** The lowest frequency shown. */
const lowest = 20;

/** The levels shown, in the analysers' decibels (a full-scale sine peaks near -8 dB). */
const floor = -110, ceiling = 0;

/** The frequencies lettered on the axis, those below the Nyquist frequency. */
const marks = [50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000];

/** How often the caption's loudest frequency is told again while something plays. */
const captionMilliseconds = 500;

/** Room for the axes' lettering around the plot, in CSS pixels. */
const margin = { left: 34, right: 10, top: 8, bottom: 20 };

/** The page's plot style (torva-render's plots): the output hot, the dry signal grey. */
const colours = { grid: "#e6e8ec", frame: "#c9cdd3", text: "#6b717a", wet: "#d7263d", dry: "rgb(107 113 122 / 30%)", area: "#fff" };

/** "1.00 kHz", "250 Hz". */
function frequencyText(hertz) {
    return hertz >= 1000 ? `${(hertz / 1000).toPrecision(3)} kHz` : `${Math.round(hertz)} Hz`;
}

/** Decibels with a real minus sign. */
const decibelText = (level) => String(Math.round(level)).replace("-", "\u2212");

const markText = (hertz) => (hertz >= 1000 ? `${hertz / 1000}k` : String(hertz));

/** Builds the picture in the figure: { analysersFor(context), play(), stop() }. */
export function createSpectrumPicture(figure) {
    const id = `${figure.id || "spectrum"}-text`;
    const canvas = document.createElement("canvas");
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-labelledby", id);
    canvas.className = "spectrum";
    const caption = document.createElement("figcaption");
    caption.id = id;
    const what = document.createElement("span");
    const loudest = document.createElement("span");
    caption.append(what, " ", loudest);
    figure.append(canvas, caption);

    const graphics = canvas.getContext("2d");
    let analysers = null, spectra = null, frame = 0, captioned = 0;
    let nyquist = 24000;

    const describe = () => {
        what.textContent =
            `Spectrum of Torva's output (red) with the dry signal's faintly behind it (grey), ` +
            `${lowest} Hz to ${frequencyText(nyquist)} on a logarithmic axis, ${decibelText(floor)} to ${decibelText(ceiling)} dB.`;
    };
    describe();
    loudest.textContent = "It shows while something plays.";

    // The canvas's own pixels, as many as the screen shows for it: again when its size or
    // the screen's density (a zoom, another screen) changes.
    let scale = 1;

    function fit() {
        scale = window.devicePixelRatio || 1;
        canvas.width = Math.round(canvas.clientWidth * scale);
        canvas.height = Math.round(canvas.clientHeight * scale);

        // While something plays, the next frame draws at the new size.
        if (frame === 0)
            draw();
    }

    new ResizeObserver(fit).observe(canvas);

    (function followDensity() {
        matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener(
            "change",
            () => {
                fit();
                followDensity();
            },
            { once: true },
        );
    })();

    /** The plot's frame in canvas pixels, and where a frequency and a level lie on it. */
    function geometry() {
        const left = margin.left * scale, top = margin.top * scale;
        const right = canvas.width - margin.right * scale, bottom = canvas.height - margin.bottom * scale;
        const span = Math.log(nyquist / lowest);
        return {
            left, top, right, bottom,
            xOf: (hertz) => left + (Math.log(hertz / lowest) / span) * (right - left),
            yOf: (level) => top + ((ceiling - Math.min(Math.max(level, floor), ceiling)) / (ceiling - floor)) * (bottom - top),
        };
    }

    function drawAxes({ left, top, right, bottom, xOf, yOf }) {
        graphics.fillStyle = colours.area;
        graphics.fillRect(left, top, right - left, bottom - top);
        graphics.lineWidth = Math.max(1, Math.round(scale));
        graphics.strokeStyle = colours.grid;
        graphics.fillStyle = colours.text;
        graphics.font = `${10 * scale}px "DejaVu Sans", system-ui, sans-serif`;
        graphics.beginPath();

        // Lines on whole pixels, so that they stay one pixel wide.
        const crisp = (value) => Math.round(value) + (graphics.lineWidth % 2) / 2;

        graphics.textAlign = "center";
        graphics.textBaseline = "top";

        for (const hertz of marks.filter((mark) => mark < nyquist)) {
            const x = crisp(xOf(hertz));
            graphics.moveTo(x, top);
            graphics.lineTo(x, bottom);
            graphics.fillText(markText(hertz), x, bottom + 4 * scale);
        }

        graphics.textAlign = "right";
        graphics.textBaseline = "middle";

        for (let level = ceiling - 20; level > floor; level -= 20) {
            const y = crisp(yOf(level));
            graphics.moveTo(left, y);
            graphics.lineTo(right, y);
            graphics.fillText(decibelText(level), left - 4 * scale, y);
        }

        graphics.stroke();
        graphics.strokeStyle = colours.frame;
        graphics.strokeRect(crisp(left), crisp(top), Math.round(right - left), Math.round(bottom - top));
        graphics.textAlign = "left";
        graphics.textBaseline = "top";
        graphics.fillText("dB", 2 * scale, top);
    }

    /**
     * A spectrum as a path along the plot: each pixel column's loudest bin where bins lie
     * closer than a pixel, every bin where they lie further apart.
     */
    function trace(levels, binHertz, { left, bottom, xOf, yOf }) {
        graphics.beginPath();
        graphics.moveTo(left, bottom);
        let column = -1, loudest = -Infinity, at = left;

        const flush = () => {
            if (column >= 0)
                graphics.lineTo(at, yOf(loudest));
        };

        for (let bin = Math.ceil(lowest / binHertz); bin < levels.length; ++bin) {
            const x = xOf(bin * binHertz);
            const here = Math.floor(x);

            if (here !== column) {
                flush();
                column = here;
                loudest = -Infinity;
                at = x;
            }

            loudest = Math.max(loudest, levels[bin]);
        }

        flush();
        graphics.lineTo(at, bottom);
    }

    /** The loudest frequency of the output, between bins where the peak lies between them. */
    function loudestFrequency(levels, binHertz) {
        let peak = Math.ceil(lowest / binHertz);

        for (let bin = peak; bin < levels.length - 1; ++bin)
            if (levels[bin] > levels[peak])
                peak = bin;

        const [a, b, c] = [levels[peak - 1], levels[peak], levels[peak + 1]];
        const curvature = a - 2 * b + c;
        const offset = Number.isFinite(curvature) && curvature < 0 ? Math.min(Math.max((0.5 * (a - c)) / curvature, -0.5), 0.5) : 0;
        return { hertz: (peak + offset) * binHertz, level: b };
    }

    function draw() {
        frame = 0;

        if (canvas.width === 0 || canvas.height === 0)
            return;

        graphics.clearRect(0, 0, canvas.width, canvas.height);
        const place = geometry();
        drawAxes(place);

        if (spectra === null)
            return;

        const { context } = analysers.wet;
        const binHertz = context.sampleRate / analysers.wet.fftSize;
        analysers.dry.getFloatFrequencyData(spectra.dry);
        analysers.wet.getFloatFrequencyData(spectra.wet);

        graphics.save();
        graphics.beginPath();
        graphics.rect(place.left, place.top, place.right - place.left, place.bottom - place.top);
        graphics.clip();
        trace(spectra.dry, binHertz, place);
        graphics.fillStyle = colours.dry;
        graphics.fill();
        trace(spectra.wet, binHertz, place);
        graphics.lineWidth = 1.25 * scale;
        graphics.lineJoin = "round";
        graphics.strokeStyle = colours.wet;
        graphics.stroke();
        graphics.restore();

        const now = performance.now();

        if (now - captioned >= captionMilliseconds) {
            captioned = now;
            const peak = loudestFrequency(spectra.wet, binHertz);
            loudest.textContent = peak.level > floor ? `Loudest at ${frequencyText(peak.hertz)} (${decibelText(peak.level)} dB).` : "Silence.";
        }

        frame = requestAnimationFrame(draw);
    }

    return {
        /** The analysers of a context, made once: connect Torva's output to wet, the dry signal to dry. */
        analysersFor(context) {
            if (analysers?.wet.context !== context) {
                const make = () => new AnalyserNode(context, { fftSize: 8192, smoothingTimeConstant: 0.75, maxDecibels: ceiling, minDecibels: floor });
                analysers = { wet: make(), dry: make() };
                nyquist = context.sampleRate / 2;
                describe();
            }

            return analysers;
        },

        /** Draws once a frame until stop(). */
        play() {
            spectra ??= { wet: new Float32Array(analysers.wet.frequencyBinCount), dry: new Float32Array(analysers.dry.frequencyBinCount) };
            captioned = 0;
            cancelAnimationFrame(frame);
            frame = requestAnimationFrame(draw);
        },

        /** Stops drawing, leaving the axes. */
        stop() {
            cancelAnimationFrame(frame);
            frame = 0;
            spectra = null;
            loudest.textContent = "It shows while something plays.";
            draw();
        },
    };
}
