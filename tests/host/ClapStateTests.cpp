// Torva.clap's state: the settings envelope as every format stores it, a restored Drive clamped
// as in every format, and damaged or broken states that change nothing.

#include "ClapPlugin.h"

TEST_P (ClapPlugin, StateIsTheSettingsEnvelope)
{
    // The bytes every format stores, taken whole or a few at a time.
    EXPECT_EQ (host->saveState(), torva::test::defaultStateEnvelope());
    EXPECT_EQ (host->saveState (7), torva::test::defaultStateEnvelope());

    host->flush ({ { 0, clapid::drive, 0.75 } });
    const auto state = host->saveState();
    EXPECT_EQ (state, torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.75\"/>"));

    // Restored in a fresh instance, read a byte at a time; the host rescans the values.
    ClapHost fresh (GetParam().id);
    EXPECT_EQ (fresh.value (clapid::drive), static_cast<double> (torva::defaultDrive));
    EXPECT_TRUE (fresh.loadState (state, 1));
    EXPECT_EQ (fresh.value (clapid::drive), static_cast<double> (0.75f));
    EXPECT_EQ (fresh.rescans, std::vector<std::uint32_t>{ clap::paramRescan::values });
    EXPECT_EQ (fresh.saveState(), state);

    // A restored value is the host's to rescan: no automation events come back.
    fresh.flush();
    EXPECT_TRUE (fresh.outputEvents.empty());
}

TEST_P (ClapPlugin, RestoredDriveIsClampedAsInEveryFormat)
{
    const struct
    {
        const char* settings;
        float drive;
    } states[] = { { "<VESKTORVASETTINGS Drive=\"1.5\"/>", 1.0f },
                   { "<VESKTORVASETTINGS Drive=\"-3\"/>", 0.0f },
                   { "<VESKTORVASETTINGS Drive=\"0.35\" Oversampling=\"4\"/>", 0.35f } };

    for (const auto& state : states)
    {
        EXPECT_TRUE (host->loadState (torva::test::stateEnvelope (state.settings))) << state.settings;
        EXPECT_EQ (host->value (clapid::drive), static_cast<double> (state.drive)) << state.settings;
    }
}

TEST_P (ClapPlugin, DamagedOrBrokenStateChangesNothing)
{
    host->flush ({ { 0, clapid::drive, 0.4 } });
    const auto before = host->saveState();

    auto truncated = torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.9\"/>");
    truncated.resize (truncated.size() - 10);

    // Bytes that are not a state of Torva's are refused (a host takes true for a restored
    // state) and change nothing, as in every format; so are a stream that fails and one far
    // larger than any state of Torva's.
    EXPECT_FALSE (host->loadState ({}));
    EXPECT_FALSE (host->loadState ({ 0x01, 0x02, 0x03 }));
    EXPECT_FALSE (host->loadState (truncated));
    EXPECT_FALSE (host->loadState (torva::test::stateEnvelope ("<OTHERPLUGIN Drive=\"0.9\"/>")));
    EXPECT_FALSE (
        host->loadState (torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.9\"/>"), 16, 20));
    EXPECT_FALSE (host->loadState (std::vector<unsigned char> (4 << 20, 'x')));

    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.4f));
    EXPECT_EQ (host->saveState(), before);
}
