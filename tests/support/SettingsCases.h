#pragma once

#include "Oversampling/OversamplingFilters.h"
#include "Settings/SettingsValues.h"

#include <ostream>
#include <string>
#include <vector>

/** Settings as the tests ask for them, read through the table (torva::settings): whatever
    rows it comes to hold, these go through them.
*/
namespace torva::test
{
/** The default settings with the oversampling choices given: the playback factor (1: off),
    the factor for renders (settings::sameAsPlayback: the playback one) and the filters. A
    value not on offer is the setting's default, as everywhere.
*/
SettingsValues playbackAt (int factor,
                           int rendering = settings::sameAsPlayback,
                           OversamplingFilters filters = OversamplingFilters::linearPhase);

/** The settings' choices alone: every continuous setting (Drive) at its default. */
SettingsValues choicesOf (const SettingsValues& values);

/** The oversampling choices of the settings. */
int playbackOf (const SettingsValues& values);
int renderingOf (const SettingsValues& values);
OversamplingFilters filtersOf (const SettingsValues& values);

/** One setting for each way to play: Off, then each playback factor with each family of
    filters. Tests that go through them all cover whatever the settings come to offer.
*/
std::vector<SettingsValues> everyPlaybackChoice();

/** The settings with choices, one case each: every choice of every setting, the others at
    their defaults (the defaults themselves once).
*/
std::vector<SettingsValues> everyChoice();

/** One setting away from its default at a time, whatever the table holds: every choice of
    every setting with choices but the default, and each continuous setting at the ends of
    its range (where that is not its default), the others at their defaults; the defaults
    themselves first.
*/
std::vector<SettingsValues> everySettingAwayFromItsDefault();

/** Every setting that differs from its default, as "Oversampling 8x, Filters Low latency"
    ("defaults" when none does).
*/
std::string describe (const SettingsValues& values);
} // namespace torva::test

namespace torva
{
/** For GoogleTest's messages. */
void PrintTo (const SettingsValues& values, std::ostream* stream);
} // namespace torva
