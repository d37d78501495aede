/*
 * Checks Code::tabButtonBestWidth against a real juce::TabbedButtonBar drawn with LookAndFeel_V3.
 * Each tab's width must fall between bounds expressed in the tab depth: a two-character name may
 * shrink toward the depth, while any other name is held between 2 × depth + 1 and 8 × depth + 1.
 */
#include "workspace/tabs/TabButtonWidth.h"

#include <gtest/gtest.h>

TEST (TabButtonWidth, ATwoCharacterTabMayBeAsNarrowAsTheTabDepthWhileOthersStayWider)
{
    juce::LookAndFeel_V3 look;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&look);
    bar.setBounds (0, 0, 2000, 24);

    const int depth = 24;
    const struct
    {
        const char* name;
        int atLeast, atMost;
    } cases[] = {
        { ".h", depth, 2 * depth },                // below the usual minimum
        { "x", 2 * depth + 1, 2 * depth + 1 },     // short names are widened to the minimum
        { "  x  ", 2 * depth + 1, 2 * depth + 1 }, // the text is trimmed first
        { "Sound.cpp", 2 * depth + 1, 8 * depth + 1 },
        { "AVeryLongFileNameThatWouldNeverFitInATabOfThisDepth.cpp", 8 * depth + 1, 8 * depth + 1 },
    };

    // Tabs are appended at the end (-1) in case order, so the bar's tab i is always cases[i].
    for (int i = 0; i < (int) std::size (cases); ++i)
        bar.addTab (cases[i].name, juce::Colours::white, -1);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        // With depth 24, the bounds are 24–48 for ".h", exactly 49 for the short names and between
        // 49 and 193 for the rest.
        const int width = Code::tabButtonBestWidth (*bar.getTabButton (i), depth);
        EXPECT_GE (width, cases[i].atLeast) << cases[i].name;
        EXPECT_LE (width, cases[i].atMost) << cases[i].name;
    }

    bar.setLookAndFeel (nullptr);
}
