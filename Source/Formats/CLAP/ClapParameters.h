#pragma once

#include "Formats/CLAP/ClapAbi.h"
#include "Settings/Setting.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

class TorvaAudioProcessor;

namespace torva::clap
{
/** Copies text into a fixed buffer of the host's, cut short if need be, always terminated;
    false for no buffer.
*/
bool copyText (const char* text, char* destination, std::size_t capacity) noexcept;
} // namespace torva::clap

/** Torva's CLAP parameters, one plug-in's: the settings of the table that have one
    (Setting::clap), with the IDs, names, ranges and defaults of their rows, in the table's
    order. A continuous one is in its row's unit, with its row's texts (Drive: 0 to 1, "52 %"
    for 0.53, as every format shows it); one with choices is stepped over its choices'
    values, with their labels as texts.

    Values and modulations reach the processor as the host sends them (never clamped: only a
    restored state is); what the editor changes reaches the host as output events of the
    next process() or flush(), through a lock-free queue. Nothing here allocates, locks or
    waits on the audio thread.
*/
class ClapParameters final
{
public:
    explicit ClapParameters (TorvaAudioProcessor& processorToSet) noexcept;

    using Id = torva::clap::Id;

    static std::uint32_t count() noexcept;
    static bool describe (std::uint32_t index, torva::clap::ParamInfo& info) noexcept;

    /** The parameter's value as it stands, in its row's unit or as its choice's value. */
    bool value (Id id, double& value) const noexcept;

    static bool valueToText (Id id, double value, char* text, std::uint32_t capacity);
    static bool textToValue (Id id, const char* text, double& value);

    /** Applies one input event: a value for one of the parameters, or a modulation of the
        whole plug-in; anything else is ignored.
    */
    void apply (const torva::clap::EventHeader& event) noexcept;

    /** The host's input events as the block runner takes them. */
    struct HostEvents
    {
        ClapParameters& parameters;
        const torva::clap::InputEvents* events;

        std::uint32_t size() const noexcept;
        std::uint32_t timeOf (std::uint32_t index) const noexcept;
        void apply (std::uint32_t index) const noexcept;
    };

    /** Queues a change the editor made to the processor's parameter at this index (its host
        value, 0 to 1, or a gesture), if that parameter is a CLAP parameter; true when it
        waits for the host. Main thread.
    */
    bool queueEditorChange (std::uint16_t eventType, int parameterIndex, float hostValue);

    /** Hands the editor's changes to the host, oldest first, as far as the host takes them. */
    void sendEditorChanges (const torva::clap::OutputEvents* out) noexcept;

private:
    TorvaAudioProcessor& processor;

    /** A change made in the editor, on its way to the host. */
    struct EditorChange
    {
        std::uint16_t eventType;
        Id paramId;
        double value;
    };

    /** Written by the main thread (the editor), read by process() or flush(). */
    static constexpr int editorQueueSize = 256;
    juce::AbstractFifo editorChanges{ editorQueueSize };
    std::array<EditorChange, editorQueueSize> editorChangeSlots{};

    JUCE_DECLARE_NON_COPYABLE (ClapParameters)
};
