// A table of settings with one fault, chosen by FAULT: it must not compile, and the
// compiler's message names the faulty row (CheckMalformedTables.cmake).

#include "Settings/SettingsTable.h"

namespace torva::settings
{
// clang-format off
#if FAULT == 1 // a default outside the range
inline constexpr Setting faultyRow{ "faulty", "Faulty", Kind::continuous, { -12.0f, 12.0f, 20.0f, Unit::decibels }, {}, false, { "Faulty" }, false,
    {}, {}, {} };
#elif FAULT == 2 // Drive's CLAP ID
inline constexpr Setting faultyRow{ "faulty", "Faulty", Kind::continuous, { -12.0f, 12.0f, 0.0f, Unit::decibels }, {}, false, { "Faulty" }, false,
    {}, { true, 0, false, false }, {} };
#elif FAULT == 3 // a second VST parameter
inline constexpr Setting faultyRow{ "faulty", "Faulty", Kind::continuous, { -12.0f, 12.0f, 0.0f, Unit::decibels }, {}, false, { "Faulty" }, true,
    {}, {}, {} };
#elif FAULT == 4 // the DC filter's LV2 offset
inline constexpr Setting faultyRow{ "faulty", "Faulty", Kind::continuous, { -12.0f, 12.0f, 0.0f, Unit::decibels }, {}, false, { "Faulty" }, false,
    { "faulty", "Faulty", 7 }, {}, {} };
#elif FAULT == 5 // a list modulated by CLAP hosts
inline constexpr Setting faultyRow{ "faulty", "Faulty", Kind::list, {}, bypass.choices, false, {}, false,
    {}, { true, 9, false, true }, {} };
#endif
// clang-format on

inline constexpr const Setting* faultyRows[] = { &drive, &dcFilter, &faultyRow };

static_assert (checks::passes<TableOf<faultyRows>>());
} // namespace torva::settings
