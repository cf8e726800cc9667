// The audio thread never allocates, frees, locks or waits inside processBlock (or
// processBlockBypassed), for either layout, any block size up to 8192, while another
// thread moves Drive, the oversampling factor changes and the host bypasses; nor inside the
// DSP core's own oversampling engine, whatever its settings do.

#include "DSP/OverdriveCurve.h"
#include "Oversampling/OversampledShaper.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "RealtimeGuard.h"
#include "SettingsCases.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace
{
// Results land here so that the optimiser cannot drop an allocation it could prove unused.
void* volatile sink = nullptr;

/** Block sizes from 1 to 8192: every size up to 64, odd and prime sizes, powers of two. */
std::vector<int> blockSizes()
{
    std::vector<int> sizes;

    for (int size = 1; size <= 64; ++size)
        sizes.push_back (size);

    for (int size = 97; size < 8192; size += 331)
        sizes.push_back (size);

    for (const int size : { 128, 256, 441, 480, 512, 1024, 2048, 4096, 4097, 8191, 8192 })
        sizes.push_back (size);

    return sizes;
}
} // namespace

TEST (RealtimeGuard, SeesEveryKindOfForbiddenCall)
{
    std::mutex mutex;
    std::shared_mutex sharedMutex;
    std::condition_variable condition;
    juce::CriticalSection criticalSection;
    sem_t semaphore;
    sem_init (&semaphore, 0, 1);

    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        { "malloc", [] { sink = std::malloc (16); } },
        { "free", [] { std::free (sink); } },
        { "calloc", [] { sink = std::calloc (4, 4); } },
        { "realloc", [] { sink = std::realloc (sink, 64); } },
        { "free again", [] { std::free (sink); } },
        { "new", [] { sink = new int (3); } },
        { "delete", [] { delete static_cast<int*> (sink); } },
        { "new[]", [] { sink = new float[8]; } },
        { "delete[]", [] { delete[] static_cast<float*> (sink); } },
        { "aligned new", [] { sink = ::operator new (64, std::align_val_t (64)); } },
        { "aligned delete", [] { ::operator delete (sink, std::align_val_t (64)); } },
        { "growing a vector",
          []
          {
              std::vector<int> v (100);
              sink = v.data();
          } },
        { "making a String",
          []
          {
              juce::String text ("long enough to need the heap");
              sink = &text;
          } },
        { "std::mutex", [&] { std::lock_guard<std::mutex> lock (mutex); } },
        { "try_lock",
          [&]
          {
              if (mutex.try_lock())
                  mutex.unlock();
          } },
        { "shared lock", [&] { std::shared_lock<std::shared_mutex> lock (sharedMutex); } },
        { "CriticalSection", [&] { const juce::ScopedLock lock (criticalSection); } },
        { "semaphore",
          [&]
          {
              sem_wait (&semaphore);
              sem_post (&semaphore);
          } },
        { "condition wait",
          [&]
          {
              std::unique_lock<std::mutex> lock (mutex, std::defer_lock);
              // Lock outside the section would be cleaner, but the wait itself is what counts.
              lock.lock();
              condition.wait_for (lock, std::chrono::microseconds (1));
          } },
        { "sleep", [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); } },
    };

    for (const auto& [what, call] : cases)
    {
        torva::test::ScopedRealtimeSection section;
        call();
        EXPECT_GT (section.violations().total(), 0)
            << what << " went unseen with " << torva::test::allocationInterception();
    }

    {
        torva::test::ScopedRealtimeSection section;
        float sum = 0.0f;
        for (int i = 0; i < 100; ++i)
            sum += static_cast<float> (i);
        sink = &sum;
        EXPECT_EQ (section.violations().total(), 0) << section.violations().first;
    }

    // Other threads are not checked.
    std::atomic<bool> go{ false }, done{ false };
    std::thread other (
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            sink = std::malloc (8);
            std::free (sink);
            done.store (true);
        });

    {
        torva::test::ScopedRealtimeSection section;
        go.store (true);
        while (!done.load())
            ;
        EXPECT_EQ (section.violations().total(), 0) << section.violations().first;
    }

    other.join();
    sem_destroy (&semaphore);
}

/** A processor with GetParam() channels (mono or stereo), prepared as a host would. */
class RealtimeProcessing : public ::testing::TestWithParam<int>
{
protected:
    TorvaAudioProcessor processor;

    void SetUp() override
    {
        const auto set = GetParam() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 8192);
    }
};

TEST_P (RealtimeProcessing, NeverAllocatesLocksOrWaitsWhileDriveMoves)
{
    const int channels = GetParam();

    // A host thread automating Drive with gestures, as fast as it can, through values
    // inside and outside the nominal range.
    std::atomic<bool> running{ true };
    std::atomic<int> writes{ 0 };
    std::thread automation (
        [&]
        {
            auto& drive = processor.getDriveParameter();
            const float values[] = { 0.0f, 0.2f, 0.55f, 1.0f, 1.0e-40f, -0.3f, 4.0f };

            while (running.load (std::memory_order_relaxed))
            {
                drive.beginChangeGesture();
                for (const float value : values)
                {
                    drive.setValueNotifyingHost (value);
                    writes.fetch_add (1, std::memory_order_relaxed);
                }
                drive.endChangeGesture();
            }
        });

    while (writes.load() == 0)
        std::this_thread::yield();

    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0); // hosts pass MIDI even to effects
    int blocksThatSawDriveMove = 0;

    for (const int size : blockSizes())
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            buffer.setSize (channels, size, false, false, true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, std::sin (0.01f * static_cast<float> (i + c)));

            const int writesBefore = writes.load();
            torva::test::RealtimeViolations seen;
            {
                torva::test::ScopedRealtimeSection section;
                processor.processBlock (buffer, midi);
                seen = section.violations();
            }
            blocksThatSawDriveMove += writes.load() != writesBefore ? 1 : 0;

            ASSERT_EQ (seen.total(), 0) << "block of " << size << ": first forbidden call " << seen.first
                                        << " (" << seen.allocations << " allocations, " << seen.deallocations
                                        << " frees, " << seen.locks << " locks, " << seen.waits << " waits)";
        }

    // On a busy machine the automation thread may not have run during any block yet:
    // keep going with the largest blocks until it has (the scheduler decides when).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (blocksThatSawDriveMove == 0 && std::chrono::steady_clock::now() < deadline)
    {
        const int writesBefore = writes.load();
        torva::test::ScopedRealtimeSection section;
        processor.processBlock (buffer, midi);
        ASSERT_EQ (section.violations().total(), 0) << section.violations().first;
        blocksThatSawDriveMove += writes.load() != writesBefore ? 1 : 0;
    }

    running.store (false);
    automation.join();
    EXPECT_GT (blocksThatSawDriveMove, 0) << "Drive never changed during a block";
}

INSTANTIATE_TEST_SUITE_P (Realtime,
                          RealtimeProcessing,
                          ::testing::Values (1, 2),
                          [] (const auto& parameter) { return parameter.param == 1 ? "Mono" : "Stereo"; });

TEST_P (RealtimeProcessing, NeverAllocatesLocksOrWaitsWhileTheOversamplingFactorChanges)
{
    // The audio thread changes the settings and the offline flag itself between blocks,
    // as a host's port or process call would, while a host thread changes them too,
    // through the editor's path that reports the latency. Every switch crossfades, so
    // two factors or families of filters run side by side in many of these blocks.
    const int channels = GetParam();
    constexpr auto lowLatency = torva::OversamplingFilters::lowLatency;

    using torva::test::playbackAt;
    constexpr auto& dcFilter = torva::settings::dcFilter;
    const torva::SettingsValues sequence[] = { playbackAt (2, 0),
                                               playbackAt (16, 4, lowLatency),
                                               playbackAt (1, 16).with (dcFilter, 1),
                                               playbackAt (8, 0, lowLatency).with (dcFilter, 1),
                                               playbackAt (4, 2),
                                               playbackAt (1, 0, lowLatency),
                                               playbackAt (16, 8).with (dcFilter, 1),
                                               playbackAt (2, 32, lowLatency),
                                               playbackAt (1, 2),
                                               playbackAt (1, 32).with (dcFilter, 1) };

    std::atomic<bool> running{ true };
    std::atomic<int> hostChanges{ 0 };
    std::thread host (
        [&]
        {
            for (int i = 0; running.load (std::memory_order_relaxed); ++i)
            {
                torva::test::chooseByUser (processor,
                                           sequence[static_cast<size_t> (i) % std::size (sequence)]);
                hostChanges.fetch_add (1, std::memory_order_relaxed);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    std::set<std::pair<int, torva::OversamplingFilters>> settingsSeen;
    int block = 0;

    // A pass over the block sizes can finish before the host thread is scheduled at all,
    // so the audio thread goes round again until the host's changes overlap its blocks.
    const int hostChangesBefore = hostChanges.load();

    do
    {
        for (const int size : blockSizes())
        {
            buffer.setSize (channels, size, false, false, true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, std::sin (0.01f * static_cast<float> (i + c)));

            torva::test::RealtimeViolations seen;
            std::pair<int, torva::OversamplingFilters> wanted;
            {
                torva::test::ScopedRealtimeSection section;

                if (block % 3 == 0)
                    processor.setChoices (sequence[static_cast<size_t> (block / 3) % std::size (sequence)]);

                processor.setNonRealtime (block % 7 < 3);
                wanted = { processor.getWantedOversamplingFactor(),
                           torva::test::filtersOf (processor.getSettings()) };
                processor.processBlock (buffer, midi);
                seen = section.violations();
            }
            ++block;
            settingsSeen.insert (wanted);

            ASSERT_EQ (seen.total(), 0) << "block of " << size << ": first forbidden call " << seen.first
                                        << " (" << seen.allocations << " allocations, " << seen.deallocations
                                        << " frees, " << seen.locks << " locks, " << seen.waits << " waits)";
        }
    } while (hostChanges.load() - hostChangesBefore < 2);

    running.store (false);
    host.join();
    std::set<int> factorsSeen;

    for (const auto& setting : settingsSeen)
        factorsSeen.insert (setting.first);

    EXPECT_EQ (factorsSeen.size(), 1 + std::size (torva::oversamplingFactors)) << "every factor ran";
    EXPECT_GT (settingsSeen.size(), factorsSeen.size()) << "both families ran";
}

TEST_P (RealtimeProcessing, NeverAllocatesLocksOrWaitsWhileTheHostBypasses)
{
    // The host's bypass on and off in every block size, for one block or for several, so
    // that fades finish, turn round halfway and start the filters again; the factor
    // changes on the audio thread as well, which moves the bypass's delay, and on a host
    // thread through the editor's path.
    const int channels = GetParam();
    using torva::test::playbackAt;
    const torva::SettingsValues sequence[] = { playbackAt (8, 0),
                                               playbackAt (1, 0).with (torva::settings::dcFilter, 1),
                                               playbackAt (16, 2, torva::OversamplingFilters::lowLatency),
                                               playbackAt (2, 0).with (torva::settings::dcFilter, 1) };

    std::atomic<bool> running{ true };
    std::thread host (
        [&]
        {
            for (int i = 0; running.load (std::memory_order_relaxed); ++i)
            {
                torva::test::chooseByUser (processor,
                                           sequence[static_cast<size_t> (i) % std::size (sequence)]);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    int block = 0, bypassedBlocks = 0;

    for (const int size : blockSizes())
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            buffer.setSize (channels, size, false, false, true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, std::sin (0.01f * static_cast<float> (i + c)));

            const bool bypassed = block % 5 < 2;
            torva::test::RealtimeViolations seen;
            {
                torva::test::ScopedRealtimeSection section;

                if (block % 7 == 0)
                    processor.setChoices (sequence[static_cast<size_t> (block / 7) % std::size (sequence)]);

                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                seen = section.violations();
            }
            ++block;
            bypassedBlocks += bypassed ? 1 : 0;

            ASSERT_EQ (seen.total(), 0)
                << "block of " << size << (bypassed ? ", bypassed" : "") << ": first forbidden call "
                << seen.first << " (" << seen.allocations << " allocations, " << seen.deallocations
                << " frees, " << seen.locks << " locks, " << seen.waits << " waits)";
        }

    running.store (false);
    host.join();
    EXPECT_GT (bypassedBlocks, 0);
}

TEST (RealtimeOversampledShaper, NeverAllocatesLocksOrWaitsWhileItsSettingsChange)
{
    // Every block size up to 8192, a new factor or family of filters every third block, so
    // that two settings run side by side in many blocks, and now and then a NaN for the
    // low-latency filters to recover from. Off is shaped by the caller, as the processor does.
    using torva::OversamplingFilters;
    const std::pair<int, OversamplingFilters> sequence[] = {
        { 2, OversamplingFilters::linearPhase },  { 32, OversamplingFilters::lowLatency },
        { 1, OversamplingFilters::linearPhase },  { 8, OversamplingFilters::lowLatency },
        { 16, OversamplingFilters::linearPhase }, { 4, OversamplingFilters::lowLatency },
        { 1, OversamplingFilters::lowLatency },   { 32, OversamplingFilters::linearPhase },
        { 2, OversamplingFilters::lowLatency },
    };

    torva::OversampledShaper engine;
    engine.setFadeSamples (220);
    const std::atomic<float> drive{ 0.2f };
    const float gain = torva::levelCompensation (0.2f);
    std::vector<float> left (8192), right (8192);
    int block = 0;

    for (const int size : blockSizes())
    {
        for (int i = 0; i < size; ++i)
        {
            left[static_cast<size_t> (i)] = std::sin (0.01f * static_cast<float> (i));
            right[static_cast<size_t> (i)] = block % 5 == 0 && i == 0
                                                 ? std::numeric_limits<float>::quiet_NaN()
                                                 : std::sin (0.013f * static_cast<float> (i));
        }

        const auto [factor, filters] = sequence[static_cast<size_t> (block / 3) % std::size (sequence)];
        float* channels[] = { left.data(), right.data() };
        torva::test::RealtimeViolations seen;
        {
            torva::test::ScopedRealtimeSection section;

            if (engine.isIdleAt (factor))
                for (float* channel : channels)
                    torva::shape (channel, size, drive, gain);
            else
                engine.process (channels, 2, size, factor, filters, drive, gain);

            seen = section.violations();
        }
        ++block;

        ASSERT_EQ (seen.total(), 0) << "block of " << size << ": first forbidden call " << seen.first;
    }
}
