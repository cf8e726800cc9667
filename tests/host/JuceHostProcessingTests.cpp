// The loaded plug-ins process as the plug-in's own processor does, bit for bit, in blocks of
// any length and with Drive automated between blocks.

#include "FixedSignal.h"
#include "JuceHost.h"

TEST_P (HostedTorva, ProcessesLikeTheProcessor)
{
    const auto input = stereoNoise (4096);

    for (const int blockSize : torva::test::blockSizes)
        expectProcessedByTorva (process (*plugin, input, blockSize),
                                input,
                                torva::defaultDrive,
                                "blocks of " + std::to_string (blockSize));
}

TEST_P (HostedTorva, FixedSignalGivesTheCommittedBits)
{
    // The same bits as the Linux x86-64 build's shaper, with Drive automated between
    // blocks as a host plays back a lane. Both channels carry the signal.
    const auto [hash, channelsDiffering] = torva::test::fixedSignalHashInStereo (
        [&] (const Channels& block, float value)
        {
            drive().setValue (value);
            return process (*plugin, block, static_cast<int> (block.front().size()));
        });

    EXPECT_EQ (hash, torva::test::expectedFixedSignalHash)
        << "the plug-in gives " << torva::test::hexText (hash) << ", the Linux x86-64 build "
        << torva::test::hexText (torva::test::expectedFixedSignalHash);
    EXPECT_EQ (channelsDiffering, 0);
}

TEST_P (HostedTorva, AutomatedDriveShapesTheNextBlock)
{
    const auto input = stereoNoise (1024);

    for (const float value : { 0.0f, 0.75f, 1.0f, torva::defaultDrive })
    {
        drive().setValue (value);
        expectProcessedByTorva (process (*plugin, input, 256),
                                input,
                                value,
                                "Drive " + std::to_string (value));
    }
}
