#pragma once

#include "Settings/TableOf.h"

#include <cstddef>
#include <string_view>
#include <utility>

/** The checks every table of settings passes, at compile time: what the consumers could not
    play, show, save or carry, and what would give two settings one identity anywhere, does
    not compile. Each row is checked as a template of its own, so that the compiler's message
    names the row ("In instantiation of RowChecks<..., torva::settings::drive>"), and each
    pair of rows as one of both.

        static_assert (torva::settings::checks::passes<Table>());
*/
namespace torva::settings::checks
{
constexpr bool same (const char* a, const char* b) noexcept
{
    if (a == nullptr || b == nullptr)
        return a == b;

    return std::string_view (a) == std::string_view (b);
}

/** Both name something, the same. */
constexpr bool clash (const char* a, const char* b) noexcept
{
    return a != nullptr && b != nullptr && same (a, b);
}

/** std::isfinite, at compile time. */
constexpr bool isFinite (float value) noexcept
{
    return value == value && value - value == 0.0f;
}

/** No two choices of the row with the same text; empty texts are none. */
template <typename TextOf>
constexpr bool choiceTextsDiffer (const Setting& setting, TextOf textOf) noexcept
{
    for (std::size_t i = 0; i < setting.choices.count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (!textOf (setting.choices[i]).empty()
                && textOf (setting.choices[i]) == textOf (setting.choices[j]))
                return false;

    return true;
}

constexpr bool choiceValuesDiffer (const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < setting.choices.count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (setting.choices[i].value == setting.choices[j].value)
                return false;

    return true;
}

constexpr bool portValuesDiffer (const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < setting.choices.count; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (setting.choices[i].portValue == setting.choices[j].portValue)
                return false;

    return true;
}

/** A range the host's 0 to 1 spans: finite, the minimum below the maximum, the default in it. */
constexpr bool rangeWorks (const Range& range) noexcept
{
    return isFinite (range.minimum) && isFinite (range.maximum) && range.minimum < range.maximum
           && range.minimum <= range.defaultValue && range.defaultValue <= range.maximum;
}

/** A toggle is Off (0) then On (1), and its LV2 port is on above 0, as every lv2:toggled
    port: one choice's port value above 0, the other's not.
*/
constexpr bool toggleWorks (const Setting& setting) noexcept
{
    return setting.choices.count == 2 && setting.choices[0].value == 0 && setting.choices[1].value == 1
           && (setting.choices[0].portValue > 0.0f) != (setting.choices[1].portValue > 0.0f);
}

/** The saved texts, for every choice but a default that is never written. */
constexpr bool savedTextsComplete (const Setting& setting) noexcept
{
    for (std::size_t i = 0; i < setting.choices.count; ++i)
    {
        const bool written = setting.saved.attribute != nullptr && (i > 0 || setting.saved.evenAtDefault);

        if (setting.choices[i].savedText.empty() == written)
            return false;
    }

    return true;
}

constexpr bool optionTextsComplete (const Setting& setting) noexcept
{
    for (const auto& choice : setting.choices)
        if (choice.optionText.empty() != (setting.render.name == nullptr))
            return false;

    return true;
}

/** A CLAP parameter with choices spans them from the first value to the last, in steps. */
constexpr bool clapChoicesAscend (const Setting& setting) noexcept
{
    for (std::size_t i = 1; i < setting.choices.count; ++i)
        if (setting.choices[i].value <= setting.choices[i - 1].value)
            return false;

    return true;
}

/** What one row must be, whatever else the table holds. */
template <typename Table, const Setting& row>
struct RowChecks
{
    static_assert (row.identifier != nullptr && row.name != nullptr,
                   "every setting needs an identifier and a name");

    static_assert (row.hasChoices() || (row.choices.count == 0 && rangeWorks (row.range)),
                   "a continuous setting needs a finite range, its minimum below its maximum and its default "
                   "within, and no choices");
    static_assert (!row.hasChoices() || (row.choices.count >= 1 && row.choices.count <= 256),
                   "a setting with choices needs from 1 to 256 of them, the default first");
    static_assert (row.kind != Kind::toggle || toggleWorks (row),
                   "a toggle is Off (value 0) then On (value 1), one of them above 0 on its LV2 port");

    static_assert (choiceValuesDiffer (row), "two choices of a setting with one value");
    static_assert (choiceTextsDiffer (row, [] (const Choice& c) { return c.label.view(); }),
                   "two choices of a setting with one label");
    static_assert (portValuesDiffer (row), "two choices of a setting with one LV2 port value");
    static_assert (choiceTextsDiffer (row, [] (const Choice& c) { return c.savedText.view(); })
                       && savedTextsComplete (row),
                   "a saved setting's choices need saved texts of their own, but for a default that is never "
                   "written");
    static_assert (row.saved.attribute != nullptr || !row.saved.evenAtDefault,
                   "a setting written even at its default needs an attribute");
    static_assert (choiceTextsDiffer (row, [] (const Choice& c) { return c.optionText.view(); })
                       && optionTextsComplete (row),
                   "a torva-render option's choices need option texts of their own");
    static_assert (row.render.name == nullptr || row.hasChoices() || row.render.valueName != nullptr,
                   "a continuous setting's torva-render option needs the name of its value for the help");

    static_assert (!row.inMenu || row.hasChoices(),
                   "the panel's menu offers choices: a continuous setting cannot be in it");

    static_assert (!row.isVstParameter || (!row.hasChoices() && Table::vstParameters[0] == &row),
                   "VST 2 and VST 3 hosts see one parameter, Drive: another setting reaches hosts as an LV2 "
                   "port and a CLAP parameter, not as a VST parameter");

    static_assert (!row.clap.exists || clapChoicesAscend (row), "a CLAP parameter's choices must ascend");
    static_assert (!row.clap.isModulatable || (row.clap.exists && !row.hasChoices()),
                   "only a continuous setting's CLAP parameter can be modulatable");
    static_assert (!row.clap.isBypass || (row.clap.exists && row.kind == Kind::toggle),
                   "only a toggle's CLAP parameter can be the host's bypass");

    static constexpr bool passed = true;
};

/** What two rows of one table may not share. */
template <const Setting& a, const Setting& b>
struct PairChecks
{
    static_assert (!same (a.identifier, b.identifier), "two settings with one identifier");
    static_assert (!same (a.name, b.name), "two settings with one name");
    static_assert (!clash (a.saved.attribute, b.saved.attribute), "two settings saved under one attribute");
    static_assert (!clash (a.lv2.symbol, b.lv2.symbol), "two settings with one LV2 port symbol");
    static_assert (a.lv2.symbol == nullptr || b.lv2.symbol == nullptr || !same (a.lv2.name, b.lv2.name),
                   "two settings with one LV2 port name");
    static_assert (a.lv2.symbol == nullptr || b.lv2.symbol == nullptr || a.lv2.offset != b.lv2.offset,
                   "two settings' LV2 ports at one offset (each port takes the next; torva::lv2 checks them "
                   "with the host's own)");
    static_assert (!a.clap.exists || !b.clap.exists || a.clap.id != b.clap.id,
                   "two settings with one CLAP parameter ID");
    static_assert (!clash (a.render.name, b.render.name), "two settings with one torva-render option");

    static constexpr bool passed = true;
};

template <typename Table, std::size_t later, std::size_t... earlier>
constexpr bool pairsEndingAt (std::index_sequence<earlier...>) noexcept
{
    return (PairChecks<*Table::settings[earlier], *Table::settings[later]>::passed && ...);
}

template <typename Table, std::size_t... row>
constexpr bool everyRowAndPair (std::index_sequence<row...>) noexcept
{
    return (RowChecks<Table, *Table::settings[row]>::passed && ...)
           && (pairsEndingAt<Table, row> (std::make_index_sequence<row>()) && ...);
}

/** True when every row and every pair of rows passes; a table that fails does not compile. */
template <typename Table>
constexpr bool passes() noexcept
{
    return everyRowAndPair<Table> (std::make_index_sequence<Table::count>());
}
} // namespace torva::settings::checks
