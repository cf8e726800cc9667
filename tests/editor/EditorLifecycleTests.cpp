// Hosts open and close the editor at will while audio and automation carry on; the
// editor must leave nothing behind, and nothing of it may reach the processor once gone.
// CTest also runs this suite under valgrind's memcheck (see CMakeLists.txt).

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST (EditorLifecycle, EditorsComeAndGoWhileAudioAndAutomationRun)
{
    auto processor = std::make_unique<TorvaAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    auto host = std::make_unique<HostEventLog> (*processor);
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };

    // The host's audio thread, which also automates Drive.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            for (int block = 0; running; ++block)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (channel,
                                          i,
                                          0.8f * std::sin (0.05f * static_cast<float> (block * 256 + i)));

                processor->processBlock (buffer, midi);
                processor->getDriveParameter().setValue (
                    0.5f + 0.5f * std::sin (0.1f * static_cast<float> (block)));
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    juce::Random random (20240611);
    int gestures = 0;

    for (int round = 0; round < 40; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        onMessageThread (
            [&]
            {
                editor.reset (processor->createEditor());
                EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (300, 300));

                if (round % 8 == 0)
                    snapshot (*editor);
            });

        // Some editors live long enough to poll, some do not.
        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (70)));

        if (round % 5 == 0)
        {
            onMessageThread (
                [&]
                {
                    auto* knob = editor->getChildComponent (0)->getChildComponent (2);
                    SimulatedMouse (*knob).click ({ 110.0f, 110.0f });
                });
            ++gestures;
        }

        onMessageThread ([&] { editor.reset(); });
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);

    // Polling told the host nothing; only the clicks made gestures, each closed.
    EXPECT_EQ (host->count (HostEventLog::Kind::begin), gestures);
    EXPECT_EQ (host->count (HostEventLog::Kind::end), gestures);
    EXPECT_EQ (host->count (HostEventLog::Kind::value), 0);

    // With every editor gone, the processor goes too, and the message thread runs several
    // poll intervals: a timer or callback left behind would now touch freed memory, which
    // memcheck reports.
    host.reset();
    processor.reset();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    onMessageThread ([] {});
}
