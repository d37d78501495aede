/*
 * Plays an X settings manager on a connection of its own: the constructor makes a 1 x 1 window,
 * claims the _XSETTINGS_S0 selection with it and publishes "Adwaita". setThemeName rebuilds the
 * whole settings block with a raised serial and replaces the window's property; the destructor
 * removes the window and closes the connection. Without a display each call returns at once.
 */
#include "DesktopThemeSettings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

DesktopThemeSettings* DesktopThemeSettings::instance = nullptr;

namespace
{
// Appends the low byte first, matching the LSBFirst byte order the block declares: 0x01020304 goes
// out as 04 03 02 01.
void put32 (std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((unsigned char) (value >> (8 * i)));
}

// Pads the whole buffer, so text starting on a 4-byte boundary ends on one: "Net/ThemeName" (13
// bytes) after a 16-byte header gets 3 zero bytes.
void putPadded (std::vector<unsigned char>& bytes, const std::string& text)
{
    bytes.insert (bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back (0);
}
} // namespace

DesktopThemeSettings::DesktopThemeSettings()
{
    auto* d = XOpenDisplay (nullptr);
    // Leaving display null makes setThemeName and the destructor do nothing.
    if (d == nullptr)
        return;

    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner (d, XInternAtom (d, "_XSETTINGS_S0", False), window, CurrentTime);
    setThemeName ("Adwaita");
}

DesktopThemeSettings::~DesktopThemeSettings()
{
    if (display == nullptr)
        return;

    auto* d = static_cast<Display*> (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

void DesktopThemeSettings::setThemeName (const std::string& name)
{
    if (display == nullptr)
        return;

    // The settings format: byte order, serial, count, then per setting its type, name,
    // last-change serial and value (all little-endian here, padded to 4 bytes).
    ++serial;
    const std::string settingName = "Net/ThemeName";
    std::vector<unsigned char> bytes { LSBFirst, 0, 0, 0 };
    put32 (bytes, serial);
    put32 (bytes, 1);
    bytes.push_back (1); // a string
    bytes.push_back (0);
    // The name's length as a 16-bit little-endian value, low byte first.
    bytes.push_back ((unsigned char) settingName.size());
    bytes.push_back ((unsigned char) (settingName.size() >> 8));
    putPadded (bytes, settingName);
    put32 (bytes, serial);
    put32 (bytes, (std::uint32_t) name.size());
    putPadded (bytes, name);

    auto* d = static_cast<Display*> (display);
    const auto settingsAtom = XInternAtom (d, "_XSETTINGS_SETTINGS", False);
    XChangeProperty (d, window, settingsAtom, settingsAtom, 8, PropModeReplace, bytes.data(), (int) bytes.size());
    // Waits until the server has the new property before returning.
    XSync (d, False);
}
