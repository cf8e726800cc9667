#pragma once

// Written by torva-vector-proof --print-polynomials (tools/vector-proof) with GNU MPFR;
// every proof run checks these values and proves their error bounds
// (docs/exactness.md). Do not edit by hand.

#include <array>

namespace torva::vectorPolynomials
{
/** 2^(j/8) for j = 0 to 7, each the nearest double. */
inline constexpr std::array<double, 8> powersOfTwoEighths = {
    0x1p+0,
    0x1.172b83c7d517bp+0,
    0x1.306fe0a31b715p+0,
    0x1.4bfdad5362a27p+0,
    0x1.6a09e667f3bcdp+0,
    0x1.8ace5422aa0dbp+0,
    0x1.ae89f995ad3adp+0,
    0x1.d5818dcfba487p+0,
};

/** The reduction x = k ln2 / steps + r: ln 2, and steps / ln 2 for steps of ln 2 / 8
    (with the table) and ln 2 (without), each the nearest double.
*/
inline constexpr double logTwo = 0x1.62e42fefa39efp-1;
inline constexpr double eighthStepsPerUnit = 0x1.71547652b82fep+3;
inline constexpr double stepsPerUnit = 0x1.71547652b82fep+0;

/** expm1 (r) / r for |r| <= ln 2 / 16 (the reduction with the table of 2^(j/8)).
    Chebyshev interpolation, highest power first.
*/
inline constexpr std::array<double, 6> curveNarrow = {
    0x1.6c1b70f434f0fp-10,
    0x1.1115c09afc4f5p-7,
    0x1.5555554e945dbp-5,
    0x1.55555547d35f6p-3,
    0x1.000000000002ep-1,
    0x1.00000000000b9p+0,
};

/** expm1 (r) / r for |r| <= ln 2 / 2 (the reduction without a table).
    Chebyshev interpolation, highest power first.
*/
inline constexpr std::array<double, 9> curveWide = {
    0x1.72c720b2e07bfp-19,
    0x1.a15a4f98eb4a5p-16,
    0x1.a019adabfb6abp-13,
    0x1.6c164df443c8cp-10,
    0x1.1111111c45d5bp-7,
    0x1.5555557428d91p-5,
    0x1.5555555553b7dp-3,
    0x1.fffffffff71cfp-2,
    0x1p+0,
};

/** (m / 2) e^r for |r| <= ln 2 / 16, m = 0.4 as a float (the hump's factor folded in).
    Chebyshev interpolation, highest power first.
*/
inline constexpr std::array<double, 6> humpNarrow = {
    0x1.b4ef9afecf98bp-10,
    0x1.1117a0b3a0d58p-7,
    0x1.1111114a86f6fp-5,
    0x1.999999da2d9bp-4,
    0x1.99999a0000127p-3,
    0x1.99999a0000814p-3,
};

/** (m / 2) e^r for |r| <= ln 2 / 2, m = 0.4 as a float.
    Chebyshev interpolation, highest power first.
*/
inline constexpr std::array<double, 9> humpWide = {
    0x1.4de1d99a9b183p-18,
    0x1.4e21ff96ec005p-15,
    0x1.23450b72a116ap-12,
    0x1.b4e734b6dd0ep-10,
    0x1.1111116dfe8b8p-7,
    0x1.11111193029c2p-5,
    0x1.999999fff8e3fp-4,
    0x1.999999ffdc701p-3,
    0x1.99999ap-3,
};
} // namespace torva::vectorPolynomials
