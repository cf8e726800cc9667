#pragma once

#include "Formats/HostBlockRunner.h"
#include "Formats/LV2/Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>

class TorvaAudioProcessor;

/** One instance of Torva's LV2 plug-in: the host's port buffers go straight into the
    TorvaAudioProcessor that every format shares, so state, Drive and processing follow
    one code path everywhere.

    Each setting of the table that has a port (torva::settings) is a control port. At the
    start of each run() each goes to the processor when it differs from the value the port
    had before; a restored state sets them too. So each is whichever of the two the host
    changed last: a session saved by this plug-in holds the same values in both, and a
    session saved by the plug-in's first LV2 version, which had none of these ports,
    restores its Drive from the state while the ports stay at their defaults. The host's
    free-wheeling flag is the processor's offline flag, and every run() reports the
    processor's latency on the latency port. The enabled port is the host's bypass switch
    (the Bypass setting): at 0 the processor plays bypassed, as VST 3 and VST 2 hosts'
    bypass has it.

    run() allocates nothing, takes no lock and copies only when the host hands separate
    input and output buffers (in-place processing is allowed).
*/
class TorvaLv2Plugin final
{
public:
    /** Without urid:map (hosts such as lv2apply offer no features) it processes as
        usual but can neither save nor restore a state.
    */
    TorvaLv2Plugin (const torva::lv2::PortLayout& portLayout,
                    double hostSampleRate,
                    const LV2_URID_Map* uridMap);
    ~TorvaLv2Plugin();

    void connectPort (std::uint32_t index, void* data) noexcept;
    void activate();
    void run (std::uint32_t numSamples) noexcept;
    void deactivate();

    /** Stores the settings envelope under torva::lv2::stateKey. */
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);

    /** Restores Drive from a stored envelope; a state without one (port values only)
        changes nothing, and text that is not an envelope leaves Drive as it is.
    */
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    const torva::lv2::PortLayout& layout;
    const double sampleRate;
    std::unique_ptr<TorvaAudioProcessor> processor;

    HostBlockRunner runner;

    std::array<const float*, 2> inputs{};
    std::array<float*, 2> outputs{};
    float* latencyPort = nullptr;

    /** An input control port and its value when run() last looked, as bits, so that NaN
        compares too.
    */
    struct ControlInput
    {
        const float* port = nullptr;
        std::uint32_t lastBits;

        /** True, with the value, when the host has written something new. */
        bool changed (float& value) noexcept;
    };

    /** Each setting's port, in the order of torva::settings::all. */
    std::array<ControlInput, std::size (torva::settings::all)> settingPorts;

    ControlInput freeWheeling;

    /** Zero without urid:map. */
    const LV2_URID stateKey, stringType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaLv2Plugin)
};
