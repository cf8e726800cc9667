#pragma once

#include <array>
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

/** A number of the table of settings as the help and the messages write it, in the fewest
    digits that give it back: 0, 1, 0.2.
*/
inline std::string shortestText (float value)
{
    std::array<char, 32> text{};
    const auto end = std::to_chars (text.data(), text.data() + text.size(), value).ptr;
    return std::string (text.data(), end);
}
