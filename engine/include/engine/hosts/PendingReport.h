// What the audio thread keeps of a failed call into a mini-plugin until the message thread
// prints it: the audio thread may not format text or write to a stream, so it only copies
// a few words into this preallocated record and publishes them with one atomic store. The
// next status call on the message thread takes the record and prints the report
// (CrashReport::printPending).
//
// One report waits at a time. A report posted while another waits is counted and left out,
// except that a fault takes the place of a waiting note (a missing export or a failed
// block's text), since the fault is what stopped the mini-plugin. Posting never allocates,
// waits or makes a system call, from any thread.
#pragma once

#include "platform/CrashGuard.h"

#include <atomic>
#include <cstdint>

namespace Engine
{
class PendingReport
{
public:
    enum class Kind
    {
        fault,         // a fault or escaping exception: the crash report and the "Crash in" line
        missingExport, // a call to an export the library lacks
        text           // a text of static storage, printed as it is
    };

    /** Plain data: everything the report is later formatted from. */
    struct Entry
    {
        Kind kind = Kind::text;
        const char* label = nullptr; // the call's label, or the text; static storage
        Platform::Fault fault;
        std::uintptr_t entry = 0; // the export the call went to
        int errorNumber = 0;      // errno of the calling thread, for a missing export
    };

    /** Stores the entry for the message thread. Returns false when another report waits
        (the new one is then counted and dropped). */
    bool post (const Entry& entry) noexcept;

    /** Message thread: moves the waiting entry into entry and the number of reports left out
        since the last take into leftOut. False, touching neither, when nothing waits. */
    bool take (Entry& entry, int& leftOut) noexcept;

    /** True while a report waits to be taken. */
    bool isPending() const noexcept;

private:
    enum State
    {
        empty,
        writing,
        waitingNote,
        waitingFault,
        reading
    };

    std::atomic<int> state { empty };
    Entry stored;
    std::atomic<int> leftOutCount { 0 };
};
} // namespace Engine
