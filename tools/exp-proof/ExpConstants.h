#pragma once

#include <array>
#include <cstdio>

/** The constants of torva::exactExp, worked out afresh with GNU MPFR: what
    Source/DSP/ExactExpTables.h must hold (torva-exp-proof --print-tables writes that
    file, and every proof run checks it against these).
*/
struct ExpConstants
{
    /** 2^(j/256) = head + tail + tailLow: head rounded to 26 significant bits, tail and
        tailLow what is left, each rounded to the nearest double.
    */
    std::array<std::array<double, 3>, 256> powersOfTwo{};

    /** 256 / ln 2 rounded to the nearest double. */
    double stepsPerUnit = 0.0;

    /** ln 2 / 256 = stepHead + stepMiddle + stepTail: head and middle rounded to 34
        significant bits, tail to the nearest double; stepTailQuick is ln 2 / 256 - stepHead
        rounded to the nearest double.
    */
    double stepHead = 0.0;
    double stepMiddle = 0.0;
    double stepTail = 0.0;
    double stepTailQuick = 0.0;

    /** 1 / n! for n = 0 to 9, each as the nearest double and the nearest double to what is left. */
    std::array<std::array<double, 2>, 10> inverseFactorials{};
};

/** Works the constants out with MPFR at 400 bits. */
ExpConstants computeExpConstants();

/** Writes the C++ header that holds the constants. */
void printExpConstants (const ExpConstants& constants, std::FILE* out);
