/*
 * Draws Torva's transfer curve, the output level against a steady input level, once for each Drive
 * in drives, and writes it as a PNG. The curves are measured rather than worked out from a
 * formula: curve() builds a processor, passes a ramp of 1201 inputs from -1.5 to 1.5 through it in
 * one mono block, and reads back what comes out. draw() lays out the title, grid, axis labels, the
 * curves clipped to the plot, a marker at 0.6 in, 0.6 out, and a legend, all in points on a
 * Picture. writePng saves the picture through SafeOutputFile, so an existing file is replaced only
 * by a complete image.
 */
#include "Render/TransferCurvePlot.h"

#include "PluginProcessor.h"
#include "Render/PlotStyle.h"
#include "Render/SafeOutputFile.h"
#include "Settings/SettingsTable.h"

#include <vector>

namespace
{
// Both axes run from -1.5 to 1.5, centred on zero.
constexpr float inputRange = 1.5f;
constexpr float outputRange = 1.5f;
// 1201 points step the input by 3 / 1200 = 0.0025, so every hundredth point falls on a 0.25 grid
// value.
constexpr int curvePoints = 1201;

using namespace torva::plot;

const juce::Colour minorGridColour (0xfff2f3f5);
const juce::Colour axisColour (0xff8d939c);

/** Tick text with a real minus sign. */
juce::String tickText (float value)
{
    // Whole values get no decimals and others get one, on the magnitude alone: 1.0 gives "1", and
    // -0.5 gives "0.5" with the minus sign put in front.
    const auto text = juce::String (std::abs (value), value == std::round (value) ? 0 : 1);
    return value < 0.0f ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text : text;
}

/** What the plug-in outputs for each input level, by running the values through its processor. */
std::vector<float> curve (float drive, const std::vector<float>& inputs)
{
    // A new processor for each curve, so nothing from one Drive's run carries into the next.
    TorvaAudioProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    processor.setBusesLayout (mono);

    const auto count = static_cast<int> (inputs.size());
    // A block size of count lets the whole ramp go through in a single processBlock call.
    processor.prepareToPlay (44100.0, count);
    processor.setNumber (torva::settings::drive, drive);

    juce::AudioBuffer<float> buffer (1, count);
    std::copy (inputs.begin(), inputs.end(), buffer.getWritePointer (0));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // The buffer was processed in place, so its samples are now the outputs, one for each input
    // and in the same order.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + count };
}
} // namespace

juce::Image TransferCurvePlot::draw (int width, int height, float scale)
{
    Picture picture (width, height, scale);
    auto& g = picture.g;

    const auto bounds =
        juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));

    // Title and subtitle.
    g.setColour (textColour);
    g.setFont (font (22.0f, true));
    g.drawText ("Torva transfer curve",
                bounds.withTrimmedLeft (84.0f).withHeight (40.0f).withY (8.0f),
                juce::Justification::bottomLeft);
    g.setColour (secondaryTextColour);
    g.setFont (font (13.5f));
    g.drawText ("Output for a steady input level, level compensation included (0.6 in gives 0.6 out)",
                bounds.withTrimmedLeft (84.0f).withHeight (22.0f).withY (52.0f),
                juce::Justification::centredLeft);

    // Margins in points: the left leaves room for the vertical tick text and the Output label, the
    // top for the title and subtitle, and the bottom for the horizontal tick text and the Input
    // label.
    constexpr float left = 84.0f, top = 88.0f, right = 32.0f, bottom = 72.0f;
    const auto plot = juce::Rectangle<float> (left,
                                              top,
                                              static_cast<float> (width) - left - right,
                                              static_cast<float> (height) - top - bottom);

    // Maps -1.5..1.5 linearly across the plot. y is flipped so that a larger output sits higher:
    // output 0 lands half the plot's height above its bottom, and 1.5 at its top.
    const auto xOf = [&] (float input)
    { return plot.getX() + (input + inputRange) / (2.0f * inputRange) * plot.getWidth(); };
    const auto yOf = [&] (float output)
    { return plot.getBottom() - (output + outputRange) / (2.0f * outputRange) * plot.getHeight(); };

    g.setColour (plotBackground);
    g.fillRect (plot);

    // Grid: lines every 0.25, labelled every 0.5, and the axes through zero on top.
    for (const int pass : { 0, 1, 2 })
        for (int step = -6; step <= 6; ++step)
        {
            const bool major = step % 2 == 0;

            // Pass 0 draws the odd steps (unlabelled minor lines at ±0.25, ±0.75, ±1.25). Pass 1
            // draws the even steps except zero, labelled. Pass 2 draws only step 0, the axes and
            // their label, last, so they lie over every other line.
            if ((pass == 0 && major) || (pass == 1 && (!major || step == 0)) || (pass == 2 && step != 0))
                continue;

            const float value = static_cast<float> (step) * 0.25f;
            const auto x = xOf (value);
            const auto y = yOf (value);
            g.setColour (pass == 0 ? minorGridColour : pass == 1 ? gridColour : axisColour);
            g.drawLine (x, plot.getY(), x, plot.getBottom(), pass == 2 ? 1.2f : 1.0f);
            g.drawLine (plot.getX(), y, plot.getRight(), y, pass == 2 ? 1.2f : 1.0f);

            if (pass == 0)
                continue;

            g.setColour (secondaryTextColour);
            g.setFont (font (12.5f));
            g.drawText (tickText (value),
                        juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 6.0f, 60.0f, 16.0f),
                        juce::Justification::centredTop);
            g.drawText (tickText (value),
                        juce::Rectangle<float> (plot.getX() - 58.0f, y - 8.0f, 50.0f, 16.0f),
                        juce::Justification::centredRight);
        }

    g.setColour (frameColour);
    // The frame is drawn after the grid, so it covers the grid lines that fall on its edges at
    // ±1.5.
    g.drawRect (plot, 1.0f);

    // Axis labels.
    g.setColour (textColour);
    g.setFont (font (14.0f, true));
    g.drawText ("Input",
                juce::Rectangle<float> (plot.getX(), plot.getBottom() + 30.0f, plot.getWidth(), 20.0f),
                juce::Justification::centred);
    {
        juce::Graphics::ScopedSaveState state (g);
        const auto centre = juce::Point<float> (plot.getX() - 64.0f, plot.getCentreY());
        // A quarter turn anticlockwise about centre makes the label read from bottom to top, still
        // centred on the same point; the saved state undoes the turn when the block ends.
        g.addTransform (
            juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        g.drawText ("Output",
                    juce::Rectangle<float> (centre.x - 100.0f, centre.y - 10.0f, 200.0f, 20.0f),
                    juce::Justification::centred);
    }

    // The curves, as the plug-in computes them.
    std::vector<float> inputs (curvePoints);

    for (int i = 0; i < curvePoints; ++i)
        inputs[static_cast<size_t> (i)] =
            -inputRange + 2.0f * inputRange * static_cast<float> (i) / (curvePoints - 1);

    {
        juce::Graphics::ScopedSaveState state (g);
        // Outputs beyond ±1.5 would otherwise be drawn outside the plot; the clip keeps every
        // curve inside the frame.
        g.reduceClipRegion (plot.toNearestInt());

        for (size_t c = 0; c < std::size (drives); ++c)
        {
            const auto outputs = curve (drives[c], inputs);
            juce::Path path;

            for (size_t i = 0; i < inputs.size(); ++i)
            {
                const juce::Point<float> point (xOf (inputs[i]), yOf (outputs[i]));

                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            // curveColours holds five colours, so drives can have at most five entries for this
            // index to stay in range.
            g.setColour (curveColours[c]);
            g.strokePath (
                path,
                juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // The level that every Drive setting keeps.
    {
        const juce::Point<float> fixedPoint (xOf (0.6f), yOf (0.6f));
        g.setColour (plotBackground);
        // A background-coloured disc wider than the ring hides the curves beneath it, so the ring
        // stands out against them.
        g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (fixedPoint));
        g.setColour (textColour);
        g.drawEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (fixedPoint), 1.8f);
        g.setFont (font (12.5f));
        g.drawText (juce::CharPointer_UTF8 ("0.6 \xe2\x86\x92 0.6"),
                    juce::Rectangle<float> (fixedPoint.x + 2.0f, fixedPoint.y + 10.0f, 90.0f, 16.0f),
                    juce::Justification::centredLeft);
    }

    // Legend, in the empty upper-left quarter.
    std::vector<std::pair<juce::Colour, juce::String>> legend;

    for (size_t c = 0; c < std::size (drives); ++c)
        legend.emplace_back (curveColours[c],
                             juce::String (torva::settings::drive.name) + " " + juce::String (drives[c]));

    // The box's height grows by 24 points for each row: with five entries it is 14 + 120 = 134
    // points, and the first row's middle sits 19 points below its top.
    drawLegend (g,
                { plot.getX() + 18.0f,
                  plot.getY() + 18.0f,
                  138.0f,
                  14.0f + 24.0f * static_cast<float> (legend.size()) },
                19.0f,
                80.0f,
                legend);

    return picture.image;
}

ExitCode TransferCurvePlot::writePng (const std::string& path, std::string& error)
{
    // 900 × 620 points at 2 pixels per point, an image of 1800 × 1240 pixels.
    const auto image = draw (900, 620, 2.0f);

    SafeOutputFile output (path);

    if (!output.open())
    {
        error = output.getError();
        return ExitCode::cannotCreateOutput;
    }

    {
        // The stream lives only in this block, so it is deleted, and its buffer flushed, before
        // commit(), as createStream() requires.
        auto stream = output.createStream();
        juce::PNGImageFormat png;

        if (!png.writeImageToStream (image, *stream))
        {
            // An error from the file is reported ahead of the encoder's. Returning here without
            // commit() leaves the output's destructor to remove the temporary file.
            error = output.hasFailed() ? output.getError() : "cannot encode the picture";
            return ExitCode::writeFailed;
        }
    }

    if (!output.commit())
    {
        error = output.getError();
        return ExitCode::writeFailed;
    }

    return ExitCode::success;
}
