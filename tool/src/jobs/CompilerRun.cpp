// Compiler runs through the platform's child process, which gives the child its working
// folder at creation; the tool's own current folder never changes. The compilers stay in the
// tool's process group: a plug-in that ends the tool's group ends its compiles with it, so
// none goes on writing into the cache after its tool is gone.
#include "tool/jobs/CompilerRun.h"

#include "files/ToolError.h"
#include "platform/ChildProcess.h"
#include "records/Utf8Stream.h"

namespace Tarpo
{
namespace
{
std::vector<std::string> toStdStrings (const juce::StringArray& texts)
{
    std::vector<std::string> result;

    for (const auto& text : texts)
        result.push_back (text.toStdString());

    return result;
}

// The compiler prints the private copies' paths; the user knows the workspace's.
juce::String rewriteForUser (juce::String output, const juce::File& buildRoot, const juce::File& workspace,
                             const juce::File& sdkFolder, const juce::File& extensionFolder)
{
    if (buildRoot == juce::File())
        return output;

    const auto project = workspace.getChildFile ("project");
    rewriteCompilerPaths (output, buildRoot.getChildFile ("compile"), project);
    rewriteCompilerPaths (output, buildRoot, workspace);

    if (sdkFolder != juce::File())
        rewriteCompilerPaths (output, sdkFolder, workspace.getChildFile ("sdk"));

    if (extensionFolder != juce::File())
        rewriteCompilerPaths (output, extensionFolder, project);

    return output;
}
} // namespace

DriverOutput runDriver (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    Platform::ChildProcess driver;

    if (arguments.isEmpty()
        || ! driver.startArguments (toStdStrings (arguments),
                                    Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr
                                        | Platform::ChildProcess::inCallersGroup,
                                    workingFolder.getFullPathName().toStdString()))
        fail ("Could not launch compiler");

    const auto bytes = driver.readAllProcessOutput();
    driver.waitForProcessToFinish (-1);
    return { driver.getExitCode(), MiniPlugin::Utf8Stream::decode (bytes) };
}

void runCompiler (const juce::StringArray& arguments, const juce::File& workingFolder, const juce::File& buildRoot,
                  const juce::File& workspace, const juce::File& sdkFolder, const juce::File& extensionFolder)
{
    const auto run = runDriver (arguments, workingFolder);

    if (run.exitCode == 0)
        return;

    const auto output = rewriteForUser (run.text, buildRoot, workspace, sdkFolder, extensionFolder);
    fail (output.isEmpty() ? juce::String ("Compiler failed") : output);
}

void rewriteCompilerPaths (juce::String& text, const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();

    text = text.replace (fromPath, toPath)
               .replace (fromPath.replaceCharacter ('\\', '/'), toPath.replaceCharacter ('\\', '/'));
}
} // namespace Tarpo
