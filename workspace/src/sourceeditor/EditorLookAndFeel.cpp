/*
 * Custom drawing of the editor's scrollbars and table headers. The scrollbar thumb is a rounded
 * bar inset from the track, and the track gets a dark backdrop and a stronger thumb while it is
 * hovered or pressed. Table headers draw only a bottom rule; each column shows a hover or press
 * tint, an optional sort arrow on the right, and its name in bold.
 */
#include "workspace/sourceeditor/EditorLookAndFeel.h"

#include "workspace/look/SharedConstants.h"

namespace Code
{
void Editor::LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                         bool vertical, int thumbStart, int thumbSize, bool isMouseOver,
                                         bool isMouseDown)
{
    const bool active = isMouseOver || isMouseDown;
    auto thumbColour = bar.findColour (juce::ScrollBar::thumbColourId, true);

    if (active)
    {
        // The bar lies over the text; under the mouse it shows where it is.
        g.setColour (juce::Colour (0xff303030));
        g.fillRect (x, y, width, height);
        // Doubling the alpha makes the thumb more opaque while it is under the mouse.
        thumbColour = thumbColour.withMultipliedAlpha (2.0f);
    }

    // With no thumb, only the backdrop (if active) is drawn.
    if (thumbSize <= 0)
        return;

    // The thumb is inset by a quarter of the bar's thickness on every side, so it is half as thick
    // as the bar. A 12-pixel bar gives an inset of 3, a thickness of 6 and a corner radius of 3,
    // which makes the ends fully round.
    const auto indent = (float) (vertical ? width : height) * 0.25f;
    const auto thickness = (float) (vertical ? width : height) - 2.0f * indent;
    const auto thumb = vertical ? juce::Rectangle<float> ((float) x + indent, (float) thumbStart + indent, thickness,
                                                          (float) thumbSize - 2.0f * indent)
                                : juce::Rectangle<float> ((float) thumbStart + indent, (float) y + indent,
                                                          (float) thumbSize - 2.0f * indent, thickness);
    juce::Path path;
    path.addRoundedRectangle (thumb, thickness * 0.5f);

    g.setColour (thumbColour);
    g.fillPath (path);
    // The outline contrasts more with the thumb while the bar is active.
    g.setColour (thumbColour.contrasting (active ? 0.2f : 0.1f));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void Editor::LookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // Only a 1-pixel line along the bottom edge; the rest of the header stays unpainted.
    g.fillRect (0, header.getHeight() - 1, header.getWidth(), 1);
}

void Editor::LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                 const juce::String& columnName, int, int width, int height,
                                                 bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (isMouseDown)
        g.fillAll (juce::Colour (0x8899aadd));
    else if (isMouseOver)
        g.fillAll (juce::Colour (0x5599aadd));

    auto area = juce::Rectangle<int> (width, height).reduced (4, 0);

    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        // The arrow takes a square on the right whose side is half the header height, inset by 2
        // pixels, and the name is fitted into what is left.
        const auto arrowArea = area.removeFromRight (height / 2).reduced (2).toFloat();
        juce::Path arrow;
        const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        // Sorted forwards puts the apex at the top, so the arrow points up; sorted backwards flips
        // it to point down.
        arrow.addTriangle (arrowArea.getCentreX(), forwards ? arrowArea.getY() : arrowArea.getBottom(),
                           arrowArea.getRight(), forwards ? arrowArea.getBottom() : arrowArea.getY(), arrowArea.getX(),
                           forwards ? arrowArea.getBottom() : arrowArea.getY());
        g.setColour (juce::Colour (0x99000000));
        g.fillPath (arrow);
    }

    g.setColour (Colours::debug);
    // The name is drawn in bold at half the header height, on a single line.
    g.setFont (juce::Font ((float) height * 0.5f, juce::Font::bold));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}
} // namespace Code
