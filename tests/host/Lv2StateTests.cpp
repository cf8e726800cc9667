// State saved and restored the way lilv hosts do: what 1.1.0 stored, port against state
// for Drive, and damaged states.

#include "Lv2Bundle.h"

namespace
{
/** The settings envelope at Drive 0.65 as JUCE's base-64 text: what Torva 1.1.0's LV2
    stored, and what this one must store, byte for byte (tests/host/fixtures).
*/
constexpr const char* stateTextAtDrive065 =
    "50.VMjLgfB....OVUzTKQ0SRYUPSUDUTkjSGMEHDIWZ1UVOh.iK1PSN4jSN4biMh7hO...";
} // namespace

TEST_F (Lv2Bundle, StateOfTorva110RestoresDrive)
{
    // A 1.1.0 state (tests/host/fixtures, as lilv saved it from that build) holds Drive
    // only in the envelope: the Drive port, which 1.1.0 did not have, stays at its
    // default, and the plug-in plays the restored Drive.
    const auto fixture = std::filesystem::path (TORVA_HOST_FIXTURES) / "lv2-state-1.1.0" / "state.ttl";

    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());

        const auto state = host.stateFromFile (fixture);
        ASSERT_NE (state, nullptr) << fixture;
        host.restorePluginState (*state);

        const auto input = torva::test::noiseChannels (described.channels, 1024, 21);
        EXPECT_EQ (host.drive, torva::defaultDrive);
        EXPECT_EQ (
            torva::test::bitDifference (host.process (input, 256), expectedOutput (input, 256, { 0.65f })),
            "")
            << described.uri;
    }
}

TEST_F (Lv2Bundle, SavedStateHoldsTheEnvelopeAs110StoredItAndTheDrivePort)
{
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());
        host.drive = 0.65f;
        (void) host.process (torva::test::noiseChannels (described.channels, 64, 21), 64);

        const auto state = host.saveState();
        ASSERT_NE (state, nullptr);
        const auto turtle = host.toTurtle (*state);

        EXPECT_NE (turtle.find ("<https://veskaudio.com/plugins/torva:StateString> \""
                                + std::string (stateTextAtDrive065) + "\""),
                   std::string::npos)
            << turtle;

        // Into a fresh instance of either plug-in, port and state alike.
        for (const auto& other : plugins)
        {
            OfflineLv2Host fresh (other.uri);
            ASSERT_TRUE (fresh.instantiate());
            fresh.restorePortValues (*state);
            fresh.restorePluginState (*state);
            EXPECT_EQ (fresh.drive, 0.65f);

            const auto input = torva::test::noiseChannels (other.channels, 512, 21);
            EXPECT_EQ (torva::test::bitDifference (fresh.process (input, 512),
                                                   expectedOutput (input, 512, { 0.65f })),
                       "")
                << described.uri << " into " << other.uri;
        }
    }
}

TEST_F (Lv2Bundle, DriveIsWhicheverTheHostChangedLastOfPortAndState)
{
    // The state sets Drive when it is restored; the port sets it when its value changes.
    const auto state065 = [] (OfflineLv2Host& host)
    {
        return host.stateFromFile (std::filesystem::path (TORVA_HOST_FIXTURES) / "lv2-state-1.1.0"
                                   / "state.ttl");
    };

    const struct
    {
        const char* name;
        float portBefore; // written and run before the restore
        float portAfter;  // written after the restore
        float expected;
    } cases[] = {
        { "port at its default, state 0.65 (a 1.1.0 session)", 0.2f, 0.2f, 0.65f },
        { "port 0.4, then state 0.65", 0.4f, 0.4f, 0.65f },
        { "state 0.65, then port 0.4", 0.2f, 0.4f, 0.4f },
        { "port 0.65 and state 0.65 (a session of this version)", 0.65f, 0.65f, 0.65f },
    };

    for (const auto& testCase : cases)
    {
        OfflineLv2Host host (stereoUri);
        ASSERT_TRUE (host.instantiate());
        const auto input = torva::test::noiseChannels (2, 256, 21);

        host.drive = testCase.portBefore;
        (void) host.process (input, 256);
        host.restorePluginState (*state065 (host));
        host.drive = testCase.portAfter;

        EXPECT_EQ (torva::test::bitDifference (host.process (input, 256),
                                               expectedOutput (input, 256, { testCase.expected })),
                   "")
            << testCase.name;
    }
}

TEST_F (Lv2Bundle, DamagedStateLeavesDriveAsItWas)
{
    // JUCE's base-64 text begins with the byte count; a count that the text cannot hold
    // would have JUCE allocate that much and write through a failed allocation.
    const char* const values[] = {
        "\"-1.AAAA\"",
        "\"4294967295.AAAA\"",
        "\"99999999.VMjLgfB\"",
        "\"2000000000000.VMjLgfB\"",
        "\".VMjL\"",
        "\"no dot at all\"",
        "\"\"",
        "\"8.VMjLgfB\"", // a truncated envelope
        "\"50.VMjLgfB....OVUzTKQ0SRYUPSUDUTkjSGMEHDIWZ1UVOh.iK1PSN4jSN4biMh7hO...\"^^<http://www.w3.org/2001/"
        "XMLSchema#int>",
        "42",
    };

    for (const auto* value : values)
    {
        OfflineLv2Host host (stereoUri);
        ASSERT_TRUE (host.instantiate());
        host.drive = 0.4f;
        const auto input = torva::test::noiseChannels (2, 256, 21);
        (void) host.process (input, 256);

        const auto state = host.stateFromTurtle (
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "<urn:torva:damaged> a pset:Preset ; lv2:appliesTo <https://veskaudio.com/plugins/torva> ;\n"
            "  state:state [ <https://veskaudio.com/plugins/torva:StateString> "
            + std::string (value) + " ] .\n");
        ASSERT_NE (state, nullptr) << value;
        host.restorePluginState (*state);

        EXPECT_EQ (
            torva::test::bitDifference (host.process (input, 256), expectedOutput (input, 256, { 0.4f })),
            "")
            << value;
    }
}
