#pragma once

#include "Render/ExitCode.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

/** A picture of the Torva curve: output against a steady input from -1.5 to 1.5 at
    Drive 0, 0.2, 0.5 and 1, computed by the plug-in's own processor (level
    compensation included) and drawn with JUCE's software renderer.
*/
class TransferCurvePlot final
{
public:
    /** The plot at width by height points, drawn at scale pixels per point. */
    static juce::Image draw (int width, int height, float scale);

    /** Draws the plot and writes it as a PNG file, replacing the file only once the
        picture is complete. On failure, the reason is in error.
    */
    static ExitCode writePng (const std::string& path, std::string& error);

    /** The Drive settings shown. */
    static constexpr float drives[] = { 0.0f, 0.2f, 0.5f, 1.0f };
};
