// Verb dispatch and the failure boundary of the process.
#include "tool/front/ToolMain.h"

#include "tool/build/MiniPluginBuild.h"
#include "tool/jobs/SourceEmbeddingJob.h"
#include "tool/probe/MiniPluginProbe.h"
#include "tool/project/ProjectRecovery.h"
#include "tool/session/LivePreparation.h"
#include "tool/session/SessionVerbs.h"
#include "files/ToolError.h"

#include <cstdio>
#include <exception>

namespace Tarpo
{
namespace
{
// There is one run overload for each alternative of Command, and std::visit in runCommand picks
// the overload by type. A new alternative without an overload therefore fails to compile.
void run (const PrepareArguments& arguments)
{
    prepareLiveSession (arguments.target, arguments.workspace, arguments.compiler, arguments.adapterFolder,
                        arguments.channelHeader, arguments.buffered, arguments.optimisation);
}
void run (const InstallArguments& arguments) { installProxy (arguments.workspace); }
void run (const RestoreArguments& arguments) { restoreOrDeploy (arguments.workspaceOrSessionFile, arguments.deploy); }
void run (const RebuildArguments& arguments) { rebuildWorkspace (arguments.workspace, arguments.optimisation); }

void run (const BundleArguments& arguments) { runBundleJob (arguments.job); }

void run (const InspectArguments& arguments) { inspectMiniPlugin (arguments.binary, arguments.output); }

// The manifest that recovery returns is for callers inside the tool; the verb prints nothing.
void run (const RecoverArguments& arguments) { recoverEmbeddedProject (arguments.binary, arguments.destination); }

int reportFailure (const char* message)
{
    // Writes the message and then a newline, and flushes at once because the process exits right
    // after.
    std::fputs (message, stderr);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
    // Every failure exits with code 1.
    return 1;
}
} // namespace

void runCommand (const Command& command)
{
    std::visit ([] (const auto& arguments) { run (arguments); }, command);
}

int runToolMain (const juce::StringArray& arguments)
{
    try
    {
        runCommand (parseCommandLine (arguments));
        // Output is flushed before the success code is returned, so nothing printed is lost.
        std::fflush (stdout);
        return 0;
    }
    catch (const std::exception& error)
    {
        // Catches the std::runtime_error raised by fail and the std::bad_alloc thrown by Sha256,
        // printing the message as it stands.
        return reportFailure (error.what());
    }
    catch (...)
    {
        return reportFailure ("Vemra Tarpo failed with an unexpected error");
    }
}
} // namespace Tarpo
