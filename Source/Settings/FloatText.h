#pragma once

#include <charconv>
#include <string>
#include <string_view>

/** Floats as text and back, the same in every locale and on every system: what the saved
    state writes and reads (State/SettingsEnvelope) and what typed percentages are read with
    (Settings/PercentageText). Plain C++, no JUCE.

    The standard library's floating-point std::to_chars and std::from_chars do this, and the
    native builds use them. emscripten's C++ library (libc++ 13) has neither, so the
    WebAssembly build uses the C library's printf and strtof instead, after checking the text
    as std::from_chars reads it: its C library (musl) has no locale for numbers and rounds
    correctly, as std::from_chars does. The tests hold that way to the other.
*/
namespace torva
{
/** Without spaces, tabs and line breaks at either end: the characters the host's text
    reading (JUCE's trim, in the "C" locale) takes away from typed text.
*/
std::string_view trimmed (std::string_view text);

/** Where std::from_chars and std::to_chars take floats. */
#if defined(__EMSCRIPTEN__)
inline constexpr bool hasFloatCharconv = false;
#else
inline constexpr bool hasFloatCharconv = true;
#endif

/** std::from_chars for a float in the fixed or general format: an optional minus, digits
    with an optional point and (general) an optional exponent, or "inf", "infinity", "nan" in
    any case; no plus sign, space or hexadecimal. The result as std::from_chars gives it:
    where the number ends, std::errc::invalid_argument for text without one, and
    std::errc::result_out_of_range (the value left as it was) for one beyond a float's range
    or rounding to zero from digits that are not all zero.
*/
std::from_chars_result
readFloat (const char* first, const char* last, float& value, std::chars_format format);

/** readFloat without std::from_chars: the text checked as std::from_chars reads it, the
    number read by std::strtof, whose locale must give numbers a point (as the "C" locale
    does, and musl's every locale). Compiled everywhere, so that the native tests compare it
    with std::from_chars.
*/
std::from_chars_result
readFloatWithStrtof (const char* first, const char* last, float& value, std::chars_format format);

/** The value in nine significant digits, as printf's "%.9g" writes it in the "C" locale
    ("0.200000003", "1e-05", "inf", "-nan"): nine digits identify every float.
*/
std::string nineDigitText (double value);

/** nineDigitText without std::to_chars: snprintf, whose locale must write a point. */
std::string nineDigitTextWithSnprintf (double value);

/** The fewest digits that give the float back, as std::to_chars writes it in the "C" locale
    ("0.2", "-12", "1e-05"): the table's numbers as help and messages show them. Without
    std::to_chars, the fewest digits of printf's "%g" that read back the same.
*/
std::string shortestText (float value);
} // namespace torva
