#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** One picture painted at 1x, 2x and 3x, and the choice among them for each paint.

    The component keeps its logical size at every scale and draws into the same logical
    rectangle; what changes is how many physical pixels that rectangle covers, which the
    graphics context knows at paint time (the display's scale times any scale that a host
    or the user puts on the editor). The image painted for that density is drawn, so a
    dense screen shows detail instead of a 1x picture stretched and blurred.

    The 1x image is decoded at once; the others when a paint first needs them, so that
    ordinary screens never pay for them. All come from JUCE's image cache and are shared
    between open editors.
*/
class MultiResolutionImage final
{
public:
    /** A complete PNG file compiled into the plug-in. */
    struct EmbeddedPng
    {
        const char* data;
        int size;
    };

    MultiResolutionImage (EmbeddedPng oneX, EmbeddedPng twoX, EmbeddedPng threeX);

    /** Which painting suits a context with this many physical pixels per logical pixel:
        1 up to 1x (and for anything that is not a positive number), 2 up to 2x, 3 above.
        Between two, the denser one is taken: scaling down loses less than scaling up.
    */
    static int resolutionFor (float physicalPixelsPerPixel) noexcept;

    /** The image to draw into this context. If that painting does not decode, the next
        smaller one that does stands in; a null image if none does.
    */
    juce::Image forContext (juce::Graphics& g);

    /** The image painted at 1, 2 or 3 pixels to a logical pixel, with the same stand-ins. */
    juce::Image atResolution (int resolution);

private:
    std::array<EmbeddedPng, 3> files;
    std::array<juce::Image, 3> decoded;
    std::array<bool, 3> triedToDecode{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiResolutionImage)
};
