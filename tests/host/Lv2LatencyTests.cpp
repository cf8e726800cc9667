// The oversampling ports set the factor and the filters, from the port or a restored state,
// and the latency port reports the delay that an impulse really has; the bypass keeps that
// delay.

#include "Formats/LV2/Lv2Ports.h"
#include "Lv2Bundle.h"
#include "Oversampling/OversampledShaper.h"
#include "SettingsCases.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace torva::test;
using torva::OversampledShaper;
using torva::OversamplingFilters;

/** The envelope of <VESKTORVASETTINGS Drive="0.200000003" Oversampling="4"/> as JUCE's
    base-64 text, as Torva 1.1.0's LV2 stored envelopes (see Lv2StateTests.cpp).
*/
constexpr const char* stateTextOversampledBy4 =
    "67.VMjLgjC....OVUzTKQ0SRYUPSUDUTkjSGMEHDIWZ1UVOh.iKx.CLv.CLv.yLh.xS1UlbyEVavwVZtcVOhPiHu3C...";

/** Where an impulse comes out: the sample furthest from what silence gives, less where it went in. */
int impulseDelay (OfflineLv2Host& host)
{
    const auto channels = host.numChannels();
    (void) host.process (Channels (channels, std::vector<float> (48000, 0.0f)), 256); // past any crossfade

    Channels impulse (channels, std::vector<float> (4096, 0.0f));

    for (auto& channel : impulse)
        channel[1000] = 0.5f;

    return torva::test::furthestFromSilence (host.process (impulse, 256)[0]) - 1000;
}
} // namespace

TEST_F (Lv2Bundle, OversamplingPortsSetTheFactorAndTheLatencyPortReportsIt)
{
    // An impulse comes out exactly as late as the latency port says, for the factor that
    // the oversampling port asks for, or while the host free-wheels (renders offline) the
    // one that the rendering port asks for.
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());
        auto& latency = host.controls["latency"];

        EXPECT_EQ (impulseDelay (host), 0);
        EXPECT_EQ (latency, 0.0f);

        host.controls["oversampling"] = 8;
        const int atEight = impulseDelay (host);
        EXPECT_GT (atEight, 0);
        EXPECT_EQ (latency, static_cast<float> (atEight)) << described.uri;

        host.controls["oversampling"] = 2;
        const int atTwo = impulseDelay (host);
        EXPECT_GT (atTwo, 0);
        EXPECT_NE (atTwo, atEight);
        EXPECT_EQ (latency, static_cast<float> (atTwo)) << described.uri;

        // Rendering at 8: only while free-wheeling.
        host.controls["render_oversampling"] = 8;
        EXPECT_EQ (impulseDelay (host), atTwo);
        host.controls["freeWheeling"] = 1;
        EXPECT_EQ (impulseDelay (host), atEight);
        EXPECT_EQ (latency, static_cast<float> (atEight)) << described.uri;
        host.controls["freeWheeling"] = 0;

        // Rendering at 32, for renders only, with either family of filters; the low-latency
        // ones report their delay at 1 kHz and put an impulse within a sample of it.
        host.controls["render_oversampling"] = 32;
        host.controls["freeWheeling"] = 1;
        EXPECT_EQ (impulseDelay (host), OversampledShaper::latencyFor (32, OversamplingFilters::linearPhase));
        EXPECT_EQ (latency, static_cast<float> (impulseDelay (host)));
        host.controls["filters"] = 1.0f; // low latency
        EXPECT_LE (std::abs (impulseDelay (host) - static_cast<int> (latency)), 1);
        EXPECT_EQ (latency,
                   static_cast<float> (OversampledShaper::latencyFor (32, OversamplingFilters::lowLatency)));
        host.controls["freeWheeling"] = 0;
        EXPECT_LE (std::abs (impulseDelay (host) - static_cast<int> (latency)), 1);
        EXPECT_EQ (latency,
                   static_cast<float> (OversampledShaper::latencyFor (2, OversamplingFilters::lowLatency)));
        host.controls["filters"] = 0.0f; // linear phase
        EXPECT_EQ (impulseDelay (host), atTwo);

        // Values beyond the port's range count as the default.
        host.controls["oversampling"] = 32;
        EXPECT_EQ (impulseDelay (host), 0);
        EXPECT_EQ (latency, 0.0f);
        host.controls["oversampling"] = 1;

        // Off again: the processor's output, bit for bit.
        const auto input = torva::test::noiseChannels (described.channels, 512, 21);
        EXPECT_EQ (torva::test::bitDifference (host.process (input, 512),
                                               expectedOutput (input, 512, { host.drive })),
                   "");
    }
}

TEST_F (Lv2Bundle, SettingsPortsPlayTheStepNearestTheValue)
{
    // Hosts that show an enumeration as a slider or a stepped control spread its steps evenly
    // over the port's range and send what lies between: such a host shows "4x" and sends 4.75.
    // A value within the range plays the nearest step (at a midpoint, the higher one), as
    // the latency port reports; beyond the range, a value plays the step it rounds to, or the
    // default.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const auto linear = OversamplingFilters::linearPhase, low = OversamplingFilters::lowLatency;

    // For each port, its values and the steps they play: exact steps, between steps,
    // midpoints, beyond the range, not a number. Rendering is heard while the host
    // free-wheels, its 1 ("same as playback") here off; the filters are heard at 4x.
    const struct
    {
        const char* port;
        std::vector<std::pair<float, float>> valuesAndSteps;
    } ports[] = {
        { "oversampling",
          { { 1.0f, 1.0f },
            { 2.0f, 2.0f },
            { 16.0f, 16.0f },
            { 1.4f, 1.0f },
            { 4.75f, 4.0f },
            { 8.5f, 8.0f },
            { 12.25f, 16.0f },
            { 5.9f, 4.0f },
            { 1.5f, 2.0f },
            { 3.0f, 4.0f },
            { 12.0f, 16.0f },
            { 16.4f, 16.0f },
            { 0.4f, 1.0f },
            { 20.0f, 1.0f },
            { -4.0f, 1.0f },
            { 3.0e9f, 1.0f },
            { nan, 1.0f },
            { infinity, 1.0f } } },
        { "render_oversampling",
          { { 1.4f, 1.0f },
            { 1.5f, 2.0f },
            { 20.0f, 16.0f },
            { 24.0f, 32.0f },
            { 32.0f, 32.0f },
            { 40.0f, 1.0f },
            { nan, 1.0f } } },
        { "filters",
          { { 0.0f, 0.0f },
            { 0.4f, 0.0f },
            { 0.5f, 1.0f },
            { 1.0f, 1.0f },
            { 1.4f, 1.0f },
            { 2.0f, 0.0f },
            { nan, 0.0f } } },
    };

    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());
        const Channels silence (static_cast<size_t> (described.channels), std::vector<float> (64, 0.0f));

        for (const auto& tested : ports)
            for (const auto& [value, step] : tested.valuesAndSteps)
            {
                const std::string port = tested.port;
                const bool filters = port == "filters";
                host.controls["oversampling"] = filters ? 4.0f : 1.0f;
                host.controls["render_oversampling"] = 1.0f;
                host.controls["filters"] = 0.0f;
                host.controls["freeWheeling"] = port == "render_oversampling" ? 1.0f : 0.0f;
                host.controls[port] = value;
                (void) host.process (silence, 64);

                const int expected = filters
                                         ? OversampledShaper::latencyFor (4, step == 1.0f ? low : linear)
                                         : OversampledShaper::latencyFor (static_cast<int> (step), linear);
                EXPECT_EQ (host.controls["latency"], static_cast<float> (expected))
                    << described.uri << ": " << port << " at " << value;
            }

        // What the latency port says is where an impulse comes out: 4.75 plays 4x.
        host.controls["freeWheeling"] = 0.0f;
        host.controls["filters"] = 0.0f;
        host.controls["oversampling"] = 4.75f;
        EXPECT_EQ (impulseDelay (host), OversampledShaper::latencyFor (4, linear)) << described.uri;
    }
}

TEST_F (Lv2Bundle, EnabledPortBypassesInTimeAtEveryFactor)
{
    // The host's bypass switch: at 0 the input comes out untouched, delayed by the latency
    // the port reports, so an impulse comes out at the same time whether the plug-in
    // processes or not; at 1 it processes again.
    for (const auto& described : plugins)
        for (const auto& settings : torva::test::everyPlaybackChoice())
        {
            SCOPED_TRACE (testing::Message() << described.uri << ", " << playbackOf (settings)
                                             << "x, filters " << static_cast<int> (filtersOf (settings)));
            OfflineLv2Host host (described.uri);
            ASSERT_TRUE (host.instantiate());
            auto& latency = host.controls["latency"];
            auto& enabled = host.controls["enabled"];
            ASSERT_EQ (enabled, 1.0f) << "processing by default";

            // Low-latency filters put an impulse within a sample of the latency; the
            // bypass delays by exactly the latency.
            host.controls["oversampling"] = static_cast<float> (playbackOf (settings));
            host.controls["filters"] = filtersOf (settings) == OversamplingFilters::lowLatency ? 1.0f : 0.0f;
            const int processed = impulseDelay (host);
            const int reported = static_cast<int> (latency);
            const int tolerance =
                filtersOf (settings) == OversamplingFilters::lowLatency && playbackOf (settings) != 1 ? 1 : 0;
            EXPECT_EQ (reported, OversampledShaper::latencyFor (playbackOf (settings), filtersOf (settings)));
            EXPECT_LE (std::abs (processed - reported), tolerance);

            enabled = 0.0f;
            EXPECT_EQ (impulseDelay (host), reported);

            const auto input = torva::test::noiseChannels (described.channels, 2048, 21);
            const auto output = host.process (input, 256);
            const auto delay = static_cast<size_t> (reported);

            for (size_t c = 0; c < input.size(); ++c)
                EXPECT_EQ (torva::test::bitDifference (output[c].data() + delay,
                                                       { input[c].begin(), input[c].end() - reported }),
                           "")
                    << "bypassed, channel " << c;

            enabled = 1.0f;
            EXPECT_EQ (impulseDelay (host), processed);
            EXPECT_EQ (latency, static_cast<float> (reported));
        }
}

TEST_F (Lv2Bundle, OversamplingFromAStateHoldsUntilItsPortChanges)
{
    // As for Drive: the state sets the factor, and the port takes over when the host
    // writes something new to it.
    OfflineLv2Host host (stereoUri);
    ASSERT_TRUE (host.instantiate());
    auto& latency = host.controls["latency"];

    host.controls["oversampling"] = 4;
    const int atFour = impulseDelay (host);
    ASSERT_GT (atFour, 0);
    host.controls["oversampling"] = 1;
    ASSERT_EQ (impulseDelay (host), 0);

    const auto state = host.stateFromTurtle (
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "<urn:torva:oversampled> a pset:Preset ; lv2:appliesTo <https://veskaudio.com/plugins/torva> ;\n"
        "  state:state [ <https://veskaudio.com/plugins/torva:StateString> \""
        + std::string (stateTextOversampledBy4) + "\" ] .\n");
    ASSERT_NE (state, nullptr);
    host.restorePluginState (*state);

    EXPECT_EQ (impulseDelay (host), atFour);
    EXPECT_EQ (latency, static_cast<float> (atFour));

    host.controls["oversampling"] = 2;
    EXPECT_NE (impulseDelay (host), atFour);
    EXPECT_EQ (latency, static_cast<float> (impulseDelay (host)));
}
