#pragma once

#include <juce_graphics/juce_graphics.h>

namespace torva::artwork
{
/** Outlines of printed text for the panel, from fonts that Debian ships. */
class Lettering final
{
public:
    /** Loads the font file; throws std::runtime_error naming the file when it is missing,
        since artwork made with a fallback font must never be written.
    */
    static juce::Font loadFont (const juce::String& path);

    /** The outline of one line of text whose capitals are capHeight pixels tall, with its
        baseline on baselineY and its ink centred on centreX. tracking adds space between
        letters as a fraction of the font height.
    */
    static juce::Path line (const juce::Font& font,
                            const juce::String& text,
                            float capHeight,
                            float centreX,
                            float baselineY,
                            float tracking = 0.0f);
};
} // namespace torva::artwork
