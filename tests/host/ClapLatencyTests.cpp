// The latency that oversampling adds, reported through a restart and kept by the bypass, the
// rendering factor in offline renders, and the tail.

#include "ClapPlugin.h"

TEST_P (ClapPlugin, BypassKeepsTheReportedLatency)
{
    // With oversampling on, a bypassed impulse comes out as late as a processed one: the
    // latency the host compensates does not change with the bypass.
    ASSERT_TRUE (host->loadState (
        torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\"/>")));
    ASSERT_TRUE (host->activate (48000.0, 512));
    const auto latency = static_cast<int> (this->latency());
    ASSERT_GT (latency, 0);
    EXPECT_EQ (impulseDelay (*host), latency);

    const Channels silence (GetParam().numChannels, std::vector<float> (4096, 0.0f));
    host->run (silence, 512, true, { { 100, clapid::bypass, 1.0 } });
    EXPECT_EQ (impulseDelay (*host), latency);
    EXPECT_EQ (this->latency(), static_cast<std::uint32_t> (latency));

    host->run (silence, 512, true, { { 100, clapid::bypass, 0.0 } });
    EXPECT_EQ (impulseDelay (*host), latency);
}

TEST_P (ClapPlugin, LatencyFollowsOversamplingThroughARestart)
{
    ASSERT_TRUE (host->activate (48000.0, 512));
    EXPECT_EQ (latency(), 0u);

    // A project that turns oversampling on, loaded while the plug-in plays: it asks to be
    // restarted, and tells the host of the new latency as it is activated again.
    ASSERT_TRUE (host->loadState (
        torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"8\"/>")));
    EXPECT_GT (host->callbackRequests, 0);
    restartIfAsked();
    EXPECT_EQ (host->restartRequests, 1);
    EXPECT_EQ (host->latencyChanges, 1);
    const auto oversampled = latency();
    EXPECT_GT (oversampled, 0u);
    EXPECT_EQ (impulseDelay (*host), static_cast<int> (oversampled));

    ASSERT_TRUE (host->loadState (torva::test::defaultStateEnvelope()));
    restartIfAsked();
    EXPECT_EQ (host->restartRequests, 2);
    EXPECT_EQ (host->latencyChanges, 2);
    EXPECT_EQ (latency(), 0u);
    EXPECT_EQ (impulseDelay (*host), 0);

    // The same settings again ask for nothing.
    ASSERT_TRUE (host->loadState (torva::test::defaultStateEnvelope()));
    restartIfAsked();
    EXPECT_EQ (host->restartRequests, 2);
}

TEST_P (ClapPlugin, OfflineRenderPlaysTheRenderingFactor)
{
    const auto* render = host->extension<clap::PluginRender> (clap::extension::render);
    ASSERT_NE (render, nullptr);
    EXPECT_FALSE (render->hasHardRealtimeRequirement (host->plugin));

    ASSERT_TRUE (host->loadState (
        torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.2\" RenderOversampling=\"16\"/>")));
    ASSERT_TRUE (host->activate (48000.0, 512));
    EXPECT_EQ (latency(), 0u);

    EXPECT_TRUE (render->set (host->plugin, clap::renderMode::offline));
    restartIfAsked();
    const auto rendering = latency();
    EXPECT_GT (rendering, 0u);
    EXPECT_EQ (impulseDelay (*host), static_cast<int> (rendering));

    EXPECT_TRUE (render->set (host->plugin, clap::renderMode::realtime));
    restartIfAsked();
    EXPECT_EQ (latency(), 0u);
    EXPECT_EQ (host->restartRequests, 2);

    EXPECT_FALSE (render->set (host->plugin, 7));
}

TEST_P (ClapPlugin, TailIsHowLongTheFiltersRing)
{
    const auto* tail = host->extension<clap::PluginTail> (clap::extension::tail);
    ASSERT_NE (tail, nullptr);
    ASSERT_TRUE (host->activate (48000.0, 512));

    // The curve has no memory: without oversampling nothing rings on.
    EXPECT_EQ (tail->get (host->plugin), 0u);

    // With it, the filters' impulse response, latency included: the same number of samples
    // at every rate, as the latency is.
    ASSERT_TRUE (host->loadState (
        torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"8\"/>")));
    std::uint32_t samples = 0;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        host->deactivate();
        ASSERT_TRUE (host->activate (rate, 512));

        if (samples == 0)
            samples = tail->get (host->plugin);

        EXPECT_GT (samples, latency()) << rate;
        EXPECT_EQ (tail->get (host->plugin), samples) << rate;
    }
}
