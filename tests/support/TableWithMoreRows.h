#pragma once

#include "Formats/LV2/Lv2Ports.h"
#include "Settings/SettingsTable.h"
#include "Settings/SettingsValues.h"

#include <array>
#include <cstddef>
#include <cstdint>

/** Torva's table with two rows more, as docs/architecture.md's "Adding a setting" adds them:
    a continuous one in decibels and a list, each saved, with an LV2 port, a CLAP parameter
    and a torva-render option. For the tests only, never shipped: the consumers that take
    any table (the saved state, the texts and typed reading, torva-render's options, the
    host's 0 to 1) go through them as they would through a real new row.

    Their identities follow whatever Torva's table holds (the next LV2 offset, the next CLAP
    ID), so that a real row added later does not clash with them.
*/
namespace torva::test
{
namespace detail
{
constexpr std::uint32_t nextClapId() noexcept
{
    std::uint32_t next = 0;

    for (const auto* setting : settings::all)
        if (setting->clap.exists && setting->clap.id >= next)
            next = setting->clap.id + 1;

    return next;
}

inline constexpr auto nextLv2Offset = static_cast<std::uint32_t> (lv2::controlPorts.second);

inline constexpr settings::Choice colourChoices[] = {
    { 0, "Warm", 0.0f, {}, "warm" },
    { 1, "Bright", 1.0f, "bright", "bright" },
    { 2, "Dark", 2.0f, "dark", "dark" },
};
} // namespace detail

// clang-format off
/** A level from -12 to +12 dB, 0 by default. */
inline constexpr settings::Setting testLevel{ "testLevel", "Test level", settings::Kind::continuous, { -12.0f, 12.0f, 0.0f, settings::Unit::decibels }, {}, false, { "TestLevel" }, false,
    { "test_level", "Test level", detail::nextLv2Offset, "", "" }, { true, detail::nextClapId(), false, true },
    { "--test-level", "DB", "the test level" } };

/** Three colours, Warm by default. */
inline constexpr settings::Setting testColour{ "testColour", "Test colour", settings::Kind::list, {}, { std::data (detail::colourChoices), std::size (detail::colourChoices) }, true, { "TestColour" }, false,
    { "test_colour", "Test colour", detail::nextLv2Offset + 1, "", "lv2:integer , lv2:enumeration" }, { true, detail::nextClapId() + 1, false, false },
    { "--test-colour", nullptr, "the test colour" } };
// clang-format on

/** Torva's rows, then the two. */
inline constexpr auto rowsWithMore = []
{
    std::array<const settings::Setting*, settings::count + 2> rows{};

    for (std::size_t row = 0; row < settings::count; ++row)
        rows[row] = settings::all[row];

    rows[settings::count] = &testLevel;
    rows[settings::count + 1] = &testColour;
    return rows;
}();

using TableWithMoreRows = settings::TableOf<rowsWithMore>;
using ValuesWithMoreRows = BasicSettingsValues<TableWithMoreRows>;

static_assert (settings::checks::passes<TableWithMoreRows>());
} // namespace torva::test
