// The latency that oversampling adds, as each format reports it to the host when a state
// turns oversampling on, against where an impulse really comes out; the host's bypass keeps
// that delay, and the tail covers the filters' ringing.

#include "JuceHost.h"
#include "Oversampling/OversamplingSettings.h"

namespace
{
/** Where an impulse comes out of the plug-in: the sample furthest from what silence gives. */
int impulseDelay (juce::AudioPluginInstance& plugin, int position, bool bypassed = false)
{
    Channels impulse (2, std::vector<float> (4096, 0.0f));
    impulse[0][static_cast<size_t> (position)] = 0.5f;
    impulse[1][static_cast<size_t> (position)] = 0.5f;
    return torva::test::furthestFromSilence (process (plugin, impulse, 64, bypassed)[0]) - position;
}

/** The envelope of a state that plays at these oversampling settings, at Drive 0.5. */
std::vector<unsigned char> envelopePlayingAt (const OversamplingSettings& settings)
{
    return torva::test::stateEnvelope (settings.playback == OversamplingSettings::off
                                           ? std::string ("<VESKTORVASETTINGS Drive=\"0.5\"/>")
                                           : "<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\""
                                                 + std::to_string (settings.playback) + "\"/>");
}
} // namespace

TEST_P (HostedTorva, ReportsTheLatencyOfTheOversamplingInItsState)
{
    // A project that turns oversampling on, then one saved before it existed. The host
    // hands the state over in its format's container; the plug-in reports the new latency
    // (VST 3 through a component restart, VST 2 through audioMasterIOChanged, LV2 through
    // its latency port), and an impulse comes out exactly that late.
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    const auto restore = [&] (const std::vector<unsigned char>& envelope)
    { restoreWaitingForTheLatency (*plugin, stateHolding (original, GetParam(), envelope)); };

    ASSERT_EQ (plugin->getLatencySamples(), 0);

    restore (torva::test::stateEnvelope ("<VESKTORVASETTINGS Drive=\"0.5\" Oversampling=\"8\"/>"));
    const int latency = plugin->getLatencySamples();
    EXPECT_GT (latency, 0) << "the host never heard of the latency";
    EXPECT_EQ (impulseDelay (*plugin, 1000), latency);

    restore (torva::test::defaultStateEnvelope());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (impulseDelay (*plugin, 1000), 0);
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

    for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message() << settings.playback << "x");
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency > 0, settings.playback != OversamplingSettings::off);

        EXPECT_EQ (delaySwitchedTo (false), latency) << "processed";
        EXPECT_EQ (delaySwitchedTo (true), latency) << "bypassed";
        EXPECT_EQ (bypass->getValue(), 1.0f);
        EXPECT_EQ (delaySwitchedTo (false), latency) << "processed again";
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

    for (const auto& settings : OversamplingSettings::everyPlaybackChoice())
    {
        SCOPED_TRACE (testing::Message() << settings.playback << "x");
        restoreWaitingForTheLatency (*plugin,
                                     stateHolding (original, GetParam(), envelopePlayingAt (settings)));
        const int tail = juce::roundToInt (plugin->getTailLengthSeconds() * torva::test::sampleRate);
        EXPECT_GE (tail, plugin->getLatencySamples());
        EXPECT_EQ (tail == 0, settings.playback == OversamplingSettings::off);

        Channels impulse (2, std::vector<float> (4096, 0.0f));
        impulse[0][1000] = impulse[1][1000] = 1.0f;
        const auto output = process (*plugin, impulse, 64);

        for (size_t i = 1000 + static_cast<size_t> (tail) + 1; i < 4096; ++i)
            ASSERT_EQ (output[0][i], output[0].back()) << i - 1000 << " samples after the impulse";
    }
}
