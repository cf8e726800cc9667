// Drive's text as the plug-in shows it to hosts, and the values that its keys step through
// (Source/Parameters/DriveParameter: percentageText and the float for a percentage).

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

/** The float nearest percent / 100 that shows as that percentage. */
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
