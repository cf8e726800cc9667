#pragma once

#include "Settings/SettingsValues.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace torva
{
/** Where the plug-in keeps every setting's value, for every thread at once, without a lock:
    each continuous setting in an atomic float of its own (Drive's is the one its parameter
    and the shaper read, stored as it is given, never clamped), and the choices of all the
    others in one atomic word (SettingsValues' own), so that the audio thread reads them
    together. Any thread may read or write any setting, the audio thread included.
*/
class SettingsStore final
{
public:
    SettingsStore() noexcept
    {
        const SettingsValues defaults;

        for (std::size_t slot = 0; slot < numbers.size(); ++slot)
            numbers[slot].store (defaults.numbers[slot], std::memory_order_relaxed);

        choices.store (defaults.word, std::memory_order_relaxed);
    }

    SettingsStore (const SettingsStore&) = delete;
    SettingsStore& operator= (const SettingsStore&) = delete;

    /** Every setting's value as it stands: the choices as one. */
    SettingsValues load() const noexcept
    {
        SettingsValues values;
        values.word = choices.load (std::memory_order_relaxed);

        for (std::size_t slot = 0; slot < numbers.size(); ++slot)
            values.numbers[slot] = numbers[slot].load (std::memory_order_relaxed);

        return values;
    }

    /** Stores the choice of every setting with choices, at once; the continuous settings are
        left as they are.
    */
    void storeChoices (const SettingsValues& values) noexcept
    {
        choices.store (values.word, std::memory_order_relaxed);
    }

    /** Sets one setting with choices (SettingsValues::set), leaving the others as they are,
        also when another thread changes one of them meanwhile.
    */
    void setChoice (const settings::Setting& setting, int value) noexcept
    {
        editChoices ([&setting, value] (SettingsValues& values) { values.set (setting, value); });
    }

    /** Changes any of the choices at once, as edit (a call on SettingsValues&) changes them,
        leaving those it does not change as they are, also when another thread changes one of
        them meanwhile. edit may run more than once.
    */
    template <typename Edit>
    void editChoices (Edit&& edit) noexcept
    {
        SettingsValues values;
        auto word = choices.load (std::memory_order_relaxed);

        do
        {
            values.word = word;
            edit (values);
        } while (!choices.compare_exchange_weak (word, values.word, std::memory_order_relaxed));
    }

    /** A continuous setting's atomic float, its one home (the first continuous setting's for a
        setting with choices, which has none).
    */
    std::atomic<float>& numberOf (const settings::Setting& setting) noexcept
    {
        return numbers[slotOf (setting)];
    }

    const std::atomic<float>& numberOf (const settings::Setting& setting) const noexcept
    {
        return numbers[slotOf (setting)];
    }

private:
    static constexpr std::size_t slotOf (const settings::Setting& setting) noexcept
    {
        const int slot = settings::Table::continuousIndexOf (setting);
        return slot >= 0 ? static_cast<std::size_t> (slot) : 0;
    }

    std::array<std::atomic<float>, settings::continuous.size()> numbers;
    std::atomic<std::uint64_t> choices{ 0 };

    static_assert (std::atomic<float>::is_always_lock_free,
                   "the continuous settings must be readable without a lock");
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free,
                   "the choices must be readable without a lock");
};
} // namespace torva
