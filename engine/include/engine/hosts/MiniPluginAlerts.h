// The warnings a mini-plugin host shows when a load that is not quiet fails. They go
// through this interface so that the plug-in window can show them as dialogs and tests can
// answer them; until a window installs its own, they are written to standard error.
#pragma once

#include <juce_core/juce_core.h>

namespace Engine
{
class MiniPluginAlerts
{
public:
    virtual ~MiniPluginAlerts() = default;

    /** Shows a warning with the given title and text; must not wait for the user. */
    virtual void showWarning (const juce::String& title, const juce::String& text) = 0;

    /** The alerts every host uses. */
    static MiniPluginAlerts& get();

    /** Installs the alerts every host uses from now on, or the standard-error ones for null.
        The caller keeps them alive until it installs others; message thread only. */
    static void set (MiniPluginAlerts* alerts);
};
} // namespace Engine
