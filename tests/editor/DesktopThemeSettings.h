// The desktop's theme as an X settings manager publishes it: a window of our own owns the
// _XSETTINGS_S0 selection and carries "Net/ThemeName" in its _XSETTINGS_SETTINGS property,
// which JUCE reads when it opens the display and again on every change. Created before JUCE
// starts, so the window under test follows a real desktop theme change. Every program on the
// display hears that change, so it is made only on a display of the test's own.
#pragma once

#include <string>

class DesktopThemeSettings
{
public:
    /** Opens its own display connection and takes the selection; does nothing without one. */
    DesktopThemeSettings();
    ~DesktopThemeSettings();

    /** Publishes a new theme name; JUCE hears of it through its X events. */
    void setThemeName (const std::string& name);

    /** The one instance of the test program, or null when the program does not own the
        display's theme: only a program started with this variable set makes one (a test runs
        such a copy on a display of its own). */
    static DesktopThemeSettings* instance;
    static constexpr const char* enableVariable = "VEMRA_OWN_DESKTOP_THEME";

private:
    void* display = nullptr;
    unsigned long window = 0;
    unsigned int serial = 0;
};
