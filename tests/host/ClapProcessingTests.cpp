// Torva.clap processes as the plug-in's own processor does, bit for bit, at every rate, block
// size and buffer layout, with Drive events at their sample, parameters flushed without audio
// and the input played through while bypassed.

#include "ClapPlugin.h"

TEST_P (ClapPlugin, ProcessesLikeTheProcessorAtEveryRateBlockSizeAndBufferLayout)
{
    const auto input = noise (4096);

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const std::uint32_t blockSize : { 1u, 7u, 64u, 333u, 512u })
        {
            ASSERT_TRUE (host->activate (rate, blockSize));

            for (const bool inPlace : { true, false })
                EXPECT_EQ (torva::test::processedDifference (host->run (input, blockSize, inPlace),
                                                             input,
                                                             torva::defaultDrive),
                           "")
                    << rate << " Hz, blocks of " << blockSize
                    << (inPlace ? ", in place" : ", separate buffers");

            host->deactivate();
        }
}

TEST_P (ClapPlugin, DriveEventTakesEffectAtItsSample)
{
    // Drive 0.8 from sample k of a 512-sample block: the frames before k are shaped at 0.2,
    // the rest at 0.8, each part with its own level compensation, as two blocks split at k are.
    const auto input = noise (512);
    ASSERT_TRUE (host->activate (48000.0, 512));

    for (const std::uint32_t k : { 0u, 1u, 100u, 256u, 511u })
    {
        host->flush ({ { 0, clapid::drive, torva::defaultDrive } });
        const auto output = host->run (input, 512, true, { { k, clapid::drive, 0.8 } });

        Channels before, after, outputAfter;

        for (size_t c = 0; c < input.size(); ++c)
        {
            before.emplace_back (input[c].begin(), input[c].begin() + k);
            after.emplace_back (input[c].begin() + k, input[c].end());
            outputAfter.emplace_back (output[c].begin() + k, output[c].end());
        }

        EXPECT_EQ (torva::test::processedDifference (output, before, torva::defaultDrive), "")
            << "before " << k;
        EXPECT_EQ (torva::test::processedDifference (outputAfter, after, 0.8f), "") << "from " << k;
        EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.8f));
    }
}

TEST_P (ClapPlugin, EventsInsideABlockEqualBlocksSplitAtThem)
{
    // With oversampling too, whose filters carry state from piece to piece: a block with
    // events gives the bits of the same frames sent as blocks that end where the events are.
    const auto input = noise (512);
    const std::vector<ClapHost::ParamChange> changes{ { 3, clapid::drive, 0.05 },
                                                      { 200, clapid::drive, 1.0 },
                                                      { 200, clapid::drive, 0.6 }, // the later one wins
                                                      { 350, clapid::drive, 0.35 } };

    for (const char* settings :
         { "<VESKTORVASETTINGS Drive=\"0.2\"/>", "<VESKTORVASETTINGS Drive=\"0.2\" Oversampling=\"4\"/>" })
    {
        ClapHost oneBlock (GetParam().id), splitBlocks (GetParam().id);

        for (auto* instance : { &oneBlock, &splitBlocks })
        {
            ASSERT_TRUE (instance->loadState (torva::test::stateEnvelope (settings)));
            ASSERT_TRUE (instance->activate (48000.0, 512));
        }

        const auto whole = oneBlock.run (input, 512, false, changes);

        Channels pieces (input.size());
        std::uint32_t start = 0;

        for (const std::uint32_t end : { 3u, 200u, 350u, 512u })
        {
            Channels piece;

            for (const auto& channel : input)
                piece.emplace_back (channel.begin() + start, channel.begin() + end);

            const auto output = splitBlocks.run (piece, end - start, true);

            for (size_t c = 0; c < input.size(); ++c)
                pieces[c].insert (pieces[c].end(), output[c].begin(), output[c].end());

            for (const auto& change : changes)
                if (change.time == end)
                    splitBlocks.flush ({ { 0, change.id, change.value } });

            start = end;
        }

        for (size_t c = 0; c < input.size(); ++c)
            EXPECT_EQ (torva::test::bitDifference (whole[c].data(), pieces[c]), "")
                << settings << ", channel " << c;
    }
}

TEST_P (ClapPlugin, ModulationPlaysOnTopOfDriveFromItsSampleAndLeavesDriveAsItIs)
{
    // Drive 0.3, modulated by 0.4 from sample k: the frames before k play Drive 0.3, the rest
    // 0.3 + 0.4 (the sum in float, as the processor adds them), as two blocks split at k; the
    // parameter's value and the saved state stay those of Drive 0.3. A modulation that would
    // leave Drive's range plays its end; 0 plays Drive as it is.
    const auto input = noise (512);
    ASSERT_TRUE (host->activate (48000.0, 512));
    host->flush ({ { 0, clapid::drive, 0.3 } });
    const auto state = host->saveState();
    const auto modulation = [] (std::uint32_t time, double amount) {
        return ClapHost::ParamChange{ time, clapid::drive, amount, clap::eventType::paramMod };
    };

    for (const std::uint32_t k : { 0u, 100u, 511u })
    {
        host->flush ({ modulation (0, 0.0) });
        const auto output = host->run (input, 512, true, { modulation (k, 0.4) });

        Channels before, after, outputAfter;

        for (size_t c = 0; c < input.size(); ++c)
        {
            before.emplace_back (input[c].begin(), input[c].begin() + k);
            after.emplace_back (input[c].begin() + k, input[c].end());
            outputAfter.emplace_back (output[c].begin() + k, output[c].end());
        }

        EXPECT_EQ (torva::test::processedDifference (output, before, 0.3f), "") << "before " << k;
        EXPECT_EQ (torva::test::processedDifference (outputAfter, after, 0.3f + 0.4f), "") << "from " << k;
        EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.3f));
        EXPECT_EQ (host->saveState(), state);
    }

    host->flush ({ modulation (0, 5.0) });
    EXPECT_EQ (torva::test::processedDifference (host->run (input, 512, true), input, 1.0f), "")
        << "beyond the range";

    host->flush ({ modulation (0, 0.0) });
    EXPECT_EQ (torva::test::processedDifference (host->run (input, 512, true), input, 0.3f), "")
        << "unmodulated";
    EXPECT_EQ (host->saveState(), state);
}

TEST_P (ClapPlugin, FlushSetsParametersWithoutAudio)
{
    // Inactive, on the main thread, and active, between blocks.
    host->flush ({ { 0, clapid::drive, 0.65 } });
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.65f));

    ASSERT_TRUE (host->activate (48000.0, 512));
    const auto input = noise (512);
    EXPECT_EQ (torva::test::processedDifference (host->run (input, 512, true), input, 0.65f), "");

    host->flush ({ { 0, clapid::drive, 0.1 }, { 0, clapid::bypass, 1.0 } });
    EXPECT_EQ (host->value (clapid::drive), static_cast<double> (0.1f));
    EXPECT_EQ (host->value (clapid::bypass), 1.0);

    host->flush ({ { 0, clapid::bypass, 0.0 } });
    EXPECT_EQ (torva::test::processedDifference (host->run (input, 512, true), input, 0.1f), "");

    // Host automation goes one way: nothing comes back.
    EXPECT_TRUE (host->outputEvents.empty());
}

TEST_P (ClapPlugin, BypassPlaysTheInput)
{
    ASSERT_TRUE (host->activate (48000.0, 512));
    const auto input = noise (8192);

    // Switched on at a sample of the first block; long after, the output is the input
    // (oversampling is off: no latency to keep).
    const auto output = host->run (input, 512, false, { { 300, clapid::bypass, 1.0 } });
    EXPECT_EQ (host->value (clapid::bypass), 1.0);

    for (size_t c = 0; c < input.size(); ++c)
    {
        const std::vector<float> lastBlock (input[c].end() - 512, input[c].end());
        EXPECT_EQ (torva::test::bitDifference (output[c].data() + 8192 - 512, lastBlock), "")
            << "channel " << c;
    }

    // And off again: shaped as before.
    host->flush ({ { 0, clapid::bypass, 0.0 } });
    const auto afterwards = noise (8192);
    const auto shaped = host->run (afterwards, 512, true);

    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ (torva::test::bitDifference (
                       shaped[c].data() + 8192 - 512,
                       torva::test::processedByTorva ({ afterwards[c].end() - 512, afterwards[c].end() },
                                                      torva::defaultDrive)),
                   "")
            << "channel " << c;
}
