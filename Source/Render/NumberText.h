#pragma once

#include <charconv>
#include <string>
#include <string_view>

/** The whole text as a number, with an optional leading '+': std::from_chars ignores the
    locale, so "0,5" never reads as 0.5, and trailing junk ("0.5x") is refused.
*/
inline bool parseWholeNumber (std::string_view text, double& result)
{
    const char* first = text.data();
    const char* last = first + text.size();

    if (first != last && *first == '+')
        ++first;

    const auto [end, error] = std::from_chars (first, last, result);
    return first != last && error == std::errc() && end == last;
}

/** The whole text as a decimal int, without a sign of '+': "08" is 8, "8x" nothing. */
inline bool parseWholeInt (std::string_view text, int& result)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars (first, last, result);
    return first != last && error == std::errc() && end == last;
}
