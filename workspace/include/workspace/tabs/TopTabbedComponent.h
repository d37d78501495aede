// The code panel's tab component: the tab strip always along the top, content with rounded
// bottom corners, a listener told of every tab change, and an optional picture drawn below
// the content.
#pragma once

#include "workspace/tabs/TabbedComponent.h"

#include <functional>

namespace Code
{
class TopTabbedComponent : public TabbedComponent
{
public:
    /** Told the component, the new tab's index and its name. */
    using TabListener = std::function<void (TopTabbedComponent&, int, const juce::String&)>;

    TopTabbedComponent();

    void setTabListener (TabListener listener) { tabListener = std::move (listener); }

    /** A picture drawn under the content's bottom edge at `contentBottom` (0: none). */
    void setPicture (const juce::Image& newPicture, int newContentBottom);
    int getContentBottom() const noexcept { return contentBottom; }

    /** The top strip of the content, whatever the orientation; the outline loses its top
        edge, and its bottom edge reaches up to contentBottom when that is set. */
    juce::Rectangle<int> getTabArea (juce::Rectangle<int>& content, juce::BorderSize<int>& outline,
                                     juce::TabbedButtonBar::Orientation orientation) override;

    void paint (juce::Graphics&) override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

private:
    TabListener tabListener;
    juce::Image picture;
    int contentBottom = 0;
};
} // namespace Code
