/*
 * Top-tab variant that paints the page as a panel with rounded bottom corners under the bar. It
 * can reserve a strip below the content to show a picture. setPicture stores the image and content
 * bottom, then lays out and repaints. Tab changes are forwarded to the tabListener callback when
 * one is set.
 */
#include "workspace/tabs/TopTabbedComponent.h"

#include "workspace/look/WindowLook.h"

namespace Code
{
TopTabbedComponent::TopTabbedComponent() : TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

void TopTabbedComponent::setPicture (const juce::Image& newPicture, int newContentBottom)
{
    picture = newPicture;
    contentBottom = newContentBottom;
    // The relayout applies the new bottom outline to page bounds, and the repaint shows the
    // picture.
    resized();
    repaint();
}

juce::Rectangle<int> TopTabbedComponent::getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline,
                                                     juce::TabbedButtonBar::Orientation)
{
    outline.setTop (0);
    // A contentBottom of 0, or one at or below the component's bottom, reserves nothing. Height
    // 400 with contentBottom 360 gives a bottom outline of 40.
    if (contentBottom != 0 && contentBottom < getHeight())
        outline.setBottom (getHeight() - contentBottom);
    return content.removeFromTop (juce::jmin (getTabBarDepth(), content.getHeight()));
}

void TopTabbedComponent::paint (juce::Graphics& g)
{
    auto content = getLocalBounds();
    juce::BorderSize<int> outline (getOutline());
    getTabArea (content, outline, getOrientation());

    juce::Path shape;
    // The top corners stay square where the panel meets the tabs, and the -0.5 pulls its top edge
    // half a pixel up under the bar.
    shape.addRoundedRectangle ((float) content.getX() + 0.5f, (float) content.getY() - 0.5f,
                               (float) content.getWidth() - 1.0f, (float) content.getHeight(), 4.0f, 4.0f, false, false,
                               true, true);

    const auto* windowLook = WindowLook::find (getLookAndFeel());
    // A WindowLook look-and-feel supplies the panel colour; otherwise the current tab's background
    // is used.
    g.setColour (windowLook != nullptr ? windowLook->getTabContentColour()
                                       : getTabbedButtonBar().getTabBackgroundColour (getCurrentTabIndex()));
    g.fillPath (shape);

    // The stroke is always 1 pixel, whatever the outline thickness, and is skipped when the
    // thickness is zero or less.
    if (getOutline() > 0)
    {
        g.setColour (findColour (outlineColourId));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }

    // The picture is stretched, ignoring its aspect ratio, into a 145×26 box ending 10 pixels from
    // the right edge and starting 3.5 pixels below contentBottom.
    if (picture.isValid() && contentBottom != 0)
        g.drawImage (picture,
                     juce::Rectangle<float> ((float) getWidth() - 155.0f, (float) contentBottom + 3.5f, 145.0f, 26.0f),
                     juce::RectanglePlacement::stretchToFit);
}

void TopTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    if (tabListener)
        tabListener (*this, newCurrentTabIndex, newCurrentTabName);
}
} // namespace Code
