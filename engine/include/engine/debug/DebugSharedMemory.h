// The debugger's shared block as one process holds it: the named mapping of the record and
// its two events, the start event (plug-in to harness: "here is a block") and the end
// event (harness to plug-in: "this block is done"). The debugger creates it and owns it;
// the harness opens it by the name it gets on its command line; the plug-in's hosts use
// the debugger's object while they are attached (Debug::Instance).
//
// Each event word carries the number of a block rather than an on/off state, so an answer
// that comes too late for its block can never be taken for the answer to a later one.
#pragma once

#include "engine/debug/DebugState.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <optional>
#include <string>

namespace Debug
{
template <typename Record>
class SharedMemory
{
public:
    using Clock = Platform::SharedEvent::Clock;

    /** A block under a name of its own made from "VemraDebug"; nothing is mapped yet. */
    SharedMemory();

    /** A block under the given name (the harness's side). */
    explicit SharedMemory (std::string name);

    /** Unmaps the block; the creator also removes its name. */
    virtual ~SharedMemory() = default;

    SharedMemory (const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    /** Creates the block, all zeros, readable and writable by this user only, and maps it;
        a block held before is released first. On failure prints "Could not create file
        mapping object (%d).\n" or "Could not map view of file (%d).\n" with the system's
        error number to standard output and returns false. */
    bool create();

    /** Maps the block another process created under this name; false, with the reason in
        getError(), when it is missing, not this user's alone, or not of the record's size. */
    bool open();

    /** Unmaps the block (and removes the name when this object created it). */
    void release();

    /** The mapped record, or null. */
    Record* get() const noexcept { return static_cast<Record*> (memory.data()); }

    const std::string& getName() const noexcept { return name; }
    const std::string& getError() const noexcept { return memory.lastError(); }

    //==========================================================================
    // The plug-in's side of the events.

    /** Hands the next block over and returns its number (never 0). */
    std::uint32_t signalStart() noexcept;

    /** Waits until the harness reports block `number` done; false at the deadline. The first
        `spin` of the wait only watches the word (see Platform::SharedEvent). */
    bool waitForEnd (std::uint32_t number, Clock::time_point deadline,
                     Clock::duration spin = Clock::duration::zero()) noexcept;

    //==========================================================================
    // The harness's side of the events.

    /** Waits until a block other than `lastNumber` is handed over and returns its number;
        nothing at the deadline. */
    std::optional<std::uint32_t> waitForStart (std::uint32_t lastNumber, Clock::time_point deadline) noexcept;

    /** Reports block `number` done. */
    void signalEnd (std::uint32_t number) noexcept;

private:
    std::string name;
    Platform::SharedMemory memory;
    std::uint32_t lastStarted = 0;
};

extern template class SharedMemory<State>;
} // namespace Debug
