#include "MultiResolutionImage.h"

#include <cmath>

MultiResolutionImage::MultiResolutionImage (EmbeddedPng oneX, EmbeddedPng twoX, EmbeddedPng threeX)
    : files{ oneX, twoX, threeX }
{
    atResolution (1);
}

int MultiResolutionImage::resolutionFor (float physicalPixelsPerPixel) noexcept
{
    // A little slack: a scale of 1 or 2 that picked up rounding on its way through
    // transforms still gets the painting made for it.
    constexpr float slack = 0.01f;

    if (!(physicalPixelsPerPixel > 1.0f + slack))
        return 1;

    return physicalPixelsPerPixel > 2.0f + slack ? 3 : 2;
}

juce::Image MultiResolutionImage::forContext (juce::Graphics& g)
{
    return atResolution (resolutionFor (g.getInternalContext().getPhysicalPixelScaleFactor()));
}

juce::Image MultiResolutionImage::atResolution (int resolution)
{
    for (auto index = static_cast<size_t> (juce::jlimit (1, 3, resolution) - 1);; --index)
    {
        if (!triedToDecode[index])
        {
            triedToDecode[index] = true;
            decoded[index] = juce::ImageCache::getFromMemory (files[index].data, files[index].size);
        }

        if (decoded[index].isValid() || index == 0)
            return decoded[index];
    }
}
