#pragma once

#include "Settings/SettingsTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace torva
{
namespace detail
{
/** Where each setting of the table is held in SettingsValues: a setting with choices as the
    index of its choice, in the fewest bits that count its choices, in one 64-bit word (the
    first row's lowest); a continuous one as a float in the slot of its place among
    settings::continuous.
*/
struct SettingsLayout
{
    std::array<unsigned, settings::count> shifts{};
    std::array<std::uint64_t, settings::count> masks{};
    std::array<std::size_t, settings::count> slots{};
    unsigned bits = 0;
};

constexpr SettingsLayout layOutSettings() noexcept
{
    SettingsLayout layout;

    for (std::size_t row = 0; row < settings::count; ++row)
    {
        if (!settings::all[row]->hasChoices())
        {
            layout.slots[row] = static_cast<std::size_t> (settings::parameterIndexOf (*settings::all[row]));
            continue;
        }

        unsigned width = 0;

        while (settings::all[row]->choices.count > (std::size_t{ 1 } << width))
            ++width;

        layout.shifts[row] = layout.bits;
        layout.masks[row] = (std::uint64_t{ 1 } << width) - 1;
        layout.bits += width;
    }

    return layout;
}

inline constexpr SettingsLayout settingsLayout = layOutSettings();

static_assert (settingsLayout.bits <= 64, "the settings' choices must fit one 64-bit word");
static_assert (!settings::continuous.empty(), "Drive is a continuous setting");
} // namespace detail

class SettingsStore;

/** A value for every setting of the table (torva::settings::all), read and written by its
    row: what the signal chain plays, what the editor shows, what a format hands on. A plain
    value, copied freely; torva::SettingsStore is where the plug-in keeps one for every thread.

    A setting with choices holds one of them (a value not on offer becomes the default); a
    continuous one holds a float exactly as it was given, unclamped. A new row of the table is
    held here without a change: the choices go together in one word (detail::settingsLayout),
    which the store keeps in one atomic, and each continuous setting in a float of its own.
    Look-ups of a setting known at compile time fold to a shift and a load.
*/
class SettingsValues final
{
public:
    /** Every setting at its default. */
    constexpr SettingsValues() noexcept
    {
        for (std::size_t row = 0; row < settings::count; ++row)
            if (!settings::all[row]->hasChoices())
                numbers[detail::settingsLayout.slots[row]] = settings::all[row]->range.defaultValue;
    }

    /** The choice a setting with choices holds; for a continuous setting, a choice of value 0
        and no texts.
    */
    constexpr const settings::Choice& choice (const settings::Setting& setting) const noexcept
    {
        if (settings::indexOf (setting) == settings::count || !setting.hasChoices())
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
        const auto row = settings::indexOf (setting);

        if (row == settings::count)
            return 0;

        return static_cast<std::size_t> ((word >> detail::settingsLayout.shifts[row])
                                         & detail::settingsLayout.masks[row]);
    }

    /** Sets a setting with choices to the choice of this value (Choice::value), or to its
        default when no choice has it. A continuous setting is left alone.
    */
    constexpr SettingsValues& set (const settings::Setting& setting, int value) noexcept
    {
        const auto* chosen = setting.choices.withValue (value);
        return setChoiceIndex (setting,
                               chosen != nullptr ? static_cast<std::size_t> (chosen - setting.choices.begin())
                                                 : 0);
    }

    /** Sets a setting with choices to the one at this index among its choices, or to its
        default for an index beyond them. A continuous setting is left alone.
    */
    constexpr SettingsValues& setChoiceIndex (const settings::Setting& setting, std::size_t index) noexcept
    {
        const auto row = settings::indexOf (setting);

        if (row < settings::count && setting.hasChoices())
        {
            const auto shift = detail::settingsLayout.shifts[row];
            const auto bits = static_cast<std::uint64_t> (index < setting.choices.count ? index : 0);
            word = (word & ~(detail::settingsLayout.masks[row] << shift)) | (bits << shift);
        }

        return *this;
    }

    /** A continuous setting's value, as it was given (0 for a setting with choices). */
    constexpr float number (const settings::Setting& setting) const noexcept
    {
        const auto row = settings::indexOf (setting);
        return row < settings::count && !setting.hasChoices() ? numbers[detail::settingsLayout.slots[row]]
                                                              : 0.0f;
    }

    /** Sets a continuous setting's value as it is given, without clamping; a setting with
        choices is left alone.
    */
    constexpr SettingsValues& setNumber (const settings::Setting& setting, float value) noexcept
    {
        const auto row = settings::indexOf (setting);

        if (row < settings::count && !setting.hasChoices())
            numbers[detail::settingsLayout.slots[row]] = value;

        return *this;
    }

    /** These values with one setting changed, as set() and setNumber() change it. */
    constexpr SettingsValues with (const settings::Setting& setting, int value) const noexcept
    {
        auto changed = *this;
        changed.set (setting, value);
        return changed;
    }

    constexpr SettingsValues withNumber (const settings::Setting& setting, float value) const noexcept
    {
        auto changed = *this;
        changed.setNumber (setting, value);
        return changed;
    }

    /** Every setting the same: the same choice, or a number equal to the other's (NaN to NaN). */
    friend constexpr bool operator== (const SettingsValues& a, const SettingsValues& b) noexcept
    {
        for (std::size_t slot = 0; slot < a.numbers.size(); ++slot)
            if (!(a.numbers[slot] == b.numbers[slot]
                  || (a.numbers[slot] != a.numbers[slot] && b.numbers[slot] != b.numbers[slot])))
                return false;

        return a.word == b.word;
    }

    friend constexpr bool operator!= (const SettingsValues& a, const SettingsValues& b) noexcept
    {
        return !(a == b);
    }

private:
    friend class SettingsStore;

    static constexpr settings::Choice noChoice{ 0, {}, 0.0f, {}, {} };

    /** Every choice's index (0 is the default), which only set and setChoiceIndex write, so
        that each is always on offer.
    */
    std::uint64_t word = 0;

    std::array<float, settings::continuous.size()> numbers{};
};
} // namespace torva
