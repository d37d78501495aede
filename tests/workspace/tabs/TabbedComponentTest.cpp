/*
 * Tests Code::TabbedComponent's getTabArea, the virtual method that splits the component into the
 * tab strip and the page. By default it cuts the tab depth off the side the tabs are on and
 * removes that side from the outline. A subclass that narrows the strip changes both where the
 * button bar is laid out and what is painted, and snapshot pixels confirm that the outline frames
 * only the three sides away from the tabs.
 */
#include "GuiEnvironment.h"
#include "workspace/tabs/TabbedComponent.h"

#include <gtest/gtest.h>

namespace WorkspaceTest
{
TEST (TabbedComponentTabArea, DefaultCutsTheTabDepthOffTheTabsSideAndDropsThatOutlineSide)
{
    struct Case
    {
        juce::TabbedButtonBar::Orientation orientation;
        juce::Rectangle<int> strip, rest;
        juce::BorderSize<int> outline;
    };

    // For 200 × 100 content and a depth of 30, each orientation takes 30 pixels off its own side.
    // juce::BorderSize is ordered top, left, bottom, right, so the zero lands on the tabs' side.
    const Case cases[] {
        { juce::TabbedButtonBar::TabsAtTop, { 0, 0, 200, 30 }, { 0, 30, 200, 70 }, { 0, 2, 2, 2 } },
        { juce::TabbedButtonBar::TabsAtBottom, { 0, 70, 200, 30 }, { 0, 0, 200, 70 }, { 2, 2, 0, 2 } },
        { juce::TabbedButtonBar::TabsAtLeft, { 0, 0, 30, 100 }, { 30, 0, 170, 100 }, { 2, 0, 2, 2 } },
        { juce::TabbedButtonBar::TabsAtRight, { 170, 0, 30, 100 }, { 0, 0, 170, 100 }, { 2, 2, 2, 0 } },
    };

    // One component serves every case because getTabArea takes the orientation as an argument.
    Code::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.setTabBarDepth (30);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.orientation);
        juce::Rectangle<int> content (0, 0, 200, 100);
        juce::BorderSize<int> outline (2);
        EXPECT_EQ (tabs.getTabArea (content, outline, c.orientation), c.strip);
        EXPECT_EQ (content, c.rest);
        EXPECT_EQ (outline, c.outline);
    }

    // A strip deeper than the content takes all of it.
    juce::Rectangle<int> small (0, 0, 200, 10);
    juce::BorderSize<int> outline (1);
    // A depth of 30 over 10 rows clamps the strip to those 10 rows and leaves the content empty.
    EXPECT_EQ (tabs.getTabArea (small, outline, juce::TabbedButtonBar::TabsAtTop),
               juce::Rectangle<int> (0, 0, 200, 10));
    EXPECT_TRUE (small.isEmpty());
}

namespace
{
// A strip that leaves room at its right, as the code panel's tab strip does.
class NarrowTabs : public Code::TabbedComponent
{
public:
    NarrowTabs() : Code::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

    juce::Rectangle<int> getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline,
                                     juce::TabbedButtonBar::Orientation orientation) override
    {
        // Trims 50 pixels off the right of whatever strip the base class returns.
        return Code::TabbedComponent::getTabArea (content, outline, orientation).withTrimmedRight (50);
    }
};
} // namespace

TEST (TabbedComponentTabArea, LayoutAndPaintingUseTheOverriddenArea)
{
    NarrowTabs tabs;
    tabs.setTabBarDepth (24);
    tabs.setOutline (3);
    tabs.setIndent (2);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0xffff0000));
    tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0xff0000ff));
    juce::Component first, second;
    tabs.addTab ("one", juce::Colour (0xff00ff00), &first, false);
    tabs.addTab ("two", juce::Colour (0xff00ff00), &second, false);
    tabs.setBounds (0, 0, 300, 200);

    // The bar gets 300 − 50 = 250 pixels of width at the tab depth of 24.
    EXPECT_EQ (tabs.getTabbedButtonBar().getBounds(), juce::Rectangle<int> (0, 0, 250, 24));
    // Content: below the strip, minus the outline on three sides, minus the indent.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (5, 26, 290, 169));

    // The page is hidden so the snapshot shows the tab-colour fill painted beneath it.
    first.setVisible (false);
    const auto image = tabs.createComponentSnapshot (tabs.getLocalBounds());
    // x = 275 lies in the 50 pixels trimmed off the strip, so the background colour shows there.
    EXPECT_EQ (image.getPixelAt (275, 10), juce::Colour (0xff0000ff)) << "beside the narrowed strip";
    EXPECT_EQ (image.getPixelAt (150, 100), juce::Colour (0xff00ff00)) << "the tab's own colour inside";

    // The 3-pixel outline frames the page on the three sides away from the tabs.
    const struct
    {
        int x, y;
        bool outline;
        const char* where;
    } probes[] {
        { 0, 100, true, "left edge" },
        { 2, 100, true, "left edge, inner row" },
        { 3, 100, false, "inside the left edge" },
        { 299, 100, true, "right edge" },
        { 296, 100, false, "inside the right edge" },
        { 150, 199, true, "bottom edge" },
        { 150, 196, false, "inside the bottom edge" },
        { 1, 198, true, "bottom left corner" },
        { 298, 198, true, "bottom right corner" },
        { 150, 24, false, "no edge where the strip meets the page" },
    };
    // Each probe expects either red outline or green fill. With a 3-pixel outline, columns 0–2 and
    // 297–299 and rows 197–199 are outline, but row 24 on the tabs' side is not.
    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (p.outline ? 0xffff0000 : 0xff00ff00)) << p.where;
}
} // namespace WorkspaceTest
