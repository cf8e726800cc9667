#pragma once

#include "Settings/SettingsTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace torva
{
namespace detail
{
/** Where each setting of a table is held in its values: a setting with choices as the index
    of its choice, in the fewest bits that count its choices, in one 64-bit word (the first
    row's lowest); a continuous one as a float in the slot of its place among the table's
    continuous settings.
*/
template <std::size_t count>
struct SettingsLayout
{
    std::array<unsigned, count> shifts{};
    std::array<std::uint64_t, count> masks{};
    std::array<std::size_t, count> slots{};
    unsigned bits = 0;
};

template <typename Table>
constexpr SettingsLayout<Table::count> layOutSettings() noexcept
{
    SettingsLayout<Table::count> layout;

    for (std::size_t row = 0; row < Table::count; ++row)
    {
        const auto& setting = *Table::settings[row];

        if (!setting.hasChoices())
        {
            layout.slots[row] = static_cast<std::size_t> (Table::continuousIndexOf (setting));
            continue;
        }

        unsigned width = 0;

        while (setting.choices.count > (std::size_t{ 1 } << width))
            ++width;

        layout.shifts[row] = layout.bits;
        layout.masks[row] = (std::uint64_t{ 1 } << width) - 1;
        layout.bits += width;
    }

    return layout;
}
} // namespace detail

class SettingsStore;

/** A value for every setting of a table (Torva's: torva::SettingsValues), read and written by
    its row: what the signal chain plays, what the editor shows, what a format hands on. A
    plain value, copied freely; torva::SettingsStore is where the plug-in keeps one for every
    thread.

    A setting with choices holds one of them (a value not on offer becomes the default); a
    continuous one holds a float exactly as it was given, unclamped. A new row of the table is
    held here without a change: the choices go together in one word (detail::SettingsLayout),
    which the store keeps in one atomic, and each continuous setting in a float of its own.
    Look-ups of a setting known at compile time fold to a shift and a load.
*/
template <typename TableType>
class BasicSettingsValues final
{
public:
    using Table = TableType;

    /** Every setting at its default. */
    constexpr BasicSettingsValues() noexcept
    {
        for (std::size_t row = 0; row < Table::count; ++row)
            if (!Table::settings[row]->hasChoices())
                numbers[layout.slots[row]] = Table::settings[row]->range.defaultValue;
    }

    /** The choice a setting with choices holds; for a continuous setting, a choice of value 0
        and no texts.
    */
    constexpr const settings::Choice& choice (const settings::Setting& setting) const noexcept
    {
        if (Table::indexOf (setting) == Table::count || !setting.hasChoices())
            return noChoice;

        return setting.choices[choiceIndexOf (setting)];
    }

    /** The value of the choice a setting holds (Choice::value). */
    constexpr int valueOf (const settings::Setting& setting) const noexcept { return choice (setting).value; }

    /** A toggle is on. */
    constexpr bool isOn (const settings::Setting& toggle) const noexcept { return valueOf (toggle) != 0; }

    /** Where the choice a setting holds is among its choices (0, the default, for a
        continuous setting).
    */
    constexpr std::size_t choiceIndexOf (const settings::Setting& setting) const noexcept
    {
        const auto row = Table::indexOf (setting);

        if (row == Table::count)
            return 0;

        return static_cast<std::size_t> ((word >> layout.shifts[row]) & layout.masks[row]);
    }

    /** Sets a setting with choices to the choice of this value (Choice::value), or to its
        default when no choice has it. A continuous setting is left alone.
    */
    constexpr BasicSettingsValues& set (const settings::Setting& setting, int value) noexcept
    {
        const auto* chosen = setting.choices.withValue (value);
        return setChoiceIndex (setting,
                               chosen != nullptr ? static_cast<std::size_t> (chosen - setting.choices.begin())
                                                 : 0);
    }

    /** Sets a setting with choices to the one at this index among its choices, or to its
        default for an index beyond them. A continuous setting is left alone.
    */
    constexpr BasicSettingsValues& setChoiceIndex (const settings::Setting& setting,
                                                   std::size_t index) noexcept
    {
        const auto row = Table::indexOf (setting);

        if (row < Table::count && setting.hasChoices())
        {
            const auto shift = layout.shifts[row];
            const auto bits = static_cast<std::uint64_t> (index < setting.choices.count ? index : 0);
            word = (word & ~(layout.masks[row] << shift)) | (bits << shift);
        }

        return *this;
    }

    /** A continuous setting's value, as it was given (0 for a setting with choices). */
    constexpr float number (const settings::Setting& setting) const noexcept
    {
        const auto row = Table::indexOf (setting);
        return row < Table::count && !setting.hasChoices() ? numbers[layout.slots[row]] : 0.0f;
    }

    /** Sets a continuous setting's value as it is given, without clamping; a setting with
        choices is left alone.
    */
    constexpr BasicSettingsValues& setNumber (const settings::Setting& setting, float value) noexcept
    {
        const auto row = Table::indexOf (setting);

        if (row < Table::count && !setting.hasChoices())
            numbers[layout.slots[row]] = value;

        return *this;
    }

    /** Sets one setting to what other holds for it, whatever its kind. */
    constexpr BasicSettingsValues& setFrom (const settings::Setting& setting,
                                            const BasicSettingsValues& other) noexcept
    {
        return setting.hasChoices() ? setChoiceIndex (setting, other.choiceIndexOf (setting))
                                    : setNumber (setting, other.number (setting));
    }

    /** The setting holds its default: its first choice, or a number equal to its default
        (-0 where the default is 0 too; NaN never).
    */
    constexpr bool isDefault (const settings::Setting& setting) const noexcept
    {
        return setting.hasChoices() ? choiceIndexOf (setting) == 0
                                    : number (setting) == setting.range.defaultValue;
    }

    /** These values with one setting changed, as set() and setNumber() change it. */
    constexpr BasicSettingsValues with (const settings::Setting& setting, int value) const noexcept
    {
        auto changed = *this;
        changed.set (setting, value);
        return changed;
    }

    constexpr BasicSettingsValues withNumber (const settings::Setting& setting, float value) const noexcept
    {
        auto changed = *this;
        changed.setNumber (setting, value);
        return changed;
    }

    /** Every setting the same: the same choice, or a number equal to the other's (NaN to NaN). */
    friend constexpr bool operator== (const BasicSettingsValues& a, const BasicSettingsValues& b) noexcept
    {
        for (std::size_t slot = 0; slot < a.numbers.size(); ++slot)
            if (!(a.numbers[slot] == b.numbers[slot]
                  || (a.numbers[slot] != a.numbers[slot] && b.numbers[slot] != b.numbers[slot])))
                return false;

        return a.word == b.word;
    }

    friend constexpr bool operator!= (const BasicSettingsValues& a, const BasicSettingsValues& b) noexcept
    {
        return !(a == b);
    }

private:
    friend class SettingsStore;

    static constexpr settings::Choice noChoice{ 0, {}, 0.0f, {}, {} };

    static constexpr auto layout = detail::layOutSettings<Table>();
    static_assert (layout.bits <= 64, "the settings' choices must fit one 64-bit word");

    /** Every choice's index (0 is the default), which only set and setChoiceIndex write, so
        that each is always on offer.
    */
    std::uint64_t word = 0;

    std::array<float, Table::continuous.size()> numbers{};
};
/** Torva's settings' values: a value for every row of torva::settings::all. */
using SettingsValues = BasicSettingsValues<settings::Table>;
} // namespace torva
