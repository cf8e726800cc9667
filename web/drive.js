// Drive's text as the plug-in shows it to hosts, the values that its keys step through, and
// the value of a typed text, as the plug-in reads it (Source/Settings/PercentageText:
// percentageText, valueForPercentage and valueForText, bit for bit; the page's tests compare
// valueForText with the engine's own over a table of texts).

/** Whole percent, truncated toward zero, then " %": 0.53 (52.999996 % in float) gives
    "52 %"; NaN gives "0 %", and a percentage beyond an int stops at the int's end.
*/
export function driveText(value) {
    const percent = Math.fround(Math.fround(value) * 100);

    if (Number.isNaN(percent))
        return "0 %";

    const whole = percent >= 2 ** 31 ? 2 ** 31 - 1 : percent <= -(2 ** 31) ? -(2 ** 31) : Math.trunc(percent);
    return `${whole === 0 ? 0 : whole} %`;
}

/** The float for a percentage: for a whole one, the float nearest percent / 100 that shows
    as that percentage; for a fraction, the quotient.
*/
export function driveForPercent(percent) {
    const quotient = Math.fround(percent / 100);

    if (percent !== Math.trunc(percent))
        return quotient;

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

/** The value that typed text names ("52 %", "52%", " +52.5 "), or undefined for text
    without a finite number in that form: Drive's reading of typed text, as the plug-in's.
*/
export function driveForText(text) {
    // Spaces, tabs and line breaks at either end; an optional plus; a number in fixed
    // notation; after it, only a percent sign.
    const match = /^[ \t\n\v\f\r]*\+?(-?)(\d*)(?:\.(\d*))?[ \t\n\v\f\r]*(%?)[ \t\n\v\f\r]*$/.exec(String(text));

    if (match === null)
        return undefined;

    const [, minus, whole, fraction = ""] = match;

    if (whole.length + fraction.length === 0)
        return undefined;

    const percent = floatOfDecimal(minus === "-", whole, fraction);
    return percent === undefined ? undefined : driveForPercent(percent);
}

/** The float nearest the decimal (ties to even), or undefined beyond a float's range or
    where digits that are not all zero round to zero, as the standard library reads floats.
*/
function floatOfDecimal(negative, whole, fraction) {
    const digits = `${whole}${fraction}`.replace(/^0+/, "");
    const magnitude = Number(`${whole || "0"}.${fraction || "0"}`); // the nearest double
    let nearest = Math.fround(magnitude);

    // Rounded twice (to a double, then to a float) only a double halfway between two floats
    // can go the wrong way: there the decimal's exact value decides.
    if (magnitude !== nearest) {
        const other = nextFloat(nearest, magnitude > nearest);

        if (magnitude - Math.min(nearest, other) === Math.max(nearest, other) - magnitude) {
            const side = compareDecimalWithDouble(digits === "" ? 0n : BigInt(digits), fraction.length, magnitude);

            if (side !== 0)
                nearest = side > 0 ? Math.max(nearest, other) : Math.min(nearest, other);
        }
    }

    if (!Number.isFinite(nearest) || (nearest === 0 && digits !== ""))
        return undefined;

    return negative ? -nearest : nearest;
}

/** The sign of digits / 10^places - value, exactly (value finite, not negative). */
function compareDecimalWithDouble(digits, places, value) {
    let mantissa = value;
    let exponent = 0;

    while (!Number.isInteger(mantissa)) {
        mantissa *= 2;
        --exponent;
    }

    const left = digits * 2n ** BigInt(-exponent);
    const right = BigInt(mantissa) * 10n ** BigInt(places);
    return left > right ? 1 : left < right ? -1 : 0;
}

function nextFloat(value, up) {
    const bits = new Float32Array([value]);
    const word = new Int32Array(bits.buffer);

    if (value === 0)
        return up ? 1.401298464324817e-45 : -1.401298464324817e-45;

    if (!Number.isFinite(value))
        return value;

    word[0] += (value > 0) === up ? 1 : -1;
    return bits[0];
}
