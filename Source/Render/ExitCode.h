#pragma once

/** What torva-render's exit status means; scripts rely on these numbers. */
enum class ExitCode
{
    success = 0,
    writeFailed = 1,       // rendering or writing the output failed; the output file is unchanged
    badCommandLine = 2,    // unknown option, missing argument, or a value that is not allowed
    badDriveCurve = 3,     // the drive-curve file is missing, unreadable or malformed
    badInput = 4,          // the input is missing, unreadable, of an unknown format, not mono/stereo, damaged
    cannotCreateOutput = 5 // the output folder is missing or unwritable, or the output is the input
};
