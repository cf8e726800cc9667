// The Drive parameter's text: reading typed text never crashes and gives either the
// current value or a finite value read from the text; the text shown for any value
// reads back to a value that shows the same text.
//
// Input: byte 0 picks the current value (a NaN nobody types, or an ordinary value),
// bytes 1-4 are a value to show, the rest is the text a user typed.

#include "DSP/FloatBits.h"
#include "FuzzCheck.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

bool isShownText (const juce::String& text)
{
    // An optional minus sign, digits, " %".
    if (!text.endsWith (" %"))
        return false;

    const auto number = text.dropLastCharacters (2);
    const auto digits = number.startsWithChar ('-') ? number.substring (1) : number;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}

/** Valid UTF-8 in its shortest form, without zero characters. JUCE's own check lets
    overlong forms through (C0 80 for a zero character), which JUCE's String does not
    survive; no host or editor produces them.
*/
bool isStrictUtf8 (const char* text, int numBytes)
{
    if (!juce::CharPointer_UTF8::isValidString (text, numBytes))
        return false;

    juce::CharPointer_UTF8 reader (text);
    const auto* end = text + numBytes;

    while (reader.getAddress() < end)
    {
        const auto* start = reader.getAddress();
        const auto character = reader.getAndAdvance();

        if (character == 0
            || static_cast<size_t> (reader.getAddress() - start)
                   != juce::CharPointer_UTF8::getBytesRequiredFor (character))
            return false;
    }

    return reader.getAddress() == end;
}

void checkShownTextReadsBack (const SettingParameter& drive, float value)
{
    const auto shown = drive.getText (value, 1024);
    TORVA_FUZZ_CHECK (isShownText (shown), "a value shows as a whole number and \" %\"");

    const float readBack = drive.getValueForText (shown);
    TORVA_FUZZ_CHECK (std::isfinite (readBack), "shown text reads back as a finite value");
    TORVA_FUZZ_CHECK (drive.getText (readBack, 1024) == shown,
                      "shown text reads back to a value shown the same");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;

    const auto* text = reinterpret_cast<const char*> (data + 5);
    const auto textBytes = static_cast<int> (size - 5);

    // Hosts and the editor hand over well-formed text without zero characters.
    if (!isStrictUtf8 (text, textBytes))
        return 0;

    static TorvaAudioProcessor processor;
    auto& drive = processor.getDriveParameter();

    const float current = (data[0] & 1) != 0 ? torva::floatFromBits (0x7fc0beefu) : 0.37f;
    drive.setValue (current);

    std::uint32_t shownBits;
    std::memcpy (&shownBits, data + 1, sizeof shownBits);
    checkShownTextReadsBack (drive, torva::floatFromBits (shownBits));

    const auto typed = juce::String::fromUTF8 (text, textBytes);
    const float value = drive.getValueForText (typed);

    TORVA_FUZZ_CHECK (torva::bitsOf (drive.getValue()) == torva::bitsOf (current),
                      "reading text does not set the value");

    if (torva::bitsOf (value) != torva::bitsOf (current))
    {
        TORVA_FUZZ_CHECK (std::isfinite (value), "text gives a finite value or the current one");
        TORVA_FUZZ_CHECK (typed.containsAnyOf ("0123456789"), "a new value comes from digits in the text");
        checkShownTextReadsBack (drive, value);

        // A whole percentage that a float can show comes back exactly as typed.
        const auto trimmed = typed.trim().trimCharactersAtEnd ("%").trim();
        const auto digits = trimmed.trimCharactersAtStart ("+-");

        if (digits.isNotEmpty() && digits.length() <= 7 && digits.containsOnly ("0123456789")
            && trimmed.length() - digits.length() <= 1)
        {
            const int percent = trimmed.getIntValue();
            TORVA_FUZZ_CHECK (drive.getText (value, 1024) == juce::String (percent) + " %",
                              "a typed whole percentage shows as typed");
        }
    }

    return 0;
}
