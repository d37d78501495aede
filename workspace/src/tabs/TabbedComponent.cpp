/*
 * Lays out and paints a tabbed component: getTabArea cuts the bar's strip from the bounds and
 * zeroes the outline on that side. resized and paint both start from getTabArea, so the bar's
 * bounds, the page bounds and the painted outline agree. setOutline and setIndent keep a copy of
 * the value and also pass it to the base class.
 */
#include "workspace/tabs/TabbedComponent.h"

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

// Takes content and outline by reference: the bar's strip is removed from content and that side's
// outline is cleared. The depth is capped by the space available, so depth 30 in a height of 20
// takes all of it. An unlisted orientation returns an empty rectangle and changes neither
// argument.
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
    // The background fill shows in the strip behind the tabs, since only the page is painted over
    // it.
    g.fillAll (findColour (backgroundColourId));

    auto page = getLocalBounds();
    juce::BorderSize<int> edges (getOutline());
    getTabArea (page, edges, getOrientation());

    // The page takes the current tab's colour so the front tab and its page look joined.
    g.setColour (getTabbedButtonBar().getTabBackgroundColour (getCurrentTabIndex()));
    g.fillRect (page);

    // The outline frames the page on each side but the tabs' one (getTabArea zeroed that);
    // the side strips stop short of the top and bottom ones so a translucent outline colour
    // is not laid twice on the corners.
    const auto top = edges.getTop(), bottom = edges.getBottom();
    const auto sides = page.withTrimmedTop (top).withTrimmedBottom (bottom);
    g.setColour (findColour (outlineColourId));
    g.fillRect (page.withHeight (top));
    // The bottom strip is measured up from the page's bottom edge by the bottom outline thickness.
    g.fillRect (page.withTop (page.getBottom() - bottom));
    g.fillRect (sides.withWidth (edges.getLeft()));
    g.fillRect (sides.withLeft (sides.getRight() - edges.getRight()));
}

void TabbedComponent::resized()
{
    auto content = getLocalBounds();
    juce::BorderSize<int> outline (getOutline());
    getTabbedButtonBar().setBounds (getTabArea (content, outline, getOrientation()));

    // The outline comes off first, then the indent on every side. For example, page (0,30,200,100)
    // with a top-tab outline of 2 and an indent of 4 gives (6,34,188,90).
    content = juce::BorderSize<int> (getIndent()).subtractedFrom (outline.subtractedFrom (content));
    // Every page gets the same bounds; a tab with no content component is skipped.
    for (int i = 0; i < getNumTabs(); ++i)
        if (auto* page = getTabContentComponent (i))
            page->setBounds (content);
}
} // namespace Code
