// A look the code panel's parts take for the plug-in window's own, which lives above this
// folder: it implements Code::WindowLook with the tab-content colour a test chooses.
#pragma once

#include "workspace/look/WindowLook.h"

namespace WorkspaceTest
{
class WindowLikeLook : public juce::LookAndFeel_V3, public Code::WindowLook
{
public:
    explicit WindowLikeLook (juce::Colour tabContentToUse = juce::Colour (0xfff5f5f5)) : tabContent (tabContentToUse) {}

    juce::Colour getTabContentColour() const override { return tabContent; }

private:
    juce::Colour tabContent;
};
} // namespace WorkspaceTest
