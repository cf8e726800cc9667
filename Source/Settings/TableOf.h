#pragma once

#include "Settings/Setting.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace torva::settings
{
namespace detail
{
constexpr bool isContinuous (const Setting& setting) noexcept
{
    return !setting.hasChoices();
}

constexpr bool isVstParameter (const Setting& setting) noexcept
{
    return setting.isVstParameter;
}

template <const auto& rows, typename Keep>
constexpr std::size_t countWhere (Keep keep) noexcept
{
    std::size_t kept = 0;

    for (const auto* setting : rows)
        kept += keep (*setting) ? 1u : 0u;

    return kept;
}

template <const auto& rows, std::size_t size, typename Keep>
constexpr std::array<const Setting*, size> rowsWhere (Keep keep) noexcept
{
    std::array<const Setting*, size> list{};
    std::size_t next = 0;

    for (const auto* setting : rows)
        if (keep (*setting))
            list[next++] = setting;

    return list;
}

template <std::size_t size>
constexpr int placeIn (const std::array<const Setting*, size>& list, const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        if (list[i] == &setting)
            return static_cast<int> (i);

    return -1;
}
} // namespace detail

/** A list of rows as a table: what every consumer asks of it (how many, where a row is,
    which are continuous, which are VST parameters), worked out at compile time. rows is an
    array of pointers to Setting, in the order the saved state writes them.

    Torva's table is TableOf<all> (SettingsTable.h); the tests build tables of their own
    with more rows, through the same consumers (SettingsValues, the saved state).
*/
template <const auto& rows>
struct TableOf
{
    static constexpr auto& settings = rows;
    static constexpr std::size_t count = std::size (rows);

    /** Where a setting is among the rows (count for one that is not there). */
    static constexpr std::size_t indexOf (const Setting& setting) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            if (rows[i] == &setting)
                return i;

        return count;
    }

    /** The continuous settings, in the table's order: each holds a float of its own. */
    static constexpr auto continuous =
        detail::rowsWhere<rows, detail::countWhere<rows> (detail::isContinuous)> (detail::isContinuous);

    /** A continuous setting's place in continuous (-1 for another). */
    static constexpr int continuousIndexOf (const Setting& setting) noexcept
    {
        return detail::placeIn (continuous, setting);
    }

    /** The parameters of JUCE's formats, in the table's order, which VST 3 numbers them by:
        Drive alone (TableChecks.h holds it so).
    */
    static constexpr auto vstParameters =
        detail::rowsWhere<rows, detail::countWhere<rows> (detail::isVstParameter)> (detail::isVstParameter);

    /** A setting's VST parameter index (-1 for a setting that is none). */
    static constexpr int vstParameterIndexOf (const Setting& setting) noexcept
    {
        return detail::placeIn (vstParameters, setting);
    }
};
} // namespace torva::settings
