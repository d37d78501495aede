// A host's audio thread sets values and programs into LivePendingControls while other
// writers and the worker's taker run: it allocates nothing. The counting allocator replaces
// malloc, so sanitizer builds leave this file out.
#include "LivePendingWriters.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (LivePendingControlsAllocation, TheAudioThreadsWritesAllocateNothing)
{
    TestSupport::resetAllocationCount();
    const auto run = LivePendingWriters::run<TestSupport::CountedAllocations>();
    EXPECT_EQ (TestSupport::countedAllocations(), 0);
    EXPECT_FALSE (run.taken.empty());
}
