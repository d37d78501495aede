// What the analysis window asks of X11 about its own top-level window: the theme variant the
// window manager may follow for its title bar, and the state the window log records. Only
// windows of this process are ever passed here (the separate window's own peer), never the
// plug-in's window, which is a child of the host's, nor any other program's.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>

namespace Ui
{
class NativeWindow
{
public:
    struct State
    {
        juce::Rectangle<int> rect; // relative to the root window
        bool mapped = false;
    };

    /** Sets _GTK_THEME_VARIANT ("dark" or "light", UTF8_STRING) on the window; true when the
        property reads back so. Whether the title bar follows is the window manager's. */
    static bool setThemeVariant (unsigned long window, bool dark);

    /** The window's _GTK_THEME_VARIANT, empty when it has none. */
    static std::string getThemeVariant (unsigned long window);

    /** Where the window lies on the root window and whether it is mapped; nothing when the
        display cannot be opened or the window is gone. */
    static std::optional<State> describe (unsigned long window);
};
} // namespace Ui
