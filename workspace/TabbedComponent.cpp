/*
 * Draws and lays out a tabbed panel whose bar strip and outline are found by one shared step,
 * getTabArea, which paint and resized both call so the drawn border and the placed pages agree.
 */
#include "workspace/TabbedComponent.h"

namespace Code
{
TabbedComponent::TabbedComponent (juce::TabbedButtonBar::Orientation orientation) : juce::TabbedComponent (orientation)
{}

void TabbedComponent::setOutline (int newThickness)
{
    outlineThickness = newThickness;
    juce::TabbedComponent::setOutline (newThickness);
}

void TabbedComponent::setIndent (int newIndentSize)
{
    edgeIndent = newIndentSize;
    juce::TabbedComponent::setIndent (newIndentSize);
}

// Cuts the bar's strip from content, never more than content holds, and zeroes the outline on that
// side so no border runs between bar and pages; e.g. a 30-pixel top bar on a 20-pixel-high
// component takes all 20.
juce::Rectangle<int> TabbedComponent::getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline,
                                                  juce::TabbedButtonBar::Orientation orientation)
{
    const auto depth = getTabBarDepth();
    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtTop:
            outline.setTop (0);
            return content.removeFromTop (juce::jmin (depth, content.getHeight()));
        case juce::TabbedButtonBar::TabsAtBottom:
            outline.setBottom (0);
            return content.removeFromBottom (juce::jmin (depth, content.getHeight()));
        case juce::TabbedButtonBar::TabsAtLeft:
            outline.setLeft (0);
            return content.removeFromLeft (juce::jmin (depth, content.getWidth()));
        case juce::TabbedButtonBar::TabsAtRight:
            outline.setRight (0);
            return content.removeFromRight (juce::jmin (depth, content.getWidth()));
        default: return {};
    }
}

void TabbedComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    auto content = getLocalBounds();
    juce::BorderSize<int> outline (getOutline());
    getTabArea (content, outline, getOrientation());

    // Only the area beside the bar gets the current tab's background colour.
    g.reduceClipRegion (content);
    g.fillAll (getTabbedButtonBar().getTabBackgroundColour (getCurrentTabIndex()));

    if (getOutline() > 0)
    {
        // The border is content minus its outline-inset interior, leaving just the ring.
        juce::RectangleList<int> border (content);
        border.subtract (outline.subtractedFrom (content));
        g.reduceClipRegion (border);
        g.fillAll (findColour (outlineColourId));
    }
}

void TabbedComponent::resized()
{
    auto content = getLocalBounds();
    juce::BorderSize<int> outline (getOutline());
    getTabbedButtonBar().setBounds (getTabArea (content, outline, getOrientation()));

    // Pages sit inside the outline, then inside the indent; e.g. 100 wide with outline 2 and
    // indent 3 leaves 90.
    content = juce::BorderSize<int> (getIndent()).subtractedFrom (outline.subtractedFrom (content));
    for (int i = 0; i < getNumTabs(); ++i)
        if (auto* page = getTabContentComponent (i))
            page->setBounds (content);
}
} // namespace Code
