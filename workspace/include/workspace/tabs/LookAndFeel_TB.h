// The code panel's tab buttons when the window does not use its own look: rounded tops, a
// soft gradient on the back tabs, and the shared width rule.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{
class LookAndFeel_TB : public juce::LookAndFeel_V3
{
public:
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
};
} // namespace Code
