// Both plug-ins process as the plug-in's own processor does, bit for bit: in the offline
// host with Drive written to its port block by block, with the DC filter's port at 1 as the
// signal chain does, in lilv-utils' and lv2file's tools from file to file, and in GStreamer's
// and ffmpeg's LV2 elements as torva-render does.

#include "Lv2Bundle.h"

#include "Chain/SignalChain.h"
#include "WavFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

TEST_F (Lv2Bundle, PluginsProcessLikeTheProcessorWithDriveFromThePort)
{
    // Drive changes from block to block through the port, as a host's automation writes
    // it; buffers separate or shared between input and output.
    const std::vector<float> drives{ 0.2f, 0.75f, 0.0f, 1.0f, 0.53f };

    for (const auto& described : plugins)
    {
        for (const bool inPlace : { false, true })
        {
            OfflineLv2Host host (described.uri);
            ASSERT_TRUE (host.instantiate (true, inPlace)) << described.uri;
            ASSERT_EQ (host.numChannels(), static_cast<size_t> (described.channels));

            const auto input = torva::test::noiseChannels (described.channels, 4096, 21);

            for (const int blockSize : torva::test::blockSizes)
            {
                EXPECT_EQ (torva::test::bitDifference (host.process (input, blockSize, drives),
                                                       expectedOutput (input, blockSize, drives)),
                           "")
                    << described.uri << (inPlace ? ", in place" : "") << ", blocks of " << blockSize;
            }

            EXPECT_TRUE (host.inputsIntact) << described.uri;
        }
    }
}

TEST_F (Lv2Bundle, TheDcFilterPortAtOneTakesOutTheOffsetAsTheSignalChainDoes)
{
    // A full-scale 100 Hz sine at Drive 1, in blocks of 512: the DC filter's port, the last,
    // at 1 gives the bits of the signal chain with the DC filter on, whose offset over the
    // last second is gone; at its default, the curve's offset (-24.9 dBFS) stays.
    const int second = static_cast<int> (torva::test::sampleRate);
    const auto tone = torva::test::sine (3 * second, torva::test::sampleRate, 100.0, 1.0f);
    const auto offsetOf = [&] (const std::vector<float>& channel)
    {
        double sum = 0.0;

        for (auto i = channel.size() - static_cast<size_t> (second); i < channel.size(); ++i)
            sum += channel[i];

        return 20.0 * std::log10 (std::abs (sum / second));
    };

    for (const auto& described : plugins)
    {
        const Channels input (static_cast<size_t> (described.channels), tone);
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate());
        ASSERT_EQ (host.controls.count ("dc_filter"), 1u) << described.uri;
        EXPECT_EQ (host.controls["dc_filter"], 0.0f) << "off by default";
        host.drive = 1.0f;
        EXPECT_NEAR (offsetOf (host.process (input, 512)[0]), -24.9, 0.05) << described.uri;

        OfflineLv2Host filtering (described.uri);
        ASSERT_TRUE (filtering.instantiate());
        filtering.controls["dc_filter"] = 1.0f;
        filtering.drive = 1.0f;
        const auto output = filtering.process (input, 512);

        auto expected = input;
        torva::SignalChain chain;
        chain.prepare (torva::test::sampleRate);
        const std::atomic<float> drive{ 1.0f };

        for (int start = 0; start < 3 * second; start += 512)
        {
            std::vector<float*> channels;

            for (auto& channel : expected)
                channels.push_back (channel.data() + start);

            chain.process (channels.data(),
                           described.channels,
                           std::min (512, 3 * second - start),
                           drive,
                           torva::SettingsValues{}.with (torva::settings::dcFilter, 1),
                           {});
        }

        EXPECT_EQ (torva::test::bitDifference (output, expected), "") << described.uri;
        EXPECT_LT (offsetOf (output[0]), -80.0) << described.uri;
    }
}

TEST_F (Lv2Bundle, RunsWithoutHostFeaturesAndInRunsOfAnyLength)
{
    // lv2apply instantiates with no features at all; hosts that promise no block length
    // may run far longer blocks than any other.
    for (const auto& described : plugins)
    {
        OfflineLv2Host host (described.uri);
        ASSERT_TRUE (host.instantiate (false)) << described.uri;

        const auto input = torva::test::noiseChannels (described.channels, 10007, 21);
        host.drive = 0.35f;

        for (const int blockSize : { 10007, 4097, 1 })
            EXPECT_EQ (torva::test::bitDifference (host.process (input, blockSize),
                                                   expectedOutput (input, blockSize, { 0.35f })),
                       "")
                << described.uri << ", blocks of " << blockSize;
    }
}

TEST_F (Lv2Bundle, Lv2applyAndLv2fileProcessFilesLikeTheProcessor)
{
    // Both read the file, set Drive through the port by its symbol and write the result:
    // lv2apply one frame a run, lv2file in blocks.
    const auto folder = scratch();

    for (const auto& described : plugins)
    {
        const auto input = torva::test::noiseChannels (described.channels, 9000, 21);
        const auto in = folder / "in.wav";
        torva::test::writeFloatWav (in, input, torva::test::sampleRate);

        const std::string commands[] = {
            loadingTool ("lv2apply -i " + quoted (in) + " -o " + quoted (folder / "out.wav")
                         + " -c drive 0.5 " + quoted (described.uri)),
            loadingTool ("lv2file -i " + quoted (in) + " -o " + quoted (folder / "out.wav") + " -p drive:0.5 "
                         + quoted (described.uri)),
        };

        for (const auto& command : commands)
        {
            std::filesystem::remove (folder / "out.wav");
            const auto result = run (command);
            ASSERT_EQ (result.exitStatus, 0) << command << "\n" << result.output;

            const auto output = torva::test::readFloatWav (folder / "out.wav");
            ASSERT_EQ (output.size(), input.size()) << command;
            ASSERT_EQ (output.front().size(), input.front().size()) << command;
            EXPECT_EQ (torva::test::processedDifference (output, input, 0.5f), "") << command;
        }
    }

    std::filesystem::remove_all (folder);
}

TEST_F (Lv2Bundle, GStreamerAndFfmpegPlayItAsTorvaRenderDoes)
{
    // Drive set and nothing else: GStreamer gives every port its own default (a toggled one,
    // false whatever the plug-in's), ffmpeg the plug-in's.
    const auto folder = scratch();

    for (const auto& described : plugins)
    {
        const auto in = folder / "in.wav", rendered = folder / "rendered.wav", out = folder / "out.wav";
        ASSERT_TRUE (torva::test::writeFloatWav (in,
                                                 torva::test::noiseChannels (described.channels, 9000, 21),
                                                 torva::test::sampleRate));

        const auto render = run (quoted (TORVA_RENDER) + " " + quoted (in) + " " + quoted (rendered)
                                 + " --drive 0.5 --bits 32f");
        ASSERT_EQ (render.exitStatus, 0) << render.output;
        const auto expected = torva::test::readFloatWav (rendered);
        ASSERT_EQ (expected.size(), static_cast<size_t> (described.channels));

        // GStreamer names the element after the URI; ffmpeg takes it with its colon escaped.
        std::string element = std::string (described.uri).substr (std::string ("https://").size());
        std::replace_if (
            element.begin(),
            element.end(),
            [] (char c) { return c == '.' || c == '/' || c == '#'; },
            '-');
        std::string escapedUri = described.uri;
        escapedUri.insert (escapedUri.find (':'), "\\\\");

        const std::string commands[] = {
            loadingTool ("gst-launch-1.0 -q filesrc location=" + quoted (in) + " ! wavparse ! audioconvert ! "
                         + element + " drive=0.5 ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! "
                         + "filesink location=" + quoted (out)),
            loadingTool ("ffmpeg -v error -y -i " + quoted (in) + " -af "
                         + quoted ("lv2=p=" + escapedUri + ":c=drive=0.5") + " -c:a pcm_f32le "
                         + quoted (out)),
        };

        for (const auto& command : commands)
        {
            std::filesystem::remove (out);
            const auto result = run (command);
            ASSERT_EQ (result.exitStatus, 0) << command << "\n" << result.output;
            EXPECT_EQ (torva::test::bitDifference (torva::test::readFloatWav (out), expected), "") << command;
        }
    }

    std::filesystem::remove_all (folder);
}

TEST_F (Lv2Bundle, Lv2benchRunsBothPlugins)
{
    for (const auto& described : plugins)
    {
        const auto result = run (loadingTool ("lv2bench -n 65536 -b 512 " + quoted (described.uri)));
        EXPECT_EQ (result.exitStatus, 0) << result.output;
        EXPECT_NE (result.output.find (" " + std::string (described.uri) + "\n"), std::string::npos)
            << result.output;
        EXPECT_EQ (result.output.find ("skipping"), std::string::npos) << result.output;
        EXPECT_EQ (result.output.find ("Failed"), std::string::npos) << result.output;
    }
}
