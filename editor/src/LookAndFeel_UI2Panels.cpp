// The window's own drawings with LookAndFeel_UI2: the product mark with its name, and the
// titled and gradient panels.
#include "editor/LookAndFeel_UI2.h"

namespace Ui
{
namespace
{
// The mark's design box in its own units; drawLogo scales it so its height is 70% of the area's
// height.
constexpr float markWidth = 37.12f;
constexpr float markHeight = 37.22f;

// Three closed shapes in the mark's 37.12 x 37.22 unit box: a wave rising out of a bowl,
// a bar, and a dot.
juce::Path markShape (int index)
{
    juce::Path path;

    // Index 0 runs an outer curve from (0, 8) down to the bottom centre and up to (37.12, 8), then
    // returns along an inner curve. This leaves a band 6.6 units wide at the top-left and 8.22
    // units thick at the bottom. Any index other than 0 or 1 gives the dot.
    if (index == 0)
    {
        path.startNewSubPath (0.0f, 8.0f);
        path.quadraticTo (9.0f, 37.22f, 18.56f, 37.22f);
        path.quadraticTo (28.0f, 37.22f, 37.12f, 8.0f);
        path.lineTo (30.5f, 8.0f);
        path.quadraticTo (24.0f, 29.0f, 18.56f, 29.0f);
        path.quadraticTo (13.0f, 29.0f, 6.6f, 8.0f);
        path.closeSubPath();
    }
    else if (index == 1)
    {
        path.addRoundedRectangle (15.06f, 6.0f, 7.0f, 19.0f, 2.0f);
    }
    else
    {
        path.addEllipse (14.56f, 0.0f, 8.0f, 5.2f);
    }

    return path;
}
} // namespace

void LookAndFeel_UI2::drawLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool onDark)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto c = colour.withAlpha (1.0f).interpolatedWith (juce::Colours::black, 0.1f);
    const auto d = c.interpolatedWith (juce::Colours::black, 0.5f);

    // Example: an area 20 high gives scale 14 / 37.22 ≈ 0.376, a box about 13.96 by 14, and an
    // offset of about 2.5 in each direction.
    const float scale = area.getHeight() * 0.7f / markHeight;
    const float boxWidth = markWidth * scale;
    const float boxHeight = markHeight * scale;
    const auto placement = juce::AffineTransform::scale (scale).translated (area.getX() + 0.18f * boxWidth,
                                                                            area.getY() + 0.18f * boxHeight);

    // On dark, the bowl is half-transparent c, the bar is palette entry 24 and the dot is c. On
    // light, the bowl and bar are both d and the dot is white.
    const juce::Colour fills[3] = { onDark ? c.withMultipliedAlpha (0.5f) : d, onDark ? palette[24] : d,
                                    onDark ? c : juce::Colours::white };

    for (int i = 0; i < 3; ++i)
    {
        g.setColour (fills[i]);
        g.fillPath (markShape (i), placement);
    }

    const float height = area.getHeight();
    auto bold = pinnedFont (height, juce::Font::bold).withHorizontalScale (0.9f);
    auto plain = pinnedFont (height).withHorizontalScale (0.95f);

    // The words start one box width plus a fifth of the height from the left. In the example above
    // that is 13.96 + 4 units.
    const float vemraX = area.getX() + boxWidth + 0.2f * height;
    const float vemraWidth = bold.getStringWidthFloat ("vemra");

    g.setFont (bold);
    g.setColour (onDark ? c : d);
    // The box is the measured width plus one unit of slack, with no ellipsis.
    g.drawText ("vemra", juce::Rectangle<float> (vemraX, area.getY(), vemraWidth + 1.0f, height),
                juce::Justification::centredLeft, false);

    g.setFont (plain);
    g.setColour (onDark ? palette[24] : d);
    // The second word starts at the first word's measured end, so the two abut with no space, and
    // it takes whatever width is left in the area.
    g.drawText (
        "belmor",
        juce::Rectangle<float> (vemraX + vemraWidth, area.getY(), area.getRight() - vemraX - vemraWidth, height),
        juce::Justification::centredLeft, false);
}

void LookAndFeel_UI2::drawTitledPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    constexpr float corner = 2.5f;
    constexpr float titleHeight = 16.0f;
    const auto colour = findColour (panelColourId);

    juce::Path strip;
    // The 16-unit title strip rounds only its two top corners.
    strip.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), titleHeight, corner, corner, true, true,
                               false, false);
    g.setColour (colour);
    g.fillPath (strip);

    g.setFont (pinnedFont (12.0f, juce::Font::bold));
    g.setColour (colour.contrasting().interpolatedWith (palette[1], 0.1f));
    // The title sits 2 units below the top in a 14-unit box, centred, and is shortened with an
    // ellipsis when too wide.
    g.drawText (title, area.withTrimmedTop (2.0f).withHeight (titleHeight - 2.0f), juce::Justification::centredTop,
                true);

    // The body is the panel colour moved by the difference between entries 1 and 2.
    const auto channel = [] (juce::uint8 base, juce::uint8 plus, juce::uint8 minus) {
        // Each channel is clamped to 0..255. Example: base 200, plus 250, minus 100 gives 350,
        // stored as 255. The panel colour's alpha is kept as is.
        return (juce::uint8) juce::jlimit (0, 255, (int) base + (int) plus - (int) minus);
    };
    const auto tinted = juce::Colour (channel (colour.getRed(), palette[1].getRed(), palette[2].getRed()),
                                      channel (colour.getGreen(), palette[1].getGreen(), palette[2].getGreen()),
                                      channel (colour.getBlue(), palette[1].getBlue(), palette[2].getBlue()),
                                      colour.getAlpha());

    if (! tinted.isTransparent())
    {
        // The body sits below the strip, inset 1 unit at the sides and leaving 2 units at the
        // bottom.
        const auto body = juce::Rectangle<float> (area.getX() + 1.0f, area.getY() + titleHeight, area.getWidth() - 2.0f,
                                                  area.getHeight() - titleHeight - 2.0f);
        // An opaque tint gets a slight brightening toward the top; a partly transparent one is
        // filled flat.
        if (tinted.isOpaque())
            g.setGradientFill (
                juce::ColourGradient::vertical (tinted.brighter (0.04f), body.getY(), tinted, body.getBottom()));
        else
            g.setColour (tinted);

        g.fillRoundedRectangle (body, corner);
        g.setColour (palette[14].withAlpha (0.12f));
        g.drawRoundedRectangle (body, corner, 1.0f);
    }

    g.setColour (colour);
    // The outline is drawn last, over the strip and body, half a unit in so the 1-unit stroke
    // stays inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
}

void LookAndFeel_UI2::drawGradientPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr float corner = 4.0f;

    g.setGradientFill (juce::ColourGradient::vertical (palette[21], area.getY(), palette[22], area.getBottom()));
    g.fillRoundedRectangle (area, corner);

    const auto edge = area.reduced (0.5f);
    // The edge stroke fades from palette entry 14 at 18% alpha at the top to entry 15 at 32% at
    // the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (palette[14].withAlpha (0.18f), edge.getY(),
                                                       palette[15].withAlpha (0.32f), edge.getBottom()));
    g.drawRoundedRectangle (edge, corner, 1.0f);
}
} // namespace Ui
