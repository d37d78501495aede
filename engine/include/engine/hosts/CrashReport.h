// What the mini-plugin hosts print when a guarded export fails: the short symbolised
// report of a fault, the "Crash in" line, and the note for an export that is missing.
// Formatting one symbolises the faulting address (reading the module from disk and /proc)
// and writes to standard output, so it runs only on the message thread: a call that failed
// there is reported at once; one that failed on the audio thread is only recorded in the
// status's PendingReport, and the next status call on the message thread prints it.
#pragma once

#include "engine/hosts/PluginStatus.h"
#include "platform/CrashGuard.h"

#include <cstdint>
#include <string>

namespace Engine
{
/** The thread a guarded call runs on, named by its caller: the block path (a host's
    process and getDebugData, and the effect's per-block rate) says audio; everything else
    is called on the message thread. */
enum class CallThread
{
    message,
    audio
};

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

    /** Handles a guarded call that faulted: sets status 9 and returns 9, and prints the
        report (left out while a debugger is attached, which has already seen the fault) and
        the "Crash in" line to standard output; on the audio thread only records them for
        printPending. label must be of static storage. */
    static int crashed (PluginStatus& status, CallThread thread, const char* label, const Platform::Fault& fault,
                        std::uintptr_t entry);

    /** Handles a call to an export the library does not have: sets status 6 and returns 6,
        and prints "Could not find <label> function (<name>):\n <error number>" to standard
        output (on the audio thread: records it for printPending). label must be of static
        storage. */
    static int missingExport (PluginStatus& status, CallThread thread, const char* label);

    /** Message thread: says that an optional export is missing, in missingExport's words,
        without touching the status. */
    static void noteMissingExport (const PluginStatus& status, const char* label);

    /** Audio thread: records a text of static storage for printPending to print as it is. */
    static void postText (PluginStatus& status, const char* text);

    /** Message thread: prints the report the audio thread recorded, if one waits, naming
        the mini-plugin by its current name; then says how many reports were left out while
        it waited. Call it before the library or the name changes. */
    static void printPending (PluginStatus& status);
};
} // namespace Engine
