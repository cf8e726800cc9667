#pragma once

#include <string>
#include <vector>

namespace torva::test
{
/** Texts at the edges of a float's syntax and range, for every reader of numbers to be held
    to another: signs, points, exponents, digits beyond a float's precision, values beyond its
    range and below its smallest, infinities, NaN, spaces, other separators and other digits.
*/
const std::vector<std::string>& floatTextsAtTheEdges();
} // namespace torva::test
