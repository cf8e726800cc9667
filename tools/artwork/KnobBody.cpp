#include "KnobBody.h"

#include "Noise.h"

#include <cmath>

namespace torva::artwork
{
namespace
{
constexpr float centre = KnobBody::size / 2.0f;
constexpr float pi = juce::MathConstants<float>::pi;

juce::uint8 toLevel (float v) noexcept
{
    return static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, std::round (v)));
}

/** Alpha of the cast shadow: a soft halo all round, much denser below the disc as the
    light comes from above.
*/
float shadowAlpha (float x, float y) noexcept
{
    const float around = std::hypot (x - centre, y - centre);
    const float below = std::hypot (x - centre, (y - centre - 9.0f) * 1.04f);

    const float halo = 92.0f * (1.0f - smoothStep (KnobBody::discRadius - 2.0f, 91.0f, around));
    const float cast = 205.0f * (1.0f - smoothStep (60.0f, 94.0f, below));
    const float fringe = 3.0f * std::exp (-std::pow ((around - 80.0f) / 36.0f, 2.0f))
                         * (1.0f - smoothStep (110.0f, 126.0f, around));
    return std::fmax (std::fmax (halo, cast), fringe);
}

/** Grey level of the turned face at a point of the disc: fine concentric grooves that
    catch the light in two opposite sectors, around 10 and 4 o'clock.
*/
float faceLevel (float x, float y) noexcept
{
    const float dx = x - centre, dy = y - centre;
    const float r = std::hypot (dx, dy);
    const float angle = std::atan2 (dx, -dy); // clockwise from straight up

    const float lightAngle = -62.0f * pi / 180.0f;
    const float facing = std::abs (std::cos (angle - lightAngle));
    const float across = std::abs (std::sin (angle - lightAngle));
    const float lobe = std::pow (facing, 12.0f);
    const float wideLobe = std::pow (facing, 2.5f);
    const float crossLobe = std::pow (across, 16.0f);

    // Grooves: fine rings of random depth, plus slower bands from the cutting tool.
    const float fine = valueNoise (r * 1.7f, 101u);
    const float medium = valueNoise (r * 0.42f, 202u);
    const float slow = valueNoise (r * 0.09f, 303u);
    const float grooves = 1.0f + 0.3f * fine + 0.12f * medium + 0.16f * slow;

    // A faint grain across the grooves keeps the sheen from looking painted.
    const float grain = valueNoise (angle * 180.0f, 404u, static_cast<int> (r * 0.5f));

    const float light = (150.0f * lobe + 22.0f * wideLobe + 12.0f * crossLobe) * grooves;
    float level = 16.0f + 4.0f * medium + 3.0f * fine + light + 2.5f * grain * (0.4f + lobe);

    // Highlights roll off rather than clip.
    if (level > 150.0f)
        level = 150.0f + 48.0f * std::tanh ((level - 150.0f) / 48.0f);

    // The face dishes slightly towards the middle.
    level *= 0.9f + 0.1f * smoothStep (0.0f, 40.0f, r);

    // Spindle mark at the centre: a small dark pit with a lit lower edge.
    if (r < 4.5f)
    {
        const float pit = 1.0f - smoothStep (2.2f, 4.5f, r);
        const float lit = dy > 0.0f ? 0.5f : 0.0f;
        level = level * (1.0f - 0.6f * pit) + 50.0f * lit * pit * smoothStep (1.5f, 3.5f, r);
    }

    // Chamfer before the rim, lit on the upper left.
    if (r > 63.5f)
    {
        const float chamfer = smoothStep (63.5f, 64.5f, r) * (1.0f - smoothStep (66.5f, 67.2f, r));
        const float towardsLight = std::cos (angle + 45.0f * pi / 180.0f);
        const float chamferLevel = 58.0f + 80.0f * std::fmax (0.0f, towardsLight) + 20.0f * lobe
                                   - 30.0f * std::fmax (0.0f, -towardsLight);
        level = level * (1.0f - chamfer) + chamferLevel * chamfer;

        // The dark rim, about 3 pixels.
        const float rim = smoothStep (66.6f, 67.4f, r);
        level =
            level * (1.0f - rim)
            + (9.0f + 10.0f * std::fmax (0.0f, towardsLight) * (1.0f - smoothStep (68.5f, 70.0f, r))) * rim;
    }

    return level;
}

/** The disc, antialiased by supersampling its edge, scale pixels to a unit. */
juce::Image paintDisc (int scale)
{
    const int pixels = KnobBody::size * scale;
    const auto s = static_cast<float> (scale);
    constexpr int grid = 4;
    juce::Image disc (juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap (disc, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
        {
            float sum = 0.0f;
            int inside = 0;

            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx)
                {
                    const float px = (static_cast<float> (x) + (static_cast<float> (sx) + 0.5f) / grid) / s;
                    const float py = (static_cast<float> (y) + (static_cast<float> (sy) + 0.5f) / grid) / s;

                    if (std::hypot (px - centre, py - centre) < KnobBody::discRadius)
                    {
                        sum += faceLevel (px, py);
                        ++inside;
                    }
                }

            if (inside > 0)
            {
                const auto level = toLevel (sum / static_cast<float> (inside));
                const auto alpha = toLevel (255.0f * static_cast<float> (inside) / (grid * grid));
                bitmap.setPixelColour (x, y, juce::Colour (level, level, level, alpha));
            }
        }

    return disc;
}

void paintTicks (juce::Graphics& g)
{
    constexpr float width = 4.0f;
    constexpr float length = KnobBody::tickOuterRadius - KnobBody::tickInnerRadius;

    for (int i = 0; i < KnobBody::numTicks; ++i)
    {
        const float degrees = KnobBody::firstTickDegrees + KnobBody::tickStepDegrees * static_cast<float> (i);
        const auto turn = juce::AffineTransform::rotation (degrees * pi / 180.0f, centre, centre);

        // Drawn pointing up, then turned into place.
        const auto tick =
            juce::Rectangle<float> (centre - width / 2.0f, centre - KnobBody::tickOuterRadius, width, length);

        juce::Path halo;
        halo.addRoundedRectangle (tick.expanded (1.4f), 1.6f);
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.fillPath (halo, turn);

        juce::Path mark;
        mark.addRectangle (tick);
        auto outer = juce::Point<float> (centre, centre - KnobBody::tickOuterRadius).transformedBy (turn);
        auto inner = juce::Point<float> (centre, centre - KnobBody::tickInnerRadius).transformedBy (turn);
        juce::ColourGradient shade (juce::Colour::greyLevel (196.0f / 255.0f),
                                    outer,
                                    juce::Colour::greyLevel (120.0f / 255.0f),
                                    inner,
                                    false);
        g.setGradientFill (shade);
        g.fillPath (mark, turn);
    }
}
} // namespace

juce::Image KnobBody::paint (int scale)
{
    const int pixels = size * scale;
    const auto s = static_cast<float> (scale);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());

    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < pixels; ++y)
            for (int x = 0; x < pixels; ++x)
            {
                const auto alpha = toLevel (
                    shadowAlpha ((static_cast<float> (x) + 0.5f) / s, (static_cast<float> (y) + 0.5f) / s));

                if (alpha > 0)
                    bitmap.setPixelColour (x, y, juce::Colours::black.withAlpha (alpha));
            }
    }

    juce::Graphics g (image);

    {
        const juce::Graphics::ScopedSaveState unscaledAfterwards (g);
        g.addTransform (juce::AffineTransform::scale (s));
        paintTicks (g);
    }

    g.drawImageAt (paintDisc (scale), 0, 0);
    return image;
}
} // namespace torva::artwork
