// The loaded VST 3 binary's own process call on the audio thread, under the real-time
// guard: no allocation and no wait.

#include "JuceHost.h"
#include "RealtimeGuard.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace
{
/** One automation point for one parameter: what a VST 3 host hands the plug-in's process
    call when the user moves a control or a lane plays back. Lives on the host's stack.
*/
class OnePointChange final : public Steinberg::Vst::IParameterChanges, public Steinberg::Vst::IParamValueQueue
{
public:
    OnePointChange (Steinberg::Vst::ParamID idToChange, double normalisedValue)
        : id (idToChange)
        , value (normalisedValue)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index == 0 ? this : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return Steinberg::kInvalidArgument;

        sampleOffset = 0;
        pointValue = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32,
                                            Steinberg::Vst::ParamValue,
                                            Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    Steinberg::Vst::ParamID id;
    double value;
};
} // namespace

TEST (HostedVst3, ProcessNeverAllocatesOrWaits)
{
    if (!torva::test::realtimeGuardWatches())
        GTEST_SKIP() << "no real-time guard on this system";

    // The loaded binary's own IAudioProcessor::process, called directly on the audio thread
    // (JUCE's hosting side allocates as it maps buffers, so it stays outside the check),
    // with Drive automated through the block's parameter changes and blocks of changing
    // length: no allocation and no wait. The only locks are JUCE's own, uncontended: the
    // wrapper's callback lock once per block and the parameter's listener lock once per change.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, environment ("TORVA_VST3_BUNDLE"));
    ASSERT_EQ (found.size(), 1);

    juce::String error;
    auto plugin = formats.createPluginInstance (*found.getFirst(), torva::test::sampleRate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (torva::test::sampleRate, 512); // setupProcessing, setActive, setProcessing

    struct ComponentOfVst3 final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    } vst3;
    plugin->getExtensions (vst3);
    auto* component = vst3.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid,
                                          reinterpret_cast<void**> (&processor)),
               Steinberg::kResultOk);

    auto input = stereoNoise (512);
    std::vector<std::vector<float>> output (2, std::vector<float> (512));
    float* inputChannels[] = { input[0].data(), input[1].data() };
    float* outputChannels[] = { output[0].data(), output[1].data() };

    Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = outputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputChannels;
    outputBus.channelBuffers32 = outputChannels;

    const auto runBlock = [&] (int numSamples, Steinberg::Vst::IParameterChanges* changes)
    {
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = changes;

        const torva::test::ScopedRealtimeSection section;
        EXPECT_EQ (processor->process (data), Steinberg::kResultOk);
        return section.violations();
    };

    (void) runBlock (512, nullptr); // the first block may set things up

    const struct
    {
        double drive;
        int blockSize;
    } steps[] = { { 0.05, 512 }, { 0.35, 1 }, { 1.0, 333 }, { 0.5, 512 } };

    for (const auto& step : steps)
    {
        const auto context =
            "Drive " + std::to_string (step.drive) + ", blocks of " + std::to_string (step.blockSize);
        OnePointChange change (0, step.drive);
        auto seen = runBlock (step.blockSize, &change);

        for (int block = 0; block < 3; ++block)
            seen += runBlock (step.blockSize, nullptr);

        EXPECT_EQ (seen.allocations, 0) << seen.first << ", " << context;
        EXPECT_EQ (seen.deallocations, 0) << seen.first << ", " << context;
        EXPECT_EQ (seen.waits, 0) << seen.first << ", " << context;
        EXPECT_LE (seen.locks, 4 + 1) << seen.first << ", " << context;

        // The change reached the shaper.
        EXPECT_EQ (torva::test::processedDifference (output,
                                                     input,
                                                     static_cast<float> (step.drive),
                                                     static_cast<size_t> (step.blockSize)),
                   "")
            << context;
    }

    processor->release();
    plugin->releaseResources();
}
