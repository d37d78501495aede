// The module registry at process exit, in a program of its own so that its statics are made
// in a known order. Freed memory is filled (and the allocator's per-thread cache is off, so
// every free is filled), so a registry used after its destruction faults instead of
// reading what happens to be left.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

TEST (ModuleRegistry, AStaticObjectMadeBeforeItCanStillUseItWhileTheProcessExits)
{
    Platform::ChildProcess child;
    ASSERT_TRUE (child.startArguments (
        { "env", "MALLOC_PERTURB_=170", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0", VEMRA_REGISTRY_EXIT_PROGRAM },
        Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr));

    EXPECT_EQ (child.readAllProcessOutput(), "found /the/original/Sound.so\n");
    ASSERT_TRUE (child.waitForProcessToFinish (20000));
    EXPECT_EQ (child.getExitCode(), 0u);
}
