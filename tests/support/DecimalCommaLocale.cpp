/*
 * Builds the locale with localedef into the temporary folder, points LOCPATH at that folder only
 * around the setlocale call, then checks how snprintf writes 0.5. A step that fails records its
 * problem and returns early, leaving inEffect false.
 */
#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TestSupport
{
DecimalCommaLocale::DecimalCommaLocale()
{
    // The current locale's name is saved so the destructor can restore it.
    if (const char* current = std::setlocale (LC_ALL, nullptr))
        previous = current;

    const auto localeFolder = folder.path() / "de_DE.UTF-8";
    const auto command = "localedef -i de_DE -f UTF-8 '" + localeFolder.string() + "' >/dev/null 2>&1";
    if (std::system (command.c_str()) != 0)
    {
        problem = "localedef could not build de_DE.UTF-8 (are libc-bin and locales installed?)";
        return;
    }

    ::setenv ("LOCPATH", folder.path().c_str(), 1);
    // LOCPATH is unset right after this call, so only this lookup searches the temporary folder.
    const bool set = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv ("LOCPATH");
    if (! set)
    {
        problem = "setlocale refused the locale localedef built";
        return;
    }

    char comma[8] {};
    std::snprintf (comma, sizeof (comma), "%.1f", 0.5);
    inEffect = std::strcmp (comma, "0,5") == 0;
    if (! inEffect)
        problem = std::string ("the locale is set but printf wrote ") + comma;
}

// Falls back to "C" when the query for the earlier locale returned null.
DecimalCommaLocale::~DecimalCommaLocale() { std::setlocale (LC_ALL, previous.empty() ? "C" : previous.c_str()); }
} // namespace TestSupport
