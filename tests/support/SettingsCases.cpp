/*
 * Builds the settings cases tests iterate over and reads the oversampling choices back out of
 * them. It walks the settings::all and settings::continuous tables, so new rows are covered
 * without changes here. describe and PrintTo turn a case into the short text GoogleTest shows.
 */
#include "SettingsCases.h"

#include <sstream>

namespace torva::test
{
SettingsValues playbackAt (int factor, int rendering, OversamplingFilters filters)
{
    // Starts from default-constructed values, so every setting not named here keeps its default.
    return SettingsValues{}
        .with (settings::oversampling, factor)
        .with (settings::renderOversampling, rendering)
        .with (settings::filters, static_cast<int> (filters));
}

SettingsValues choicesOf (const SettingsValues& values)
{
    auto choices = values;

    for (const auto* setting : settings::all)
        choices.setNumber (*setting, SettingsValues{}.number (*setting));

    return choices;
}

int playbackOf (const SettingsValues& values)
{
    return values.valueOf (settings::oversampling);
}

int renderingOf (const SettingsValues& values)
{
    return values.valueOf (settings::renderOversampling);
}

OversamplingFilters filtersOf (const SettingsValues& values)
{
    return static_cast<OversamplingFilters> (values.valueOf (settings::filters));
}

std::vector<SettingsValues> everyPlaybackChoice()
{
    // The default settings come first as the Off case, and the loop skips oversamplingOff so Off
    // appears once. For example, three factors besides Off and two filter families give 1 + 2 × 3
    // = 7 cases.
    std::vector<SettingsValues> choices{ SettingsValues{} };

    for (const auto& family : settings::filters.choices)
        for (const auto& factor : settings::oversampling.choices)
            if (factor.value != settings::oversamplingOff)
                choices.push_back (playbackAt (factor.value,
                                               settings::sameAsPlayback,
                                               static_cast<OversamplingFilters> (family.value)));

    return choices;
}

std::vector<SettingsValues> everyChoice()
{
    std::vector<SettingsValues> cases{ SettingsValues{} };

    // Index 0 is skipped; the default-constructed case at the front stands for it.
    for (const auto* setting : settings::all)
        for (std::size_t i = 1; i < setting->choices.count; ++i)
            cases.push_back (SettingsValues{}.with (*setting, setting->choices[i].value));

    return cases;
}

std::vector<SettingsValues> everySettingAwayFromItsDefault()
{
    auto cases = everyChoice();

    for (const auto* setting : settings::continuous)
        for (const float end : { setting->range.minimum, setting->range.maximum })
            if (end != setting->range.defaultValue)
                cases.push_back (SettingsValues{}.withNumber (*setting, end));

    return cases;
}

std::string describe (const SettingsValues& values)
{
    const SettingsValues defaults;
    std::ostringstream text;

    for (const auto* setting : settings::all)
    {
        // Choice settings compare by value and continuous ones by number. A setting equal to the
        // default is left out of the text.
        if (setting->hasChoices() ? values.valueOf (*setting) == defaults.valueOf (*setting)
                                  : values.number (*setting) == defaults.number (*setting))
            continue;

        // tellp() is 0 only before anything is written, which decides whether a ", " separator
        // goes first.
        text << (text.tellp() > 0 ? ", " : "") << setting->name << " ";

        if (setting->hasChoices())
            text << values.choice (*setting).label.c_str();
        else
            text << values.number (*setting);
    }

    return text.tellp() > 0 ? text.str() : "defaults";
}
} // namespace torva::test

namespace torva
{
// Defined in namespace torva, beside SettingsValues, so GoogleTest finds it by argument-dependent
// lookup.
void PrintTo (const SettingsValues& values, std::ostream* stream)
{
    *stream << test::describe (values);
}
} // namespace torva
