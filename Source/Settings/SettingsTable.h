#pragma once

#include "DSP/OverdriveCurve.h"
#include "Oversampling/OversamplingFactors.h"
#include "Oversampling/OversamplingFilters.h"
#include "Settings/Setting.h"
#include "Settings/TableChecks.h"
#include "Settings/TableOf.h"

#include <array>
#include <cstddef>
#include <iterator>

/** Torva's settings, each described once (Settings/Setting.h says what a row holds): what
    users see, what hosts store and where each format carries it. The settings' values
    (torva::SettingsValues, torva::SettingsStore), the saved state, the panel's menu, the
    host parameters, the LV2 description and ports, the CLAP parameters and torva-render's
    options all read this table, so a new setting is a row here and the code that makes it
    do something (docs/architecture.md, "Adding a setting").

    Plain C++ and constexpr, so that the build's own tools (the LV2 description's writer)
    and the DSP core read it too. It describes: the audio thread reads it only through the
    settings' values (torva::SettingsValues), whose look-ups fold at compile time. The
    checks at the end (Settings/TableChecks.h) refuse, at compile time and naming the row,
    a table that a consumer could not carry or that would give two settings one identity.

    Hosts store the saved-state attributes and texts, the LV2 port symbols and indices, the
    CLAP parameter IDs and the VST parameters' order: never change them. New settings go
    after the last row; new LV2 ports after the last.
*/
namespace torva::settings
{
// ---------------------------------------------------------------------------
// The choices

/** The playback factor of a plug-in that does not oversample. */
inline constexpr int oversamplingOff = 1;

/** The rendering factor that follows the playback factor. */
inline constexpr int sameAsPlayback = 0;

namespace detail
{
inline constexpr auto& factors = oversamplingFactors;

/** Playing in real time stops at this factor: the next one costs twice as much for
    aliasing already far below anything audible, which a render can afford and a live
    session should not pay.
*/
inline constexpr int largestPlaybackFactor = 16;

constexpr std::size_t countFactorsUpTo (int largest)
{
    std::size_t count = 0;

    for (const int factor : factors)
        count += factor <= largest ? 1 : 0;

    return count;
}

/** The first choice, then one for each factor up to the largest: "2x" in the menu, the
    factor itself on the port and, where the setting is saved or is an option, as text.
*/
template <std::size_t count>
constexpr std::array<Choice, count> factorChoices (Choice first, int largest, bool isRenderOption)
{
    std::array<Choice, count> choices{};
    choices[0] = first;
    std::size_t next = 1;

    for (const int factor : factors)
        if (factor <= largest)
            choices[next++] = { factor,
                                Text::number (factor, "x"),
                                static_cast<float> (factor),
                                Text::number (factor),
                                isRenderOption ? Text::number (factor) : Text() };

    return choices;
}

inline constexpr auto playbackChoices = factorChoices<1 + countFactorsUpTo (largestPlaybackFactor)> (
    { oversamplingOff, "Off", 1.0f, {}, {} }, largestPlaybackFactor, false);

/** "Same as playback" is 0 in the settings' values and 1 on the LV2 port (sessions of the
    plug-in's first LV2 version restore 1 there by index); torva-render, which has no
    playback setting, names it 1: no oversampling.
*/
inline constexpr auto renderingChoices = factorChoices<1 + std::size (factors)> (
    { sameAsPlayback, "Same as playback", 1.0f, {}, "1" }, factors[std::size (factors) - 1], true);

inline constexpr Choice filterChoices[] = {
    { static_cast<int> (OversamplingFilters::linearPhase), "Linear phase", 0.0f, {}, "linear" },
    { static_cast<int> (OversamplingFilters::lowLatency), "Low latency", 1.0f, "low-latency", "low-latency" },
};

/** Bypass off is the LV2 "enabled" port at 1. The port is an integer from 0 to 1, not
    lv2:toggled: GStreamer's LV2 element starts every toggled port at false whatever its
    default, which here would bypass the plug-in; hosts that follow lv2:enabled see it alike.
*/
inline constexpr Choice bypassChoices[] = {
    { 0, "Off", 1.0f, {}, {} },
    { 1, "On", 0.0f, {}, {} },
};

inline constexpr Choice dcFilterChoices[] = {
    { 0, "Off", 0.0f, {}, "off" },
    { 1, "On", 1.0f, "on", "on" },
};

template <typename List>
constexpr Choices choicesOf (const List& list)
{
    return { std::data (list), std::size (list) };
}

inline constexpr const char* enumerationPort = "lv2:integer , lv2:enumeration , pprops:notAutomatic";
inline constexpr const char* settingToggledPort = "lv2:toggled , lv2:integer , pprops:notAutomatic";
} // namespace detail

// ---------------------------------------------------------------------------
// The table. Each row: identifier, name, kind, range (continuous only: minimum, maximum,
// default, unit), choices, in the panel's menu, saved state (attribute, written even at the
// default), a VST parameter, LV2 port (symbol, name, offset, designation, properties), CLAP
// parameter (exists, ID, is the bypass, is modulatable), torva-render's option (name,
// value's name, what it is, details).

// clang-format off
inline constexpr Setting drive{ "drive", "Drive", Kind::continuous, { 0.0f, 1.0f, defaultDrive, Unit::percentage }, {}, false, { "Drive", true }, true,
    { "drive", "Drive", 0 }, { true, 0, false, true },
    { "--drive", "AMOUNT", "Drive" } };

inline constexpr Setting bypass{ "bypass", "Bypass", Kind::toggle, {}, detail::choicesOf (detail::bypassChoices), false, {}, false,
    { "enabled", "Enabled", 5, "lv2:enabled", "lv2:integer , lv2:connectionOptional" }, { true, 1, true, false },
    {} };

inline constexpr Setting oversampling{ "oversampling", "Oversampling", Kind::list, {}, detail::choicesOf (detail::playbackChoices), true, { "Oversampling" }, false,
    { "oversampling", "Oversampling", 1, "", detail::enumerationPort }, {},
    {} };

inline constexpr Setting renderOversampling{ "renderOversampling", "When rendering", Kind::list, {}, detail::choicesOf (detail::renderingChoices), true, { "RenderOversampling" }, false,
    { "render_oversampling", "When rendering", 4, "", detail::enumerationPort }, {},
    { "--oversample", "N", "shape at N times the sample rate",
      "This keeps the harmonics above the Nyquist frequency from folding back as aliasing, through the filters "
      "of the plug-in's \"When rendering\" setting. They pass up to 20 kHz at 44.1 kHz (0.4535 of the sample "
      "rate) within 0.01 dB. Their delay is taken out: the output lines up with the input and has the same "
      "length." } };

inline constexpr Setting filters{ "filters", "Filters", Kind::list, {}, detail::choicesOf (detail::filterChoices), true, { "OversamplingFilters" }, false,
    { "filters", "Filters", 6, "", detail::enumerationPort }, {},
    { "--filters", nullptr, "the oversampling filters",
      "Linear phase delays every frequency alike, so transients keep their shape; low latency delays by a few "
      "samples, more at high frequencies than at low ones, and the output lines up by the latency the plug-in "
      "reports for it (its delay at 1 kHz)." } };

inline constexpr Setting dcFilter{ "dcFilter", "DC filter", Kind::toggle, {}, detail::choicesOf (detail::dcFilterChoices), true, { "DcFilter" }, false,
    { "dc_filter", "DC filter", 7, "", detail::settingToggledPort }, {},
    { "--dc-filter", nullptr, "the DC filter",
      "On, a high-pass filter after the curve takes out the offset that the curve's asymmetry adds (below "
      "-90 dBFS within a second) and leaves 20 Hz and up within 0.1 dB." } };
// clang-format on

/** Every setting, in the order the saved state writes them and the panel's menu lists them. */
inline constexpr const Setting* all[] = { &drive,   &bypass,  &oversampling, &renderOversampling,
                                          &filters, &dcFilter };

/** Torva's table: where a row is, the continuous settings, the VST parameter. */
using Table = TableOf<all>;

static_assert (checks::passes<Table>());

inline constexpr std::size_t count = Table::count;

/** Where a setting is in all (count for one that is not there). */
constexpr std::size_t indexOf (const Setting& setting) noexcept
{
    return Table::indexOf (setting);
}

/** The continuous settings, in the table's order: each keeps a float of its own. */
inline constexpr auto& continuous = Table::continuous;

/** The parameters of JUCE's formats (Drive), in the table's order, which VST 3 numbers them by. */
inline constexpr auto& vstParameters = Table::vstParameters;
} // namespace torva::settings
