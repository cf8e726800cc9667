// The latency that oversampling adds, as each format reports it to the host when a state
// turns oversampling on or the host renders offline at 32x, against where an impulse really
// comes out, with either family of filters; the host's bypass keeps that delay, and the
// tail covers the filters' ringing.

#include "Chain/SignalChain.h"
#include "JuceHost.h"
#include "Oversampling/OversampledShaper.h"
#include "SettingsCases.h"

#include <cstdlib>

namespace
{
using namespace torva::test;

/** Where an impulse comes out of the plug-in: the sample furthest from what silence gives. */
int impulseDelay (juce::AudioPluginInstance& plugin, int position, bool bypassed = false)
{
    Channels impulse (2, std::vector<float> (4096, 0.0f));
    impulse[0][static_cast<size_t> (position)] = 0.5f;
    impulse[1][static_cast<size_t> (position)] = 0.5f;
    return torva::test::furthestFromSilence (process (plugin, impulse, 64, bypassed)[0]) - position;
}

/** The envelope of a state that plays at these oversampling settings, at Drive 0.5. */
std::vector<unsigned char> envelopePlayingAt (const torva::SettingsValues& settings)
{
    std::string text = "<VESKTORVASETTINGS Drive=\"0.5\"";

    if (playbackOf (settings) != torva::settings::oversamplingOff)
        text += " Oversampling=\"" + std::to_string (playbackOf (settings)) + "\"";

    if (renderingOf (settings) != torva::settings::sameAsPlayback)
        text += " RenderOversampling=\"" + std::to_string (renderingOf (settings)) + "\"";

    if (filtersOf (settings) == torva::OversamplingFilters::lowLatency)
        text += " OversamplingFilters=\"low-latency\"";

    return torva::test::stateEnvelope (text + "/>");
}

/** How far from the reported latency an impulse may come out: linear-phase filters put it
    exactly there, low-latency ones report their delay at 1 kHz and put the peak within a
    sample of it.
*/
int latencyTolerance (const torva::SettingsValues& settings, bool offline = false)
{
    return filtersOf (settings) == torva::OversamplingFilters::lowLatency
                   && torva::SignalChain::oversamplingFactorFor (settings, offline)
                          != torva::settings::oversamplingOff
               ? 1
               : 0;
}
} // namespace

TEST_P (HostedTorva, ReportsTheLatencyOfTheOversamplingInItsState)
{
    // Projects that turn oversampling on, then one saved before it existed. The host hands
    // the state over in its format's container; the plug-in reports the new latency (VST 3
    // through a component restart, VST 2 through audioMasterIOChanged, LV2 through its
    // latency port), and an impulse comes out that late.
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    const auto restore = [&] (const std::vector<unsigned char>& envelope)
    { restoreWaitingForTheLatency (*plugin, stateHolding (original, GetParam(), envelope)); };

    ASSERT_EQ (plugin->getLatencySamples(), 0);

    for (const auto& settings : { torva::test::playbackAt (8, 0),
                                  torva::test::playbackAt (8, 0, torva::OversamplingFilters::lowLatency),
                                  torva::test::playbackAt (1, 0) })
    {
        SCOPED_TRACE (testing::Message()
                      << playbackOf (settings) << "x, filters " << static_cast<int> (filtersOf (settings)));
        restore (envelopePlayingAt (settings));
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency,
                   torva::OversampledShaper::latencyFor (playbackOf (settings), filtersOf (settings)))
            << "the host never heard of the latency";
        EXPECT_LE (std::abs (impulseDelay (*plugin, 1000) - latency), latencyTolerance (settings));
    }

    restore (torva::test::defaultStateEnvelope());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (impulseDelay (*plugin, 1000), 0);
}

TEST_P (HostedTorva, RendersOfflineAt32xWithTheLatencyItReports)
{
    // 32x is for renders only: the host's offline flag (VST 3's offline process mode,
    // VST 2's offline process level, LV2's free-wheeling port) switches to it, and the
    // latency follows when the host prepares the plug-in for the render.
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    for (const auto filters : torva::everyOversamplingFilters)
    {
        const auto settings = playbackAt (2, 32, filters);
        SCOPED_TRACE (testing::Message() << "filters " << static_cast<int> (filters));
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        EXPECT_EQ (plugin->getLatencySamples(), torva::OversampledShaper::latencyFor (2, filters));

        plugin->setNonRealtime (true);
        plugin->releaseResources();
        plugin->prepareToPlay (torva::test::sampleRate, 64);
        const int latency = torva::OversampledShaper::latencyFor (32, filters);
        const int delay = impulseDelay (*plugin, 1000);

        for (int i = 0; i < 100 && plugin->getLatencySamples() != latency; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (plugin->getLatencySamples(), latency);
        EXPECT_LE (std::abs (delay - latency), latencyTolerance (settings, true));

        plugin->setNonRealtime (false);
        plugin->releaseResources();
        plugin->prepareToPlay (torva::test::sampleRate, 64);
    }
}

TEST_P (HostedTorva, BypassKeepsImpulsesAtTheReportedLatency)
{
    // Through the host's own bypass (the VST 3 bypass parameter that JUCE's wrapper adds,
    // VST 2's effSetBypass, the LV2 lv2:enabled port), at every oversampling setting: an
    // impulse comes out at the latency the host was told, processed, bypassed and
    // processed again, and the latency stays as it is.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the host finds no bypass to switch";
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    // JUCE's VST 3 and VST 2 hosting switch the plug-in's bypass in processBlockBypassed;
    // its LV2 hosting leaves that to the parameter.
    const auto delaySwitchedTo = [&] (bool bypassed)
    {
        bypass->setValue (bypassed ? 1.0f : 0.0f);
        return impulseDelay (*plugin, 1000, bypassed);
    };

    for (const auto& settings : torva::test::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message()
                      << playbackOf (settings) << "x, filters " << static_cast<int> (filtersOf (settings)));
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency,
                   torva::OversampledShaper::latencyFor (playbackOf (settings), filtersOf (settings)));

        EXPECT_LE (std::abs (delaySwitchedTo (false) - latency), latencyTolerance (settings)) << "processed";
        EXPECT_EQ (delaySwitchedTo (true), latency) << "bypassed";
        EXPECT_EQ (bypass->getValue(), 1.0f);
        EXPECT_LE (std::abs (delaySwitchedTo (false) - latency), latencyTolerance (settings))
            << "processed again";
        EXPECT_EQ (plugin->getLatencySamples(), latency);
    }
}

TEST_P (HostedTorva, TailCoversTheFiltersRinging)
{
    // Hosts that stop processing a silent track wait for the tail: once it is over, an
    // impulse has left no trace. Only JUCE's VST 3 hosting asks for it: its VST 2 hosting
    // takes the no-sound-in-stop flag (set while the tail was 0, when the plug-in opened)
    // as no tail, and its LV2 hosting has none to ask for.
    if (!isVst3())
        GTEST_SKIP() << "this host reads no tail from " << GetParam();

    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    for (const auto& settings : torva::test::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message()
                      << playbackOf (settings) << "x, filters " << static_cast<int> (filtersOf (settings)));
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        const int tail = juce::roundToInt (plugin->getTailLengthSeconds() * torva::test::sampleRate);
        EXPECT_GE (tail, plugin->getLatencySamples());
        EXPECT_EQ (tail,
                   torva::OversampledShaper::tailSamplesFor (playbackOf (settings), filtersOf (settings)));

        Channels impulse (2, std::vector<float> (4096, 0.0f));
        impulse[0][1000] = impulse[1][1000] = 1.0f;
        const auto output = process (*plugin, impulse, 64);

        // Linear phase rings out exactly; low latency to below -100 dB (the filters' -120 dB,
        // lifted by the curve's gain for small signals).
        const float left = filtersOf (settings) == torva::OversamplingFilters::lowLatency ? 1.0e-5f : 0.0f;

        for (size_t i = 1000 + static_cast<size_t> (tail) + 1; i < 4096; ++i)
            ASSERT_LE (std::abs (output[0][i] - output[0].back()), left)
                << i - 1000 << " samples after the impulse";
    }
}
