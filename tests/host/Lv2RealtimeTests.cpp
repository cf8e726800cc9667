// The loaded binaries' run on the host's audio thread, under the real-time guard.

#include "Lv2Bundle.h"

TEST_F (Lv2Bundle, RunNeverAllocatesLocksOrWaits)
{
    // The loaded binary on the host's audio thread, with Drive automated through its port,
    // oversampling and its filters, the host's free-wheeling and its bypass switched between runs, and runs
    // of every length, shorter and longer than the one before, in place or not: nothing
    // but arithmetic.
    for (const auto& described : plugins)
    {
        for (const bool inPlace : { false, true })
        {
            OfflineLv2Host host (described.uri);
            ASSERT_TRUE (host.instantiate (true, inPlace));

            const auto input = torva::test::noiseChannels (described.channels, 4096, 21);
            (void) host.process (input, 512); // the first runs may set things up
            host.realtime = {};

            const struct
            {
                int blockSize;
                float oversampling, renderOversampling, freeWheeling, enabled, filters;
            } steps[] = { { 1, 1, 1, 0, 1, 0 },      { 512, 2, 1, 0, 0, 1 }, { 7, 16, 4, 0, 0, 0 },
                          { 5000, 16, 32, 1, 1, 1 }, { 333, 1, 8, 1, 0, 1 }, { 64, 8, 1, 0, 1, 0 },
                          { 512, 1, 1, 0, 0, 0 },    { 512, 1, 1, 0, 1, 1 } };

            for (const auto& step : steps)
            {
                host.controls["oversampling"] = step.oversampling;
                host.controls["render_oversampling"] = step.renderOversampling;
                host.controls["freeWheeling"] = step.freeWheeling;
                host.controls["enabled"] = step.enabled;
                host.controls["filters"] = step.filters;
                (void) host.process (input, step.blockSize, { 0.1f, 0.9f, 0.1f, 0.4f });
            }

            EXPECT_EQ (host.realtime.total(), 0)
                << described.uri << (inPlace ? ", in place: " : ": ") << host.realtime.first;
        }
    }
}
