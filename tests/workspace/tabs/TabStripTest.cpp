// The code panel's tab strip and its tab look, drawn under Xvfb and probed where the look
// fixes a colour.
#include "GuiEnvironment.h"
#include "workspace/tabs/LookAndFeel_TB.h"
#include "workspace/tabs/TopTabbedComponent.h"
#include "WindowLikeLook.h"

#include <gtest/gtest.h>

namespace WorkspaceTest
{
namespace
{
// Writes the image as a PNG under the test binary's screenshots folder. Any earlier file is
// deleted first because juce::FileOutputStream appends to an existing file instead of truncating
// it.
void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (VEMRA_TEST_BINARY_DIR).getChildFile ("tests/workspace/screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// A two-tab strip whose front tab, back tab and outline each have a different colour, so a probed
// pixel shows which of them was drawn.
struct Strip
{
    Code::LookAndFeel_TB look;
    Code::TopTabbedComponent tabs;
    juce::Component first, second;
    const juce::Colour firstColour { 0xff80b8d0 }, secondColour { 0xffa5a5a5 }, outline { 0xff000080 };

    Strip()
    {
        tabs.setLookAndFeel (&look);
        tabs.setTabBarDepth (24);
        tabs.setIndent (4);
        tabs.setColour (juce::TabbedComponent::outlineColourId, outline);
        tabs.getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabOutlineColourId, outline);
        tabs.addTab ("MyEffect.cpp", firstColour, &first, false);
        tabs.addTab (".h", secondColour, &second, false);
        // At 300 × 150 with a depth of 24, the content below the strip is 126 rows high.
        tabs.setBounds (0, 0, 300, 150);
    }

    // Detaches the look so the component is left with no pointer to it.
    ~Strip() { tabs.setLookAndFeel (nullptr); }

    // Clipped to the component at scale 1, so image pixels match component coordinates one to one.
    juce::Image snapshot() { return tabs.createComponentSnapshot (tabs.getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST (TabStrip, TabAreaIsTheTopStripWhateverTheOrientation)
{
    Strip s;
    // TopTabbedComponent ignores the orientation it is given. Every case expects the same top
    // strip, the content below it and an outline with its top side dropped.
    for (auto orientation : { juce::TabbedButtonBar::TabsAtTop, juce::TabbedButtonBar::TabsAtLeft,
                              juce::TabbedButtonBar::TabsAtBottom, juce::TabbedButtonBar::TabsAtRight })
    {
        auto content = s.tabs.getLocalBounds();
        juce::BorderSize<int> outline (1);
        const auto area = s.tabs.getTabArea (content, outline, orientation);
        EXPECT_EQ (area, juce::Rectangle<int> (0, 0, 300, 24));
        EXPECT_EQ (content, juce::Rectangle<int> (0, 24, 300, 126));
        EXPECT_EQ (outline, juce::BorderSize<int> (0, 1, 1, 1));
    }

    // With a picture height of 120, the test expects the outline's bottom to be 30, which is 150 −
    // 120.
    s.tabs.setPicture ({}, 120);
    auto content = s.tabs.getLocalBounds();
    juce::BorderSize<int> outline (1);
    s.tabs.getTabArea (content, outline, juce::TabbedButtonBar::TabsAtTop);
    EXPECT_EQ (outline.getBottom(), 30) << "the outline's bottom reaches up to the content's bottom";

    // At only 10 rows high, the strip takes all 10 and no content is left.
    s.tabs.setBounds (0, 0, 300, 10);
    content = s.tabs.getLocalBounds();
    EXPECT_EQ (s.tabs.getTabArea (content, outline, juce::TabbedButtonBar::TabsAtTop).getHeight(), 10);
    EXPECT_TRUE (content.isEmpty());
}

TEST (TabStrip, ContentIsFilledWithTheFrontTabsColourAndHasRoundedBottomCorners)
{
    Strip s;
    auto image = s.snapshot();
    keepScreenshot (image, "tab-strip");
    EXPECT_EQ (image.getPixelAt (150, 80), s.firstColour) << "the content";
    EXPECT_EQ (image.getPixelAt (0, 80), s.outline) << "the outline on the left";
    // Pixel (0, 149) is the bottom-left corner. The rounding leaves neither the outline colour nor
    // the fill colour there.
    EXPECT_NE (image.getPixelAt (0, 149), s.outline) << "the bottom-left corner is rounded off";
    EXPECT_NE (image.getPixelAt (0, 149), s.firstColour);
    EXPECT_EQ (image.getPixelAt (150, 149), s.outline) << "the bottom edge";

    // Switching tabs refills the content with the new front tab's colour.
    s.tabs.setCurrentTabIndex (1);
    EXPECT_EQ (s.snapshot().getPixelAt (150, 80), s.secondColour);

    // Under another look, the content colour comes from that look rather than from the tab.
    WindowLikeLook windowLook (juce::Colour (0xff203040));
    s.tabs.setLookAndFeel (&windowLook);
    EXPECT_EQ (s.snapshot().getPixelAt (150, 80), juce::Colour (0xff203040)) << "the window look's content colour";
    // The strip's own look is restored before windowLook, a local, is destroyed.
    s.tabs.setLookAndFeel (&s.look);
}

TEST (TabStrip, ListenerHearsEveryTabChangeWithIndexAndName)
{
    Strip s;
    std::vector<std::pair<int, juce::String>> heard;
    // The listener receives the component itself, which is checked to be s.tabs.
    s.tabs.setTabListener ([&] (Code::TopTabbedComponent& tabs, int index, const juce::String& name) {
        EXPECT_EQ (&tabs, &s.tabs);
        heard.emplace_back (index, name);
    });
    s.tabs.setCurrentTabIndex (1);
    s.tabs.setCurrentTabIndex (0);
    // There is one call per change, in order, each with the new front tab's index and name.
    const std::vector<std::pair<int, juce::String>> expected { { 1, ".h" }, { 0, "MyEffect.cpp" } };
    EXPECT_EQ (heard, expected);
}

TEST (TabStrip, PictureIsDrawnBelowTheContentAtTheRight)
{
    Strip s;
    // The picture is a 29 × 5 red image. The probes expect it stretched over a region starting at
    // x = 300 − 155 = 145 and ending above row 191, so it is not drawn at its own size.
    juce::Image picture (juce::Image::RGB, 29, 5, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    s.tabs.setBounds (0, 0, 300, 200);
    s.tabs.setPicture (picture, 160);
    const auto image = s.snapshot();
    keepScreenshot (image, "tab-strip-picture");
    EXPECT_EQ (image.getPixelAt (150, 175), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (285, 185), juce::Colours::red);
    EXPECT_NE (image.getPixelAt (140, 175), juce::Colours::red) << "it starts at width - 155";
    EXPECT_NE (image.getPixelAt (150, 191), juce::Colours::red) << "26 pixels high";
}

TEST (TabLook, FrontTabIsFlatAndBackTabsFadeTowardsTheContent)
{
    Strip s;
    auto image = s.snapshot();
    auto& bar = s.tabs.getTabbedButtonBar();
    // Tab 0 is the front tab because it is current. Tab 1 is behind it.
    const auto front = bar.getTabButton (0)->getBounds(), back = bar.getTabButton (1)->getBounds();

    // A column between the text and the edge of each tab.
    EXPECT_EQ (image.getPixelAt (front.getX() + 4, 6), s.firstColour);
    EXPECT_EQ (image.getPixelAt (front.getX() + 4, 20), s.firstColour);
    // Pixels near the back tab's right edge, at rows 3 and 21, sample the top and bottom of its
    // vertical shading.
    const auto top = image.getPixelAt (back.getRight() - 4, 3), bottom = image.getPixelAt (back.getRight() - 4, 21);
    EXPECT_GT (top.getBrightness(), s.secondColour.getBrightness()) << "brighter at the outer edge";
    EXPECT_LT (bottom.getBrightness(), s.secondColour.getBrightness()) << "darker next to the content";
    EXPECT_EQ (image.getPixelAt (front.getX() + 4, 0), s.outline) << "outlined";
    // Pixel (front.getX(), 0) is the tab's top-left corner, and the rounding leaves it unoutlined.
    EXPECT_NE (image.getPixelAt (front.getX(), 0), s.outline) << "its top corners are rounded";
}

TEST (TabLook, TwoCharacterTabCanBeAsNarrowAsTheDepth)
{
    Strip s;
    auto& bar = s.tabs.getTabbedButtonBar();
    // Tab 1 is named ".h", which is the two-character case.
    const auto narrow = s.look.getTabButtonBestWidth (*bar.getTabButton (1), 24);
    EXPECT_GE (narrow, 24);
    // The limit is 49 = 2 × 24 + 1.
    EXPECT_LT (narrow, 49) << "below the 2 x depth + 1 that any other text gets";
    EXPECT_GE (s.look.getTabButtonBestWidth (*bar.getTabButton (0), 24), 49);
}
} // namespace WorkspaceTest
