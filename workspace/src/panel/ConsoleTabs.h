// The console's place among the code panel's tabs: at most one tab, named for the console's
// mode (Output, Errors or Debug) and coloured for it, always the last one and selected when
// it appears. The panel lays itself out again through `relayout` whenever the tabs change.
// Message thread only.
#pragma once

#include "workspace/console/Console.h"
#include "workspace/tabs/TopTabbedComponent.h"

#include <functional>

namespace Code
{
class ConsoleTabs
{
public:
    /** The tabs and the console outlive this. */
    ConsoleTabs (TopTabbedComponent& tabs, Console& console, std::function<void()> relayout);

    /** Shows the console in the mode's tab (none: no tab); the output is cleared unless
        kept or the mode stays. Asked for the mode it already shows, it only brings the
        Errors tab to the front. */
    void setMode (Console::Mode mode, bool keepOutput);
    /** The Errors tab with the log of a failed build and its diagnostics. */
    void showErrors (const juce::String& log);
    /** Clears the output of a console that shows, and leaves the Errors view. */
    void clearOutput();
    /** Closes the Errors tab and clears the console; nothing in any other mode. */
    void leaveErrors();
    /** Closes the console's tab and clears its output, whatever the mode. */
    void close();

private:
    TopTabbedComponent& tabs;
    Console& console;
    std::function<void()> relayout;

    /** True when a console tab shows already (and the Errors tab is brought forward). */
    bool showsAlready (Console::Mode mode);
    void removeTabs (bool selectFirstIfShown);
};
} // namespace Code
