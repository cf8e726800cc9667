// torva-oversampling-response: draws the magnitude response of every oversampling factor's
// round trip (up, shaper, down), both families of filters, as the plug-in plays it, into the
// PNG picture named on the command line (docs/oversampling-response.png):
//
//   cmake --build --preset dev --target regenerate-oversampling-response
//
// Measured, not computed from the filters' tables: a small impulse goes through the
// processor rendering offline (which offers every factor) at Drive 0, where the curve is
// linear to far below what the picture shows at an impulse of 1e-3, and the response is
// what comes out less what silence gives, over what comes out with oversampling off.

#include "Oversampling/OversampledShaper.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "Render/PlotStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <vector>

namespace
{
using torva::OversamplingFilters;

constexpr double sampleRate = 44100.0;
constexpr int responseLength = 4096;
constexpr int impulseAt = 1024;
constexpr float impulseLevel = 1.0e-3f;

using namespace torva::plot;

/** One colour a factor, 2x to 32x. */
const auto& factorColours = curveColours;

/** What comes out for an impulse at impulseAt, less what silence gives, rendering at the
    factor (1: off) with the filters.
*/
std::vector<double> impulseResponse (int factor, OversamplingFilters filters)
{
    TorvaAudioProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    processor.setBusesLayout (mono);

    // As a render at the factor: 1 is "same as playback", which is off.
    processor.setChoices (torva::SettingsValues{}
                              .with (torva::settings::renderOversampling, factor)
                              .with (torva::settings::filters, static_cast<int> (filters)));
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, responseLength);
    processor.getDriveParameter().setValue (0.0f);

    // Silence long enough for the filters to settle on what the curve makes of it.
    juce::AudioBuffer<float> buffer (1, responseLength);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    buffer.clear();
    processor.processBlock (buffer, midi);
    const double silence = buffer.getSample (0, 0);

    buffer.clear();
    buffer.setSample (0, impulseAt, impulseLevel);
    processor.processBlock (buffer, midi);

    std::vector<double> response;

    for (int i = 0; i < responseLength; ++i)
        response.push_back (buffer.getSample (0, i) - silence);

    return response;
}

/** |sum h[n] e^(-j w n)| at f Hz. */
double magnitudeAt (const std::vector<double>& response, double frequency)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    std::complex<double> sum;

    for (size_t n = 0; n < response.size(); ++n)
        sum += response[n] * std::polar (1.0, -w * static_cast<double> (n));

    return std::abs (sum);
}

struct Panel
{
    juce::Rectangle<float> area;
    double lowestFrequency, highestFrequency, lowestDecibels, highestDecibels;
    double frequencyStep, decibelStep;
    const char* title;

    float xOf (double frequency) const
    {
        return area.getX()
               + static_cast<float> ((frequency - lowestFrequency) / (highestFrequency - lowestFrequency))
                     * area.getWidth();
    }

    float yOf (double decibels) const
    {
        return area.getBottom()
               - static_cast<float> ((decibels - lowestDecibels) / (highestDecibels - lowestDecibels))
                     * area.getHeight();
    }
};

/** Tick text with a real minus sign. */
juce::String decibelText (double value, int decimals)
{
    const auto text = juce::String (std::abs (value), decimals);
    return value < -1.0e-9 ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text : text;
}

void drawGrid (juce::Graphics& g, const Panel& panel, int decimals)
{
    g.setColour (plotBackground);
    g.fillRect (panel.area);

    g.setFont (font (12.5f));

    for (double f = panel.lowestFrequency; f <= panel.highestFrequency + 1.0; f += panel.frequencyStep)
    {
        const auto x = panel.xOf (f);
        g.setColour (gridColour);
        g.drawLine (x, panel.area.getY(), x, panel.area.getBottom());
        g.setColour (secondaryTextColour);
        g.drawText (juce::String (f / 1000.0, 0),
                    juce::Rectangle<float> (x - 30.0f, panel.area.getBottom() + 6.0f, 60.0f, 16.0f),
                    juce::Justification::centredTop);
    }

    for (double d = panel.lowestDecibels; d <= panel.highestDecibels + 1.0e-9; d += panel.decibelStep)
    {
        const auto y = panel.yOf (d);
        g.setColour (gridColour);
        g.drawLine (panel.area.getX(), y, panel.area.getRight(), y);
        g.setColour (secondaryTextColour);
        g.drawText (decibelText (d, decimals),
                    juce::Rectangle<float> (panel.area.getX() - 70.0f, y - 8.0f, 62.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    g.setColour (frameColour);
    g.drawRect (panel.area, 1.0f);

    g.setColour (textColour);
    g.setFont (font (14.0f, true));
    g.drawText (panel.title,
                panel.area.withY (panel.area.getY() - 26.0f).withHeight (22.0f),
                juce::Justification::bottomLeft);
    g.setFont (font (13.0f));
    g.drawText ("kHz at 44.1 kHz",
                juce::Rectangle<float> (panel.area.getX(),
                                        panel.area.getBottom() + 24.0f,
                                        panel.area.getWidth(),
                                        18.0f),
                juce::Justification::centred);
    g.drawText ("dB",
                juce::Rectangle<float> (panel.area.getX() - 70.0f, panel.area.getY() - 34.0f, 62.0f, 22.0f),
                juce::Justification::bottomRight);
}

void drawCurve (juce::Graphics& g,
                const Panel& panel,
                const std::vector<double>& response,
                double offLevel,
                juce::Colour colour,
                float thickness,
                bool dashed)
{
    juce::Path path;
    constexpr int points = 700;

    for (int i = 0; i <= points; ++i)
    {
        const double f =
            panel.lowestFrequency + (panel.highestFrequency - panel.lowestFrequency) * i / points;
        const double decibels = 20.0 * std::log10 (magnitudeAt (response, f) / offLevel);
        const juce::Point<float> point (panel.xOf (f), panel.yOf (decibels));

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (panel.area.toNearestInt());
    g.setColour (colour);
    const juce::PathStrokeType stroke (thickness,
                                       juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    if (dashed)
    {
        juce::Path dashes;
        const float pattern[] = { 9.0f, 6.0f };
        stroke.createDashedStroke (dashes, path, pattern, 2);
        g.fillPath (dashes);
    }
    else
    {
        g.strokePath (path, stroke);
    }
}

juce::Image draw (int width, int height, float scale)
{
    Picture picture (width, height, scale);
    auto& g = picture.g;

    constexpr float left = 92.0f, right = 32.0f;
    const float plotWidth = static_cast<float> (width) - left - right;

    g.setColour (textColour);
    g.setFont (font (22.0f, true));
    g.drawText ("Torva oversampling: the round trip's response",
                juce::Rectangle<float> (left, 8.0f, plotWidth, 40.0f),
                juce::Justification::bottomLeft);
    g.setColour (secondaryTextColour);
    g.setFont (font (13.5f));
    g.drawText ("Up, the curve at Drive 0 (linear for small signals), and down again, measured through the "
                "plug-in at 44.1 kHz",
                juce::Rectangle<float> (left, 50.0f, plotWidth, 22.0f),
                juce::Justification::centredLeft);

    const Panel linear{ { left, 120.0f, plotWidth, 260.0f },
                        16000.0,
                        22050.0,
                        -24.0,
                        2.0,
                        1000.0,
                        2.0,
                        "Linear phase, from 16 kHz to half the sample rate" };
    // The same frequencies and levels below, for the other family.
    const Panel low = [&]
    {
        auto panel = linear;
        panel.area.setY (440.0f);
        panel.title = "Low latency, from 16 kHz to half the sample rate";
        return panel;
    }();

    const Panel passband{ { left, 760.0f, plotWidth, 260.0f },
                          0.0,
                          20000.0,
                          -0.012,
                          0.012,
                          2000.0,
                          0.004,
                          "Both, to 20 kHz (solid: linear phase, dashed: low latency)" };

    for (const auto* panel : { &linear, &low, &passband })
        drawGrid (g, *panel, panel == &passband ? 3 : 0);

    const auto off = impulseResponse (1, OversamplingFilters::linearPhase);
    const double offLevel = magnitudeAt (off, 0.0);
    const auto& factors = torva::OversampledShaper::factors;

    // The highest factor first and widest, so that curves which lie on one another all show.
    for (size_t i = std::size (factors); i-- > 0;)
        for (const auto filters : torva::everyOversamplingFilters)
        {
            const auto response = impulseResponse (factors[i], filters);
            const bool lowLatency = filters == OversamplingFilters::lowLatency;
            const float thickness = 2.0f + 1.2f * static_cast<float> (i);

            drawCurve (g, lowLatency ? low : linear, response, offLevel, factorColours[i], thickness, false);
            drawCurve (g, passband, response, offLevel, factorColours[i], 2.0f, lowLatency);
        }

    // Legend, in the lower left of the first panel.
    std::vector<std::pair<juce::Colour, juce::String>> legend;

    for (size_t i = 0; i < std::size (factors); ++i)
        legend.emplace_back (factorColours[i], juce::String (factors[i]) + "x");

    drawLegend (g,
                { linear.area.getX() + 18.0f, linear.area.getBottom() - 148.0f, 110.0f, 130.0f },
                18.0f,
                50.0f,
                legend);

    return picture.image;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: torva-oversampling-response <picture.png>\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto image = draw (900, 1080, 2.0f);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }

    std::cout << "wrote " << file.getFullPathName() << "\n";
    return 0;
}
