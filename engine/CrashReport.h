// What the mini-plugin hosts print when a guarded export fails: the short symbolised
// report of a fault, the "Crash in" line, and the note for an export that is missing.
// Everything here runs after the guard has returned, in ordinary code on the calling
// thread (the audio thread included): a crash is the one time it may allocate and print.
#pragma once

#include "engine/PluginStatus.h"
#include "platform/CrashGuard.h"

#include <cstdint>
#include <string>

class CrashReport
{
public:
    /** The report of a fault: "Exception 0x%x:\n", the description of its code, then one
        line for the faulting frame. A C++ exception has no faulting instruction; its frame
        is the export that let it escape (entry). */
    static std::string describe (const Platform::Fault& fault, std::uintptr_t entry);

    /** The description of the fault's code, ending in a line feed; "No error information
        available.\n" for codes that have none. An access violation names the faulting
        instruction relative to its own module, the address touched and how it was touched. */
    static std::string describeCode (const Platform::Fault& fault);

    /** "0x<address in its module>: <function>(...) in <module file>\n"; "??" stands for a
        function that cannot be named. */
    static std::string frameLine (std::uintptr_t address);

    /** "Crash in <label>() function (<name>): Error <error number>\n". */
    static std::string crashLine (const char* label, const char* name, int errorNumber);

    /** Handles a guarded call that faulted: prints the report (left out while a debugger
        is attached, which has already seen the fault) and the "Crash in" line to standard
        output, sets status 9 and returns 9. */
    static int crashed (PluginStatus& status, const char* label, const Platform::Fault& fault, std::uintptr_t entry);

    /** Handles a call to an export the library does not have: prints "Could not find
        <label> function (<name>):\n <error number>" to standard output, sets status 6 and
        returns 6. */
    static int missingExport (PluginStatus& status, const char* label);
};
