/*
 * Wraps a named block of memory shared with another process, sized for one plain Record, and
 * numbers the hand-overs made through it. One side calls create, which makes a fresh block under
 * the name, and the other calls open on the same name. Every signal and wait goes through get(),
 * so each must follow a successful create or open. signalStart publishes a new number on
 * processStart; the other side watches for it to change and answers by publishing that number on
 * processEnd, which waitForEnd watches.
 */
#include "engine/debug/DebugSharedMemory.h"
#include "platform/Log.h"

#include <type_traits>
#include <utility>

namespace Debug
{
template <typename Record>
SharedMemory<Record>::SharedMemory() : name (Platform::SharedMemory::uniqueName (blockNamePrefix))
{}

template <typename Record>
SharedMemory<Record>::SharedMemory (std::string blockName) : name (std::move (blockName))
{}

template <typename Record>
bool SharedMemory<Record>::create()
{
    static_assert (std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>,
                   "a record shared with another process must be plain bytes");

    // Numbering restarts with each new block, so its first hand-over is number 1.
    lastStarted = 0;

    // A new object is filled with zeros by the system, so the block is not cleared here:
    // that would only make every one of its pages resident.
    if (memory.create (name, sizeof (Record)))
        return true;

    // The log tells which step failed: mapping the view, or creating the mapping object.
    if (memory.lastFailure() == Platform::SharedMemory::Failure::mapping)
        Platform::Log::out ("Could not map view of file (" + std::to_string (memory.errorNumber()) + ").\n");
    else
        Platform::Log::out ("Could not create file mapping object (" + std::to_string (memory.errorNumber()) + ").\n");

    return false;
}

template <typename Record>
bool SharedMemory<Record>::open()
{
    return static_cast<bool> (memory.open (name, sizeof (Record)));
}

template <typename Record>
void SharedMemory<Record>::release()
{
    memory.release();
}

template <typename Record>
std::uint32_t SharedMemory<Record>::signalStart() noexcept
{
    // 0 is what a fresh block holds: it never names a block.
    if (++lastStarted == 0)
        lastStarted = 1;

    Platform::SharedEvent (get()->processStart).publish (lastStarted);
    return lastStarted;
}

template <typename Record>
bool SharedMemory<Record>::waitForEnd (std::uint32_t number, Clock::time_point deadline, Clock::duration spin) noexcept
{
    return Platform::SharedEvent (get()->processEnd).waitUntilEquals (number, deadline, spin);
}

template <typename Record>
std::optional<std::uint32_t> SharedMemory<Record>::waitForStart (std::uint32_t lastNumber,
                                                                 Clock::time_point deadline) noexcept
{
    return Platform::SharedEvent (get()->processStart).waitUntilDiffers (lastNumber, deadline);
}

template <typename Record>
void SharedMemory<Record>::signalEnd (std::uint32_t number) noexcept
{
    Platform::SharedEvent (get()->processEnd).publish (number);
}

template class SharedMemory<State>;
} // namespace Debug
