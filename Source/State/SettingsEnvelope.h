#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The saved-state format that hosts keep in their projects and presets.

    Bytes, little-endian: the magic number 0x21324356, N (the length of the text),
    N bytes of one-line UTF-8 XML without a declaration, a zero byte, one spare byte.
    These bytes are a promise to every project ever saved: never change them.
*/
struct SettingsEnvelope
{
    static constexpr juce::uint32 magicNumber = 0x21324356;

    /** "%.9g" in the C locale whatever the process locale: nine significant digits
        identify every float, so text and value round-trip exactly.
    */
    static juce::String formatValue (double value);

    /** Writes the element as one line of text, wrapped in the envelope. */
    static void write (const juce::XmlElement& element, juce::MemoryBlock& destination);

    /** The element in an envelope written by write() or by JUCE's copyXmlToBinary,
        or nullptr for anything else: null or short data, a wrong magic number, a
        length that does not fit the block, text that is not UTF-8 in its shortest form
        or holds a zero character, an element with children or text inside, text with a
        character reference, entity, comment, closing tag or processing instruction
        after the start, or text other than one element on one line, written as
        name="value" pairs with unescaped values (no '<', '&' or '"' inside), optionally
        after JUCE's XML declaration.
    */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** A finite float from attribute text written by formatValue, or nothing. */
    static bool parseFiniteValue (const juce::String& text, float& result);
};
