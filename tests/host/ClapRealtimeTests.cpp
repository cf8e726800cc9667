// The audio thread under the real-time guard, and calls that a host should not make, in any
// order: no allocation, lock or wait, and no crash.

#include "ClapPlugin.h"

#include "RealtimeGuard.h"

TEST_P (ClapPlugin, AudioThreadNeverAllocatesLocksOrWaits)
{
    // The check only means something where the guard watches the thread; elsewhere the test is
    // skipped.
    if (!torva::test::realtimeGuardWatches())
        GTEST_SKIP() << "no real-time guard on this system";

    // The test runs without oversampling and with factor 8, so the oversampling path also runs
    // under the guard.
    for (const char* settings :
         { "<VESKTORVASETTINGS Drive=\"0.2\"/>", "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\"/>" })
    {
        // A fresh host for each setting, given its state before it is activated.
        ClapHost instance (GetParam().id);
        ASSERT_TRUE (instance.loadState (torva::test::stateEnvelope (settings)));
        ASSERT_TRUE (instance.activate (48000.0, 512));

        // buffers is the output and, for in-place blocks, the input too; separate is a second set
        // of noise read as input by the blocks that are not in place.
        auto buffers = noise (512);
        const auto separate = noise (512);
        std::vector<float*> outputs, inputs;

        for (size_t c = 0; c < buffers.size(); ++c)
        {
            outputs.push_back (buffers[c].data());
            // const_cast makes the read-only noise fit the non-const pointer array that process
            // takes.
            inputs.push_back (const_cast<float*> (separate[c].data()));
        }

        // Everything the host hands over is made before the audio thread runs.
        const struct
        {
            std::uint32_t frames;
            bool inPlace;
            // Each change is (time, id, value); the blocks mix Drive changes up to the last frame,
            // a one-frame bypass, and bypass switched on and off within 64 frames.
            std::vector<ClapHost::ParamChange> changes;
        } blocks[] = {
            { 512, true, {} },
            { 512,
              false,
              { { 0, clapid::drive, 0.05 }, { 17, clapid::drive, 0.9 }, { 511, clapid::drive, 0.4 } } },
            { 1, true, { { 0, clapid::bypass, 1.0 } } },
            { 333, false, { { 100, clapid::bypass, 0.0 }, { 200, clapid::drive, 1.0 } } },
            { 64, true, { { 10, clapid::bypass, 1.0 }, { 20, clapid::bypass, 0.0 } } },
            { 512, true, {} },
        };

        // Violations from every section are summed here, so one expectation reports the total and
        // the first one seen.
        torva::test::RealtimeViolations seen;

        // Three rounds through the six blocks meet the state left by each block again with every
        // other kind of block.
        for (int round = 0; round < 3; ++round)
            for (const auto& block : blocks)
            {
                // The guard covers this iteration's process call and its check, and ends with the
                // iteration.
                const torva::test::ScopedRealtimeSection section;
                EXPECT_EQ (instance.process (block.inPlace ? outputs.data() : inputs.data(),
                                             outputs.data(),
                                             block.frames,
                                             block.changes),
                           clap::processStatus::continueProcessing);
                seen += section.violations();
            }

        EXPECT_EQ (seen.total(), 0) << seen.first << ", " << settings;
    }
}

TEST_P (ClapPlugin, OddCallsFromTheHostAreSafe)
{
    auto buffers = noise (512);
    std::vector<float*> channels;

    for (auto& channel : buffers)
        channels.push_back (channel.data());

    // Before activation there is nothing to play.
    EXPECT_EQ (host->process (channels.data(), channels.data(), 512), clap::processStatus::error);
    ASSERT_TRUE (host->activate (48000.0, 512));

    // Events that are not Torva's, too short, out of order or beyond the block.
    struct Events
    {
        // Backs the event list: the list's context points at this struct, and size and get cast it
        // back to read these events.
        std::vector<clap::ParamValueEvent> events;

        static std::uint32_t size (const clap::InputEvents* list)
        {
            return static_cast<std::uint32_t> (static_cast<Events*> (list->context)->events.size());
        }

        static const clap::EventHeader* get (const clap::InputEvents* list, std::uint32_t index)
        {
            return &static_cast<Events*> (list->context)->events[index].header;
        }
    } odd;

    const auto event = [] (std::uint32_t size,
                           std::uint32_t time,
                           std::uint16_t space,
                           std::uint16_t type,
                           clap::Id id,
                           double value)
    {
        clap::ParamValueEvent e{};
        // Header fields in order: size, time, space, type, and flags set to 0.
        e.header = { size, time, space, type, 0 };
        e.paramId = id;
        e.value = value;
        return e;
    };

    // In order: a foreign space 7, a size of 20, a modulation, an unknown id 99, a time of 400
    // before one of 100, and a time of 90000 beyond the 512-frame block.
    odd.events = {
        event (sizeof (clap::ParamValueEvent), 10, 7, clap::eventType::paramValue, clapid::drive, 0.9),
        event (20, 10, 0, clap::eventType::paramValue, clapid::drive, 0.9),
        event (sizeof (clap::ParamValueEvent), 10, 0, clap::eventType::paramMod, clapid::drive, 0.9),
        event (sizeof (clap::ParamValueEvent), 10, 0, clap::eventType::paramValue, 99, 0.9),
        event (sizeof (clap::ParamValueEvent), 400, 0, clap::eventType::paramValue, clapid::drive, 0.3),
        event (sizeof (clap::ParamValueEvent), 100, 0, clap::eventType::paramValue, clapid::drive, 0.6),
        event (sizeof (clap::ParamValueEvent), 90000, 0, clap::eventType::paramValue, clapid::drive, 0.7)
    };
    // Context, size and get, in the order clap::InputEvents lays them out.
    const clap::InputEvents oddList{ &odd, Events::size, Events::get };

    // One port over the plug-in's channels with no double buffers; the zeros are latency and
    // constant mask.
    const clap::AudioBuffer audio{ channels.data(), nullptr, GetParam().numChannels, 0, 0 };
    // The output is a copy of the input buffer, so processing is in place on the same arrays.
    clap::AudioBuffer output = audio;

    clap::Process block{};
    block.framesCount = 512;
    block.audioInputs = &audio;
    block.audioOutputs = &output;
    block.audioInputsCount = block.audioOutputsCount = 1;
    block.inEvents = &oddList;
    block.outEvents = nullptr;
    // Calls the plug-in's process directly, so the hand-made list reaches it without ClapHost's
    // own events.
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::continueProcessing);
    // Drive ends at 0.7, the last event's value, although that event lies beyond the block.
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.7f));

    // No events, no input (silence), zero frames, no output.
    block.inEvents = nullptr;
    // With no input port the plug-in plays silence: channel 0 must equal zeros shaped at Drive
    // 0.7.
    block.audioInputsCount = 0;
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::continueProcessing);
    EXPECT_EQ (
        torva::test::bitDifference (buffers[0].data(),
                                    torva::test::processedByTorva (std::vector<float> (512, 0.0f), 0.7f)),
        "");

    block.framesCount = 0;
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::continueProcessing);

    block.framesCount = 512;
    // With no output port, process reports an error; Drive still reads 0.7 afterwards.
    block.audioOutputsCount = 0;
    block.inEvents = &oddList;
    EXPECT_EQ (host->plugin->process (host->plugin, &block), clap::processStatus::error);
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.7f));

    // A host that activates with nothing to play gets no plug-in to play it.
    host->deactivate();
    // A sample rate of 0 and a maximum block of 0 frames are each refused.
    EXPECT_FALSE (host->plugin->activate (host->plugin, 0.0, 1, 512));
    EXPECT_FALSE (host->plugin->activate (host->plugin, 48000.0, 1, 0));
}
