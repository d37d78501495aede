// JUCE's tabbed component with the computation of its tab strip's area made overridable,
// so that a tab strip can take a shape of its own while the content keeps JUCE's layout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{
class TabbedComponent : public juce::TabbedComponent
{
public:
    explicit TabbedComponent (juce::TabbedButtonBar::Orientation orientation);

    /** Cuts the tab strip off the content rectangle and returns it. The default cuts
        min(tab depth, content extent) off the side the tabs are on and sets the outline's
        thickness on that side to 0; an orientation it does not know gives an empty strip. */
    virtual juce::Rectangle<int> getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline,
                                             juce::TabbedButtonBar::Orientation orientation);

    /** As JUCE's setters; the values are kept here too because JUCE has no getters for
        them and the layout needs them. JUCE's setters are not virtual: call these through
        a Code::TabbedComponent, since a call through a juce::TabbedComponent& changes
        JUCE's copy only and layout and painting here would keep the old values. */
    void setOutline (int newThickness);
    void setIndent (int newIndentSize);
    int getOutline() const noexcept { return outlineThickness; }
    int getIndent() const noexcept { return edgeIndent; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // JUCE's defaults.
    int outlineThickness = 1, edgeIndent = 0;
};
} // namespace Code
