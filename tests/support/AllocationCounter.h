// Counts heap allocations made on chosen threads. A program that links this object has its
// global allocation functions replaced; they count only on a thread inside a
// CountedAllocations scope, so every other test of the program is unaffected.
#pragma once

namespace TestSupport
{
/** Allocations counted since the last reset, on every thread. */
int countedAllocations() noexcept;
void resetAllocationCount() noexcept;

/** Counts the allocations of the calling thread while it exists. */
struct CountedAllocations
{
    CountedAllocations() noexcept;
    ~CountedAllocations();
    CountedAllocations (const CountedAllocations&) = delete;
    CountedAllocations& operator= (const CountedAllocations&) = delete;
};
} // namespace TestSupport
