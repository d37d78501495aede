/*
 * Draws tab-bar buttons: the preferred width comes from tabButtonBestWidth, and drawTabButton
 * paints one button. The front tab gets a flat fill and back tabs get a gradient that runs from
 * the bar's outer edge towards the content. Each tab is a rounded shape that joins its neighbours
 * and is stroked with the bar's outline colour. The label is then laid out horizontally and
 * rotated into place when the tabs run vertically.
 */
#include "workspace/tabs/LookAndFeel_TB.h"

#include "workspace/tabs/TabButtonWidth.h"

namespace Code
{
int LookAndFeel_TB::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // The width rule lives in tabButtonBestWidth, so this override only forwards to it.
    return tabButtonBestWidth (button, tabDepth);
}

void LookAndFeel_TB::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getActiveArea().toFloat();
    const auto colour = button.getTabBackgroundColour();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    // The toggle state marks the current tab, which is drawn flat rather than with a gradient.
    const bool front = button.getToggleState();

    if (front)
    {
        g.setColour (colour);
    }
    else
    {
        // Brighter at the outer edge, darker next to the content.
        const auto outer = colour.brighter (0.2f), inner = colour.darker (0.1f);
        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtBottom:
                // For bottom tabs the outer edge is the bottom, so the gradient starts there and
                // darkens upwards towards the page.
                g.setGradientFill ({ outer, area.getBottomLeft(), inner, area.getTopLeft(), false });
                break;
            case juce::TabbedButtonBar::TabsAtLeft:
                // For left tabs the outer edge is the left side, so the gradient runs left to
                // right.
                g.setGradientFill ({ outer, area.getTopLeft(), inner, area.getTopRight(), false });
                break;
            case juce::TabbedButtonBar::TabsAtRight:
                g.setGradientFill ({ outer, area.getTopRight(), inner, area.getTopLeft(), false });
                break;
            case juce::TabbedButtonBar::TabsAtTop:
            // Top tabs, and any orientation not listed, shade from the top edge down to the
            // content.
            default: g.setGradientFill ({ outer, area.getTopLeft(), inner, area.getBottomLeft(), false }); break;
        }
    }

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    juce::Path shape;
    // The 0.5 offsets put the 1-pixel stroke on pixel centres, and a side joined to a neighbour is
    // pushed out 1 pixel so the outlines overlap. For example, x=10, w=80 joined on the left gives
    // x=9.5 and width 79. Only the top corners can be rounded, and only on a side with no
    // neighbour.
    shape.addRoundedRectangle (area.getX() + 0.5f - (left ? 1.0f : 0.0f), area.getY() + 0.5f,
                               area.getWidth() - 1.0f + (right ? 1.0f : 0.0f), area.getHeight() + 0.5f, 3.0f, 3.0f,
                               ! left, ! right, false, false);
    g.fillPath (shape);
    g.setColour (button.getTabbedButtonBar().findColour (juce::TabbedButtonBar::tabOutlineColourId));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    // The label contrasts with the tab colour, at alpha 0.3 when disabled, 1.0 when hovered or
    // pressed and 0.8 otherwise.
    auto textColour = colour.contrasting().withMultipliedAlpha (! button.isEnabled()             ? 0.3f
                                                                    : isMouseOver || isMouseDown ? 1.0f
                                                                                                 : 0.8f);
    const auto textId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    // A colour set on the bar wins over one set on this look-and-feel, and the computed colour is
    // used only when neither is set.
    if (button.getTabbedButtonBar().isColourSpecified (textId))
        textColour = button.getTabbedButtonBar().findColour (textId);
    else if (isColourSpecified (textId))
        textColour = findColour (textId);

    const bool vertical = orientation == juce::TabbedButtonBar::TabsAtLeft
        || orientation == juce::TabbedButtonBar::TabsAtRight;
    // Length runs along the bar and depth runs across it, so text is laid out as if horizontal.
    // The font height is 60% of the depth, so a depth of 30 gives 18.
    const auto length = vertical ? area.getHeight() : area.getWidth();
    const auto depth = vertical ? area.getWidth() : area.getHeight();

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (button.getButtonText().trim(), juce::Font (depth * 0.6f), textColour);
    juce::TextLayout layout;
    layout.createLayout (text, length);

    auto transform = juce::AffineTransform::translation (area.getX(), area.getY());
    // Left tabs rotate by -90° with the origin at the bottom-left, so text reads bottom to top.
    // Right tabs rotate by +90° from the top-right and read top to bottom.
    if (orientation == juce::TabbedButtonBar::TabsAtLeft)
        transform = juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                        .translated (area.getX(), area.getBottom());
    else if (orientation == juce::TabbedButtonBar::TabsAtRight)
        transform = juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                        .translated (area.getRight(), area.getY());

    // Restores the caller's transform once the label is drawn.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (transform);
    // Centres the text block across the depth: with depth 30 and layout height 20, it starts at
    // y=5.
    layout.draw (g, { 0.0f, (depth - layout.getHeight()) * 0.5f, length, layout.getHeight() });
}
} // namespace Code
