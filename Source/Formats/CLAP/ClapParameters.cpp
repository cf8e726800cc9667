/*
 * Answers a CLAP host's questions about Torva's parameters and moves values both ways. A table
 * built at compile time from settings::all lists the settings that are CLAP parameters; calls by
 * index use its positions, and calls by ID search it. Values and modulations arriving as host
 * events go through apply to the processor, and stepped parameters are snapped to one of their
 * choices first. Changes made in the editor travel the other way: queueEditorChange writes them
 * into fixed slots through a single-writer, single-reader AbstractFifo, and sendEditorChanges
 * drains those slots into the host's output list.
 */
#include "Formats/CLAP/ClapParameters.h"

#include "PluginProcessor.h"
#include "Settings/SettingScale.h"
#include "Settings/SettingText.h"
#include "Settings/SettingsTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace clap = torva::clap;
namespace settings = torva::settings;

namespace
{
/** The settings that are CLAP parameters, in the order hosts list them. */
constexpr auto parameters = []
{
    // Sized for every setting so the filtered list always fits; entries past count stay null.
    std::array<const settings::Setting*, std::size (settings::all)> list{};
    std::size_t count = 0;

    // Kept in table order, so a parameter's index is its rank among the settings that exist in
    // CLAP.
    for (const auto* setting : settings::all)
        if (setting->clap.exists)
            list[count++] = setting;

    // first is the list and second the number of entries used.
    return std::pair (list, count);
}();

// A linear search over a few entries; nullptr for an unknown ID, which makes every caller return
// false or ignore the event.
const settings::Setting* parameterWithId (clap::Id id) noexcept
{
    for (std::size_t i = 0; i < parameters.second; ++i)
        if (parameters.first[i]->clap.id == id)
            return parameters.first[i];

    return nullptr;
}

/** A stepped parameter's choice for a value: the last one at or below it, as a host's value
    between steps is truncated; the default for anything below the first or not a number.
*/
const settings::Choice& choiceForValue (const settings::Setting& setting, double value) noexcept
{
    // Starting from the default covers a value below every choice, and NaN, for which every
    // comparison is false. With choices 0, 1, 2 in that order, 1.7 ends on 1 and -0.5 stays on the
    // default.
    const auto* result = &setting.choices.byDefault();

    for (const auto& choice : setting.choices)
        if (value >= choice.value)
            result = &choice;

    return *result;
}
} // namespace

bool torva::clap::copyText (const char* text, char* destination, std::size_t capacity) noexcept
{
    if (destination == nullptr || capacity == 0)
        return false;

    // One byte is kept for the terminator: with capacity 8, a 12-character text copies 7
    // characters. text must not be null, since strlen reads it.
    const auto length = std::min (std::strlen (text), capacity - 1);
    std::memcpy (destination, text, length);
    destination[length] = '\0';
    return true;
}

ClapParameters::ClapParameters (TorvaAudioProcessor& processorToSet) noexcept
    : processor (processorToSet)
{
}

std::uint32_t ClapParameters::count() noexcept
{
    return static_cast<std::uint32_t> (parameters.second);
}

bool ClapParameters::describe (std::uint32_t index, clap::ParamInfo& info) noexcept
{
    // An index at or past count is refused without touching info.
    if (index >= parameters.second)
        return false;

    const auto& setting = *parameters.first[index];
    // Zeroing first leaves module an empty string and every unset byte zero.
    info = {};
    info.cookie = nullptr;
    info.id = setting.clap.id;
    clap::copyText (setting.name, info.name, sizeof (info.name));

    if (setting.hasChoices())
    {
        const auto& choices = setting.choices;
        info.flags = clap::paramFlag::isStepped | clap::paramFlag::isAutomatable;
        info.minValue = choices.byDefault().value;
        info.maxValue = choices[choices.count - 1].value;
        info.defaultValue = choices.byDefault().value;
    }
    else
    {
        // Continuous parameters are always automatable, and modulatable only where their row
        // allows it.
        info.flags = clap::paramFlag::isAutomatable;

        if (setting.clap.isModulatable)
            info.flags |= clap::paramFlag::isModulatable;

        info.minValue = static_cast<double> (setting.range.minimum);
        info.maxValue = static_cast<double> (setting.range.maximum);
        info.defaultValue = static_cast<double> (setting.range.defaultValue);
    }

    // Added after either branch, so a bypass with choices is both stepped and bypass.
    if (setting.clap.isBypass)
        info.flags |= clap::paramFlag::isBypass;

    return true;
}

bool ClapParameters::value (Id id, double& value) const noexcept
{
    const auto* setting = parameterWithId (id);

    if (setting == nullptr)
        return false;

    const auto values = processor.getSettings();
    // A stepped parameter reports its current choice's value; a continuous one reports its number
    // in the row's unit.
    value = setting->hasChoices() ? static_cast<double> (values.valueOf (*setting))
                                  : static_cast<double> (values.number (*setting));
    return true;
}

bool ClapParameters::valueToText (Id id, double value, char* text, std::uint32_t capacity)
{
    const auto* setting = parameterWithId (id);

    if (setting == nullptr)
        return false;

    // The value is narrowed to float before formatting, matching what the processor stores.
    if (!setting->hasChoices())
        return clap::copyText (settings::textOf (*setting, static_cast<float> (value)).c_str(),
                               text,
                               capacity);

    // A value between steps shows the label of the choice at or below it, as choiceForValue picks.
    return clap::copyText (choiceForValue (*setting, value).label.c_str(), text, capacity);
}

bool ClapParameters::textToValue (Id id, const char* text, double& value)
{
    const auto* setting = parameterWithId (id);

    if (setting == nullptr)
        return false;

    if (!setting->hasChoices())
    {
        // On failure value is left untouched and false is returned.
        const auto typedValue = settings::valueOfText (*setting, text);

        if (typedValue.has_value())
            value = static_cast<double> (*typedValue);

        return typedValue.has_value();
    }

    // A choice's label, in any case, or its value as a whole number.
    const auto typed = juce::String::fromUTF8 (text).trim();

    for (const auto& choice : setting->choices)
        if (typed.equalsIgnoreCase (choice.label.c_str()) || typed == juce::String (choice.value))
        {
            value = choice.value;
            return true;
        }

    return false;
}

void ClapParameters::apply (const clap::EventHeader& event) noexcept
{
    // Events from other event spaces are ignored, whatever their type.
    if (event.spaceId != clap::coreEventSpace)
        return;

    // Copied out: the host's list need not align the event for a double.
    if (event.type == clap::eventType::paramValue && event.size >= sizeof (clap::ParamValueEvent))
    {
        // The size check before the copy keeps memcpy from reading past a shorter event.
        clap::ParamValueEvent change;
        std::memcpy (&change, &event, sizeof (change));
        const auto* setting = parameterWithId (change.paramId);

        if (setting == nullptr)
            return;

        // Stepped parameters snap to a choice; continuous ones pass through as float, not clamped.
        if (setting->hasChoices())
            processor.setChoice (*setting, choiceForValue (*setting, change.value).value);
        else
            processor.setNumber (*setting, static_cast<float> (change.value));
    }
    else if (event.type == clap::eventType::paramMod && event.size >= sizeof (clap::ParamModEvent))
    {
        clap::ParamModEvent modulation;
        std::memcpy (&modulation, &event, sizeof (modulation));
        // A noteId of -1 addresses the whole plug-in; modulation of a single note, or of a
        // parameter not marked modulatable, is dropped.
        const auto* setting = parameterWithId (modulation.paramId);

        // Only the whole plug-in's modulation: no parameter is modulated per note.
        if (setting != nullptr && setting->clap.isModulatable && modulation.noteId == -1)
            processor.setModulation (*setting, static_cast<float> (modulation.amount));
    }
}

std::uint32_t ClapParameters::HostEvents::size() const noexcept
{
    // A missing list or function reads as no events, so timeOf and apply are only reached with a
    // usable list and do not check it again.
    return events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0;
}

std::uint32_t ClapParameters::HostEvents::timeOf (std::uint32_t index) const noexcept
{
    const auto* event = events->get (events, index);
    // An event the host cannot give is treated as arriving at time 0.
    return event != nullptr ? event->time : 0;
}

void ClapParameters::HostEvents::apply (std::uint32_t index) const noexcept
{
    if (const auto* event = events->get (events, index))
        parameters.apply (*event);
}

bool ClapParameters::queueEditorChange (std::uint16_t eventType, int parameterIndex, float hostValue)
{
    // Only the processor's parameters that are CLAP parameters (Drive's).
    const auto* setting = TorvaAudioProcessor::settingOfParameter (parameterIndex);

    if (setting == nullptr || !setting->clap.exists)
        return false;

    // Asks for one slot; size is 0 when all 256 are waiting. The second block is not needed for a
    // single slot.
    int start = 0, size = 0, unused = 0;
    editorChanges.prepareToWrite (1, start, size, unused, unused);

    // A host that lets the queue fill (a few seconds of dragging) has stopped collecting;
    // later changes are dropped rather than waited for.
    if (size == 0)
        return false;

    // The processor's parameters hold their host value, 0 to 1; CLAP's, the row's own.
    const auto value = settings::valueFromNormalised (setting->range, hostValue);
    // The slot is filled before finishedWrite publishes it, so the reader never sees a
    // half-written change.
    editorChangeSlots[static_cast<size_t> (start)] = { eventType,
                                                       setting->clap.id,
                                                       static_cast<double> (value) };
    editorChanges.finishedWrite (1);
    return true;
}

void ClapParameters::sendEditorChanges (const clap::OutputEvents* out) noexcept
{
    if (out == nullptr || out->tryPush == nullptr)
        return;

    // One change per pass, until the queue is empty or the host refuses one.
    for (;;)
    {
        int start = 0, size = 0, unused = 0;
        editorChanges.prepareToRead (1, start, size, unused, unused);

        if (size == 0)
            return;

        const auto& change = editorChangeSlots[static_cast<size_t> (start)];
        bool taken = false;

        // Any type other than a value change is sent as a gesture event, which carries only the
        // parameter ID.
        if (change.eventType == clap::eventType::paramValue)
        {
            clap::ParamValueEvent event{};
            // Header fields in the standard's order: size, time 0 (the start of the block), space,
            // type, no flags.
            event.header = { sizeof (event), 0, clap::coreEventSpace, change.eventType, 0 };
            event.paramId = change.paramId;
            event.noteId = -1;
            // -1 in each field means the value applies to every note, port, channel and key.
            event.portIndex = event.channel = event.key = -1;
            event.value = change.value;
            taken = out->tryPush (out, &event.header);
        }
        else
        {
            clap::ParamGestureEvent event{};
            event.header = { sizeof (event), 0, clap::coreEventSpace, change.eventType, 0 };
            event.paramId = change.paramId;
            taken = out->tryPush (out, &event.header);
        }

        // A host whose list is full hears of the rest next time.
        if (!taken)
            return;

        // Consumed only after the host took it, so a refused change stays at the front and order
        // is kept.
        editorChanges.finishedRead (1);
    }
}
