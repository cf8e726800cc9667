// Restoring state from arbitrary bytes: a restore either leaves Drive as it was or sets
// a value from 0 to 1, the oversampling settings are always ones on offer, and a save
// right after is a well-formed envelope of those values.

#include "DSP/FloatBits.h"
#include "FuzzCheck.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

std::uint32_t readLittleEndian (const unsigned char* bytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t> (bytes[i]) << (8 * i);

    return value;
}

namespace settings = torva::settings;

/** The text that the save must hold, written independently with the C library. */
std::string expectedText (float drive, const torva::SettingsValues& values)
{
    char value[64];
    std::snprintf (value, sizeof value, "%.9g", static_cast<double> (drive));
    std::string text = std::string ("<VESKTORVASETTINGS Drive=\"") + value + "\"";

    if (const int playback = values.valueOf (settings::oversampling); playback != 1)
        text += " Oversampling=\"" + std::to_string (playback) + "\"";

    if (const int rendering = values.valueOf (settings::renderOversampling); rendering != 0)
        text += " RenderOversampling=\"" + std::to_string (rendering) + "\"";

    if (values.valueOf (settings::filters) == static_cast<int> (torva::OversamplingFilters::lowLatency))
        text += " OversamplingFilters=\"low-latency\"";

    if (values.isOn (settings::dcFilter))
        text += " DcFilter=\"on\"";

    return text + "/>";
}

/** The settings' choices alone, Drive at its default. */
torva::SettingsValues choicesOf (const torva::SettingsValues& values)
{
    return values.withNumber (settings::drive, settings::drive.range.defaultValue);
}

void checkEnvelope (const juce::MemoryBlock& state, float drive, torva::SettingsValues settings)
{
    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    const auto size = state.getSize();

    TORVA_FUZZ_CHECK (size >= 10, "the envelope has its header, terminator and spare byte");
    TORVA_FUZZ_CHECK (readLittleEndian (bytes) == 0x21324356u, "the envelope starts with the magic number");

    const auto length = readLittleEndian (bytes + 4);
    TORVA_FUZZ_CHECK (size == length + 10u, "the envelope is N + 10 bytes");
    TORVA_FUZZ_CHECK (bytes[8 + length] == 0, "the text is followed by a zero byte");
    TORVA_FUZZ_CHECK (std::memchr (bytes + 8, 0, length) == nullptr, "the text holds no zero byte");

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    TORVA_FUZZ_CHECK (text == expectedText (drive, settings),
                      "the text is the one-line element with %.9g and the settings not at their defaults");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;

    static TorvaAudioProcessor processor;
    static TorvaAudioProcessor reopened;

    // Drive starts as a NaN that no restore can produce, so "unchanged" is visible; the
    // settings start at values that a state without them would not restore.
    const float before = torva::floatFromBits (0x7fc0beefu);
    processor.getDriveParameter().setValue (before);
    const auto settingsBefore =
        torva::SettingsValues{}
            .with (settings::oversampling, 4)
            .with (settings::renderOversampling, 2)
            .with (settings::filters, static_cast<int> (torva::OversamplingFilters::lowLatency))
            .with (settings::dcFilter, 1);
    processor.setChoices (settingsBefore);

    processor.setStateInformation (data, static_cast<int> (size));

    const float after = processor.getDriveParameter().getValue();
    const auto settingsAfter = choicesOf (processor.getSettings());
    const bool unchanged = torva::bitsOf (after) == torva::bitsOf (before) && settingsAfter == settingsBefore;
    // Comparisons are false for NaN, so this refuses NaN and infinities too.
    TORVA_FUZZ_CHECK (torva::bitsOf (after) == torva::bitsOf (before) || (after >= 0.0f && after <= 1.0f),
                      "a restore sets only values from 0 to 1");
    TORVA_FUZZ_CHECK (unchanged || (size > 8 && readLittleEndian (data) == 0x21324356u),
                      "only an envelope with the magic number restores");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    checkEnvelope (saved, after, settingsAfter);

    if (!unchanged)
    {
        // What was restored (Drive clamped, whatever the input held) saves and restores
        // again to exactly the same values and bytes.
        reopened.getDriveParameter().setValue (before);
        reopened.setChoices (settingsBefore);
        reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        TORVA_FUZZ_CHECK (torva::bitsOf (reopened.getDriveParameter().getValue()) == torva::bitsOf (after),
                          "a save parses back to the same value");
        TORVA_FUZZ_CHECK (choicesOf (reopened.getSettings()) == settingsAfter,
                          "a save parses back to the same settings");

        juce::MemoryBlock savedAgain;
        reopened.getStateInformation (savedAgain);
        TORVA_FUZZ_CHECK (savedAgain == saved, "saving after a restore gives the same bytes");
    }

    return 0;
}
