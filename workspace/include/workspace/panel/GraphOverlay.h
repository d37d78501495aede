// The signal-graph overlay the code panel lays over its first editor. The panel only
// places, shows and hides it; what it draws comes with the signal graphs. This base draws
// nothing and never holds data.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Code
{
class GraphOverlay : public juce::Component
{
public:
    GraphOverlay() { setInterceptsMouseClicks (false, false); }

    /** True when any series holds data. */
    virtual bool hasData() const { return false; }
    /** Empties every series. */
    virtual void clearAll() {}
};
} // namespace Code
