// The line a gutter click sends lldb: the file's name alone, in a form lldb reads as one
// name, and nothing a file's name could turn into another command; and a debugger that
// cannot start.
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/debugger/Debugger.h"
#include "workspace/project/ProjectRecord.h"

#include <gtest/gtest.h>

TEST (BreakpointCommand, NamesTheFileByItsNameQuotedOnlyWhereLldbNeedsIt)
{
    struct Case
    {
        const char* path;
        int line;
        const char* command;
    };

    const Case cases[] = {
        { "/home/u/Vemra Projects/src/MyEffect.v", 13, "breakpoint set -f MyEffect.v -l 13" },
        { "/home/u/src/My Effect.v", 1, "breakpoint set -f \"My Effect.v\" -l 1" },
        { "/home/u/src/it's.cpp", 7, "breakpoint set -f \"it's.cpp\" -l 7" },
        { "/home/u/src/a\"b.cpp", 2, "breakpoint set -f ab.cpp -l 2" },
        { "/home/u/src/x`p 1`.cpp", 3, "breakpoint set -f \"xp 1.cpp\" -l 3" },
        { "/home/u/src/evil\nplatform shell id.cpp", 4, "breakpoint set -f \"evilplatform shell id.cpp\" -l 4" },
        { "/home/u/src/back\\slash.v", 5, "breakpoint set -f backslash.v -l 5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (Code::Debugger::breakpointCommand (juce::File (c.path), c.line), c.command);
    }
}

TEST (DebuggerLaunch, ADebuggerThatCannotStartSaysWhyAndFailsTheRun)
{
    TestSupport::TemporaryHome home;
    Code::ProjectRecord project (0);
    Code::Debugger debugger (project, 2, nullptr, { juce::File ("/nonexistent/vemra"), juce::File ("/nonexistent") });

    EXPECT_TRUE (debugger.advance());
    EXPECT_TRUE (debugger.hasFailed());
    EXPECT_EQ (debugger.takeOutput(), "Could not launch debugger: /nonexistent/vemra is missing\n");
    EXPECT_EQ (debugger.getStatusText(), "Initialising... failed.");
    EXPECT_EQ (debugger.getDebuggerProcessId(), 0u);
}
