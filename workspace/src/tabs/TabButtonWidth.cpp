/*
 * Works out a tab button's preferred length from its trimmed text at two-thirds of the tab depth,
 * plus overlap padding on both ends and any extra component, clamped to a range scaled by the
 * depth.
 */
#include "workspace/tabs/TabButtonWidth.h"

namespace Code
{

int tabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const auto text = button.getButtonText().trim();
    const juce::Font font ((float) tabDepth * 0.666f);
    int width = font.getStringWidth (text) + 2 * button.getLookAndFeel().getTabButtonOverlap (tabDepth);

    if (auto* extra = button.getExtraComponent())
    {
        const bool sideways = button.getTabbedButtonBar().isVertical();
        width += sideways ? extra->getHeight() : extra->getWidth();
    }

    // Two-character labels may shrink down to the depth itself, so with depth 20 the minimum is 20
    // instead of 41.
    if (text.length() == 2)
        return juce::jlimit (tabDepth, tabDepth * 8, width);

    return juce::jlimit (tabDepth * 2 + 1, tabDepth * 8 + 1, width + 2);
}

} // namespace Code
