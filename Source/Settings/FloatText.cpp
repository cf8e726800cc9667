/*
 * Converts floats to text and back the same way in every locale. Natively, readFloat uses
 * std::from_chars. On emscripten it uses readFloatWithStrtof, which scans the text with
 * endOfNumber to find where std::from_chars would stop and whether any digit is nonzero. When no
 * number is there it tries readInfinityOrNan; otherwise it runs strtof on a copy of just those
 * characters and reports overflow or underflow as result_out_of_range. nineDigitText and
 * shortestText likewise use std::to_chars natively and snprintf on emscripten.
 */
#include "Settings/FloatText.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace torva
{
std::string_view trimmed (std::string_view text)
{
    // The range '\t' to '\r' is tab, line feed, vertical tab, form feed and carriage return; with
    // the space these are the six characters isspace takes in the "C" locale.
    const auto isSpace = [] (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };

    while (!text.empty() && isSpace (text.front()))
        text.remove_prefix (1);

    while (!text.empty() && isSpace (text.back()))
        text.remove_suffix (1);

    return text;
}

namespace
{
// std::chars_format is a bitmask in which general is fixed | scientific, so a general format has
// both parts.
bool has (std::chars_format format, std::chars_format part)
{
    return (static_cast<int> (format) & static_cast<int> (part)) != 0;
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** The next characters are the word, in any case. */
bool startsWithWord (const char* first, const char* last, const char* word)
{
    // Only the text's letters are folded, so the word must be given in lower case; the text may go
    // on past the word, so "INFINITY" starts with "inf".
    for (; *word != '\0'; ++word, ++first)
    {
        const auto lower = [] (char c)
        { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };

        if (first == last || lower (*first) != *word)
            return false;
    }

    return true;
}

/** Where the number std::from_chars reads from first ends, or nullptr where it reads none.
    nonZeroDigits tells whether any digit of its mantissa is other than 0.
*/
const char* endOfNumber (const char* first, const char* last, std::chars_format format, bool& nonZeroDigits)
{
    const char* p = first;

    if (p != last && *p == '-')
    {
        ++p;

        if (p == last || !(isDigit (*p) || *p == '.'))
            return nullptr;
    }

    // digits counts both sides of the point, so "5." and ".5" are numbers while "." or "-." alone
    // gives nullptr.
    int digits = 0;
    nonZeroDigits = false;
    const auto takeDigits = [&]
    {
        for (; p != last && isDigit (*p); ++p, ++digits)
            nonZeroDigits = nonZeroDigits || *p != '0';
    };

    takeDigits();

    if (p != last && *p == '.')
    {
        ++p;
        takeDigits();
    }

    if (digits == 0)
        return nullptr;

    if (has (format, std::chars_format::scientific) && p != last && (*p == 'e' || *p == 'E'))
    {
        const char* exponent = p++;

        if (p != last && (*p == '-' || *p == '+'))
            ++p;

        if (p == last || !isDigit (*p))
        {
            // "1e" is the number 1 where the exponent is optional.
            if (!has (format, std::chars_format::fixed))
                return nullptr;

            // Backing up to the 'e' ends the number before it; the loop below finds no digit
            // there, so "1e+" reads as 1 ending at the 'e'.
            p = exponent;
        }

        while (p != last && isDigit (*p))
            ++p;
    }
    else if (has (format, std::chars_format::scientific) && !has (format, std::chars_format::fixed))
    {
        // Scientific alone requires an exponent, so "1.5" is no number in that format.
        return nullptr;
    }

    return p;
}

/** "inf", "infinity", "nan" and "nan(chars)" in any case, after an optional minus. */
std::from_chars_result readInfinityOrNan (const char* first, const char* last, float& value)
{
    const char* p = first;
    const bool negative = p != last && *p == '-';

    if (negative)
        ++p;

    if (startsWithWord (p, last, "nan"))
    {
        p += 3;
        const char* end = p;

        // The bracket counts only when it closes over letters, digits and underscores: "nan(x"
        // ends right after "nan".
        if (p != last && *p == '(')
            for (const char* q = p + 1; q != last; ++q)
            {
                if (*q == ')')
                {
                    end = q + 1;
                    break;
                }

                if (!(isDigit (*q) || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_'))
                    break;
            }

        const float nan = std::numeric_limits<float>::quiet_NaN();
        value = negative ? -nan : nan;
        return { end, std::errc() };
    }

    if (startsWithWord (p, last, "inf"))
    {
        const float infinity = std::numeric_limits<float>::infinity();
        value = negative ? -infinity : infinity;
        // The longer word is taken only when it is all there, so "infin" reads as infinity ending
        // after "inf".
        return { p + (startsWithWord (p, last, "infinity") ? 8 : 3), std::errc() };
    }

    return { first, std::errc::invalid_argument };
}
} // namespace

std::from_chars_result readFloat (const char* first, const char* last, float& value, std::chars_format format)
{
#if defined(__EMSCRIPTEN__)
    static_assert (!hasFloatCharconv);
    return readFloatWithStrtof (first, last, value, format);
#else
    static_assert (hasFloatCharconv);
    return std::from_chars (first, last, value, format);
#endif
}

std::from_chars_result
readFloatWithStrtof (const char* first, const char* last, float& value, std::chars_format format)
{
    bool nonZeroDigits = false;
    const char* end = endOfNumber (first, last, format, nonZeroDigits);

    if (end == nullptr)
        return readInfinityOrNan (first, last, value);

    // strtof reads the same digits as the syntax above took (a copy, as it needs the end).
    const std::string digits (first, end);
    const float read = std::strtof (digits.c_str(), nullptr);

    // A zero result from digits that are not all 0 means the number underflowed, while "0.000"
    // reads as zero normally; on either error, value keeps its old content.
    if (std::isinf (read) || (read == 0.0f && nonZeroDigits))
        return { end, std::errc::result_out_of_range };

    value = read;
    return { end, std::errc() };
}

std::string nineDigitText (double value)
{
#if defined(__EMSCRIPTEN__)
    return nineDigitTextWithSnprintf (value);
#else
    // std::to_chars formats as printf does in the "C" locale.
    std::array<char, 64> text{};
    const auto result =
        std::to_chars (text.data(), text.data() + text.size(), value, std::chars_format::general, 9);
    return std::string (text.data(), result.ptr);
#endif
}

std::string nineDigitTextWithSnprintf (double value)
{
    // C libraries differ on NaN's sign (MinGW's drops it), so these are written here.
    if (std::isnan (value))
        return std::signbit (value) ? "-nan" : "nan";

    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "inf";

    std::array<char, 64> text{};
    // snprintf returns a negative length on failure, which std::max turns into an empty string.
    const int length = std::snprintf (text.data(), text.size(), "%.9g", value);
    return std::string (text.data(), static_cast<std::size_t> (std::max (length, 0)));
}

std::string shortestText (float value)
{
#if defined(__EMSCRIPTEN__)
    std::array<char, 64> text{};

    // Tries one to eight significant digits and returns the first text that reads back exactly:
    // 0.2f gives "0.2" at one digit. NaN never equals itself, so it always ends at nineDigitText.
    for (int digits = 1; digits < 9; ++digits)
    {
        std::snprintf (text.data(), text.size(), "%.*g", digits, static_cast<double> (value));

        if (std::strtof (text.data(), nullptr) == value)
            return text.data();
    }

    return nineDigitText (static_cast<double> (value));
#else
    std::array<char, 64> text{};
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // float.
    const auto end = std::to_chars (text.data(), text.data() + text.size(), value).ptr;
    return std::string (text.data(), end);
#endif
}
} // namespace torva
