// Runs the toolchain's compiler driver for a build and turns its failure into an error
// whose text names the user's files rather than the build's private copies.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** What a finished driver run left: its exit code and its output (standard output and
    standard error together, as UTF-8 text). */
struct DriverOutput
{
    juce::uint32 exitCode = 0;
    juce::String text;
};

/** Runs arguments[0] with the rest of the arguments in the working folder (set for the
    child alone) and waits for it without limit. Raises "Could not launch compiler" when
    there are no arguments or the program cannot be started. */
DriverOutput runDriver (const juce::StringArray& arguments, const juce::File& workingFolder);

/** Runs arguments[0] (the driver) with the rest of the arguments in the working folder and
    waits for it. The working folder is set for the child alone, so any number of threads
    may compile at once. When the driver exits with a code other than 0, raises its output
    (standard output and standard error together) with the build's folders rewritten:
    buildRoot/compile and then buildRoot become the workspace's "project" folder and the
    workspace, the SDK folder becomes workspace/sdk and the extension folder
    workspace/project; an empty buildRoot rewrites nothing, an empty SDK or extension folder
    skips its step. Raises "Compiler failed" for a failure without output and "Could not
    launch compiler" when the driver cannot be started. Output of a successful run is
    dropped. */
void runCompiler (const juce::StringArray& arguments, const juce::File& workingFolder, const juce::File& buildRoot,
                  const juce::File& workspace, const juce::File& sdkFolder, const juce::File& extensionFolder);

/** Replaces every occurrence of from's full path in the text with to's, and then the same
    with backslashes in both turned into "/". Case-sensitive. */
void rewriteCompilerPaths (juce::String& text, const juce::File& from, const juce::File& to);
} // namespace Tarpo
