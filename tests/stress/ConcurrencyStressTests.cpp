// Every thread a host uses, at once, for a few seconds: the audio thread processing
// (switching between playback and offline rendering, as VST 3 hosts tell it in every
// process call, and bypassed now and then), a host thread automating Drive with
// gestures, a host thread saving and restoring state (with oversampling settings), a
// host thread reading the parameter and the tail, and
// the message thread with an open editor that polls while its knob is dragged, whose
// menu changes the oversampling factor, and that closes and opens again. Built with
// ThreadSanitizer, any unsynchronised access fails the run; in the other builds it
// checks that every thread keeps its promises.
//
// TORVA_STRESS_SECONDS sets how long it runs (default 1).

#include "EditorTestSupport.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "SettingsCases.h"
#include "State/SettingsEnvelope.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
double stressSeconds()
{
    if (const char* text = std::getenv ("TORVA_STRESS_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 1.0;
}

/** What the host sees: notifications and gestures, from whichever thread sends them. */
class HostListener final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        wrongIndex += index != 0 ? 1 : 0;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    std::atomic<long> changes{ 0 }, gestureBegins{ 0 }, gestureEnds{ 0 }, wrongIndex{ 0 };
};

/** A failure seen on some thread, reported by the test body once every thread stopped. */
class Failures final
{
public:
    void add (const char* what)
    {
        if (count.fetch_add (1) == 0)
            first.store (what);
    }

    int count_() const { return count.load(); }
    const char* firstFailure() const { return first.load(); }

private:
    std::atomic<int> count{ 0 };
    std::atomic<const char*> first{ "none" };
};

/** Stops the message loop, checking every 20 ms, once the condition holds. */
class StopWhen final : private juce::Timer
{
public:
    explicit StopWhen (std::function<bool()> conditionToWaitFor)
        : condition (std::move (conditionToWaitFor))
    {
        startTimer (20);
    }

    ~StopWhen() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (condition())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    std::function<bool()> condition;
};

/** One thread of the run: it loops until stop is set and counts its rounds. */
struct Actor
{
    const char* name;
    std::function<void()> round;
    std::atomic<long> rounds{ 0 };
};

/** The real editor on the message thread, as a host shows it: its panel polls Drive
    every 50 ms on its own timer while this drags the knob with the mouse, paints the
    editor now and then, and every so often closes it and opens a new one.
*/
class EditorUnderStress final : private juce::Timer
{
public:
    EditorUnderStress (TorvaAudioProcessor& processorToUse, Failures& failuresToUse)
        : processor (processorToUse)
        , failures (failuresToUse)
    {
        editor = std::make_unique<OpenEditor> (processor);
        startTimer (20);
    }

    ~EditorUnderStress() override { stopTimer(); }

    long drags = 0, paints = 0, reopenings = 0, menuPicks = 0;

private:
    void timerCallback() override
    {
        const float value = processor.getDriveParameter().getValue();

        if (!(value >= 0.0f && value <= 1.0f))
            failures.add ("the message thread read a Drive outside the values written");

        // A short drag up or down from the knob's centre: a gesture with a few values.
        SimulatedMouse mouse (*editor->knob);
        const juce::Point<float> centre{ 110.0f, 110.0f };
        const float direction = drags % 2 == 0 ? -1.0f : 1.0f;
        mouse.press (centre);

        for (int step = 1; step <= 3; ++step)
            mouse.dragTo (centre.translated (0.0f, direction * 15.0f * static_cast<float> (step)));

        mouse.release();
        ++drags;

        // Now and then an item of the panel's menu, as the user picks it: a new factor
        // for playback or for rendering, or other filters, which reports a new latency from
        // this thread. The oversampling items, not the sizes, which the user's file keeps.
        if (drags % 3 == 0)
        {
            std::vector<std::function<void()>> oversamplingItems;

            for (const char* heading : { "Oversampling", "When rendering", "Filters" })
                for (const auto& item : menuSection (*editor->panel, heading))
                    oversamplingItems.push_back (item.action);

            oversamplingItems[static_cast<size_t> (menuPicks) % oversamplingItems.size()]();
            ++menuPicks;
        }

        if (drags % 10 == 0)
        {
            (void) snapshot (*editor->editor);
            ++paints;
        }

        if (drags % 20 == 0)
        {
            editor.reset();
            editor = std::make_unique<OpenEditor> (processor);
            ++reopenings;
        }
    }

    TorvaAudioProcessor& processor;
    Failures& failures;
    std::unique_ptr<OpenEditor> editor;
};

bool isWellFormedEnvelope (const juce::MemoryBlock& state, float& value)
{
    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    const auto size = state.getSize();

    if (size < 10 || bytes[0] != 0x56 || bytes[1] != 0x43 || bytes[2] != 0x32 || bytes[3] != 0x21)
        return false;

    const size_t length =
        bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<size_t> (bytes[7]) << 24);

    if (size != length + 10 || bytes[8 + length] != 0)
        return false;

    const auto contents = torva::SettingsEnvelope::read (state.getData(), size);

    if (!contents.has_value() || !contents->restores (torva::settings::drive))
        return false;

    value = contents->values.number (torva::settings::drive);
    return true;
}
} // namespace

TEST (Stress, EveryHostThreadAtOnce)
{
    juce::ScopedJuceInitialiser_GUI messageThread; // this thread becomes the message thread

    TorvaAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    HostListener host;
    processor.addListener (&host);
    auto& drive = processor.getDriveParameter();
    Failures failures;

    // The audio thread: Drive stays within 0 to 1 in this run, so every output sample
    // is finite and within the level compensation's reach: at most 20 (the compensation
    // for Drive 0, which a block keeps while Drive moves within it) times the curve's
    // largest value, 1, and up to half as much again where the oversampling filters
    // band-limit the curve's near-square output (35 % measured).
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    long audioSamples = 0;
    Actor audioThread{ "audio",
                       [&]
                       {
                           processor.setNonRealtime ((audioSamples / 256) % 16 < 4);

                           for (int c = 0; c < 2; ++c)
                               for (int i = 0; i < 256; ++i)
                                   audio.setSample (c,
                                                    i,
                                                    std::sin (0.05f * static_cast<float> (i + 7 * c)) * 1.2f);

                           if ((audioSamples / 256) % 11 < 3)
                               processor.processBlockBypassed (audio, midi);
                           else
                               processor.processBlock (audio, midi);

                           audioSamples += 256;

                           for (int c = 0; c < 2; ++c)
                               for (int i = 0; i < 256; ++i)
                                   if (const float y = audio.getSample (c, i); !(std::abs (y) <= 30.0f))
                                       failures.add ("the audio thread produced a sample out of range");
                       } };

    // Host automation with gestures, as a host's automation or UI thread sends it.
    std::minstd_rand automationRandom (1);
    Actor automationThread{ "automation",
                            [&]
                            {
                                drive.beginChangeGesture();
                                for (int step = 0; step < 8; ++step)
                                    drive.setValueNotifyingHost (
                                        static_cast<float> (automationRandom() % 1001) / 1000.0f);
                                drive.endChangeGesture();
                            } };

    // A host saving projects and recalling presets, with now and then a corrupt one.
    std::minstd_rand stateRandom (2);
    std::vector<juce::MemoryBlock> presets;
    for (const float value : { 0.0f, 0.1f, 0.5f, 0.75f, 1.0f })
    {
        TorvaAudioProcessor source;
        source.getDriveParameter().setValue (value);
        source.setChoices (torva::test::playbackAt (value < 0.3f   ? 1
                                                    : value < 0.8f ? 4
                                                                   : 16,
                                                    value == 0.5f    ? 8
                                                    : value == 0.75f ? 32
                                                                     : 0,
                                                    value == 0.75f ? torva::OversamplingFilters::lowLatency
                                                                   : torva::OversamplingFilters::linearPhase)
                               .with (torva::settings::dcFilter, value == 0.1f || value == 0.75f ? 1 : 0));
        presets.emplace_back();
        source.getStateInformation (presets.back());
    }

    Actor stateThread{ "state",
                       [&]
                       {
                           juce::MemoryBlock saved;
                           processor.getStateInformation (saved);
                           float value = -1.0f;

                           if (!isWellFormedEnvelope (saved, value) || !(value >= 0.0f && value <= 1.0f))
                               failures.add ("a save while everything ran gave a bad envelope");

                           const auto& preset = presets[stateRandom() % presets.size()];
                           processor.setStateInformation (preset.getData(),
                                                          static_cast<int> (preset.getSize()));

                           auto corrupt = saved;
                           static_cast<char*> (corrupt.getData())[stateRandom() % corrupt.getSize()] ^= 0x5a;
                           processor.setStateInformation (corrupt.getData(),
                                                          static_cast<int> (corrupt.getSize()));
                       } };

    // A host's UI reading the parameter for its own display, and the host asking how long
    // the plug-in rings before it may stop processing a silent track.
    Actor readerThread{ "host reads",
                        [&]
                        {
                            const float value = drive.getValue();
                            if (!(value >= 0.0f && value <= 1.0f) || drive.getCurrentValueAsText().isEmpty()
                                || drive.getName (100) != "Drive")
                                failures.add ("a host read gave a bad value or text");

                            if (const double tail = processor.getTailLengthSeconds();
                                !(tail >= 0.0 && tail < 1.0))
                                failures.add ("a host read gave a bad tail");
                        } };

    std::vector<Actor*> actors{ &audioThread, &automationThread, &stateThread, &readerThread };

    std::atomic<bool> stop{ false };
    std::vector<std::thread> threads;
    for (auto* actor : actors)
        threads.emplace_back (
            [actor, &stop]
            {
                while (!stop.load (std::memory_order_relaxed))
                {
                    actor->round();
                    actor->rounds.fetch_add (1, std::memory_order_relaxed);
                }
            });

    // The message thread runs its loop (and the editor's polling timer) for the duration.
    {
        EditorUnderStress editor (processor, failures);

        // The run lasts its time, and on a starved machine (sanitizers, a busy CI host) a
        // little longer, until the editor has been closed and opened again at least once.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto minimumMs = stressSeconds() * 1000.0;
        const auto limitMs = minimumMs + 60'000.0;
        StopWhen stopWhen (
            [&]
            {
                const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
                return elapsed >= limitMs || (elapsed >= minimumMs && editor.reopenings > 0);
            });
        juce::MessageManager::getInstance()->runDispatchLoop();

        stop.store (true);
        for (auto& thread : threads)
            thread.join();

        EXPECT_GT (editor.drags, 0);
        EXPECT_GT (editor.paints, 0);
        EXPECT_GT (editor.reopenings, 0) << "the editor was never closed and opened again within a minute";
        EXPECT_GT (editor.menuPicks, 0);
    }

    processor.removeListener (&host);

    EXPECT_EQ (failures.count_(), 0) << failures.firstFailure();

    for (const auto* actor : actors)
        EXPECT_GT (actor->rounds.load(), 0) << actor->name << " never ran";

    EXPECT_EQ (host.gestureBegins.load(), host.gestureEnds.load());
    EXPECT_GE (host.changes.load(), 8 * automationThread.rounds.load());
    EXPECT_EQ (host.wrongIndex.load(), 0);

    const float last = drive.getValue();
    EXPECT_TRUE (last >= 0.0f && last <= 1.0f) << last;

    std::cout << "stress: " << stressSeconds() << " s, " << audioSamples << " samples processed, "
              << automationThread.rounds.load() << " automation gestures, " << stateThread.rounds.load()
              << " save/restore rounds, " << readerThread.rounds.load() << " host reads, "
              << host.changes.load() << " notifications\n";
}
