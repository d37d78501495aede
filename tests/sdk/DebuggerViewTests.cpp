// The debugger's display rules (include/vemra.lldb) as the step debugger loads them: a
// program built with debug information is stopped by Debian's lldb and its DSP objects are
// shown by their summaries.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using testing::HasSubstr;

TEST (DebuggerView, SignalsShowTheirValueAndObjectsTheirInputsAndOutputs)
{
    TestSupport::TemporaryFolder folder;
    const auto program = folder.path() / "view";
    const auto built = TestSupport::runTool (
        { TestSupport::clangxx(), "-std=c++17", "-g", "-O0", "-isystem", TestSupport::sdkIncludeFolder().string(),
          (TestSupport::sourceFolder() / "tests/sdk/fixtures/DebuggerView.cpp").string(), "-o", program.string() });
    ASSERT_EQ (built.exitCode, 0) << built.output;

    const auto rules = TestSupport::sdkIncludeFolder() / "vemra.lldb";
    const auto run = TestSupport::runTool ({ "lldb-14", "--batch", "--no-lldbinit", "-o",
                                             "command source \"" + rules.string() + "\"", "-o",
                                             "breakpoint set -p \"stop here\"", "-o", "run", "-o",
                                             "frame variable level pitch twice constant input", program.string() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_THAT (run.output, HasSubstr ("(vemra::signal) level = 0.25\n"));
    EXPECT_THAT (run.output, HasSubstr ("(vemra::Frequency) pitch = 440\n"));
    EXPECT_THAT (run.output, HasSubstr ("(vemra::Modifier = [3, 6])"));
    EXPECT_THAT (run.output, HasSubstr ("(vemra::Generator = [1.5])"));
    EXPECT_THAT (run.output, HasSubstr ("(vemra::Input) input = [-2]\n"));
}
} // namespace
