/*
 * Keeps the console's one tab in step with the console's mode. setMode is the main path: it
 * removes any tab showing the console, clears the output on a mode change unless asked to keep it,
 * sets the mode, then appends a tab named and coloured for that mode, selects it and calls
 * relayout. showErrors, clearOutput, leaveErrors and close reuse the same removal, clearing and
 * relayout steps. A console tab is recognised by its name in showsAlready and by its content
 * component in removeTabs.
 */
#include "panel/ConsoleTabs.h"

#include "workspace/console/ConsoleOutput.h"
#include "workspace/look/SharedConstants.h"

#include <utility>

namespace Code
{
namespace
{
const juce::Colour outputTabColour { 0xffc0c0c0 };
const juce::Colour errorsTabColour { 0xfff2b8b8 };

// A tab counts as the console's by its name alone, whatever component it holds.
bool isConsoleTabName (const juce::String& name) { return name == "Debug" || name == "Errors" || name == "Output"; }
} // namespace

ConsoleTabs::ConsoleTabs (TopTabbedComponent& tabComponent, Console& shownConsole, std::function<void()> layOut)
    : tabs (tabComponent), console (shownConsole), relayout (std::move (layOut))
{}

bool ConsoleTabs::showsAlready (Console::Mode mode)
{
    for (const auto& name : tabs.getTabNames())
    {
        if (! isConsoleTabName (name))
            continue;
        // Only the Errors mode pulls the console's tab to the front; in other modes the current
        // selection is left as it is.
        if (mode == Console::errorsMode)
            for (int i = 0; i < tabs.getNumTabs(); ++i)
                if (tabs.getTabContentComponent (i) == &console)
                    tabs.setCurrentTabIndex (i);
        // Returns on the first console-named tab, whether or not its name matches the mode asked
        // for.
        return true;
    }
    return false;
}

void ConsoleTabs::removeTabs (bool selectFirstIfShown)
{
    // Walks from the last tab down, so removing a tab never shifts an index still to be visited.
    for (int i = tabs.getNumTabs(); --i >= 0;)
    {
        if (tabs.getTabContentComponent (i) == &console)
        {
            // Moving the selection to tab 0 before removing the selected console tab leaves a
            // document tab in front.
            if (selectFirstIfShown && tabs.getCurrentTabIndex() == i)
                tabs.setCurrentTabIndex (0);
            tabs.removeTab (i);
        }
    }
}

void ConsoleTabs::setMode (Console::Mode mode, bool keepOutput)
{
    const auto current = console.getMode();
    // With the mode unchanged and a tab already shown there is nothing to rebuild; the none mode
    // has no tab to check.
    if (mode == current && (mode == Console::none || showsAlready (mode)))
        return;

    removeTabs (true);
    // The output is cleared only when the mode really changes, for example Output to Errors with
    // keepOutput false; reloading the same mode keeps it.
    if (mode != current && ! keepOutput)
    {
        console.getOutput().clear();
        console.enableOutput();
    }
    console.setMode (mode);

    switch (mode)
    {
        case Console::outputMode: tabs.addTab ("Output", outputTabColour, &console, false); break;
        case Console::errorsMode: tabs.addTab ("Errors", errorsTabColour, &console, false); break;
        case Console::debugMode:
            // Debug always starts with a cleared console, even when the output is kept.
            console.clear();
            tabs.addTab ("Debug", Colours::debug, &console, false);
            break;
        case Console::none:
        default: relayout(); return;
    }

    // The new tab was appended, so the last index selects it.
    tabs.setCurrentTabIndex (tabs.getNumTabs() - 1);
    relayout();
}

void ConsoleTabs::showErrors (const juce::String& log)
{
    // The mode is set before printing, because a mode change clears the output and would erase the
    // log.
    setMode (Console::errorsMode, false);
    console.getOutput().print (log);
    console.refreshDiagnostics();
}

void ConsoleTabs::clearOutput()
{
    if (console.getMode() == Console::none)
        return;

    console.getOutput().clear();
    console.enableOutput();
    // Leaves the Errors view; in Output or Debug mode the tab stays with its output emptied.
    leaveErrors();
}

void ConsoleTabs::leaveErrors()
{
    if (console.getMode() != Console::errorsMode)
        return;

    console.clear();
    removeTabs (false);
    console.setMode (Console::none);
    relayout();
}

void ConsoleTabs::close()
{
    removeTabs (false);
    console.getOutput().clear();
    console.enableOutput();
    console.setMode (Console::none);
    relayout();
}
} // namespace Code
