// Compiles of a build's own sources.
#include "tool/build/BuildSetup.h"

#include "tool/jobs/CompilerRun.h"

namespace Tarpo
{
void BuildSetup::compile (const juce::StringArray& compileArguments) const
{
    // A proxy compiles the generated source in place: there is no private copy to name.
    if (proxy)
        runCompiler (compileArguments, projectFolder, {}, {}, {}, {});
    else
        runCompiler (compileArguments, projectFolder, buildRoot, workspace, sdkFolder, extensionFolder);
}
} // namespace Tarpo
