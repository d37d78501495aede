// Toolchain identity through the driver's --print-compiler and --version answers.
#include "tool/jobs/CompilerIdentity.h"

#include "tool/jobs/CompilerRun.h"
#include "files/ToolError.h"

namespace Tarpo
{
namespace
{
juce::String askDriver (const juce::File& driver, const char* question)
{
    const auto run = runDriver ({ driver.getFullPathName(), question }, driver.getParentDirectory());

    if (run.exitCode != 0 || run.text.trim().isEmpty())
        fail ("Could not identify compiler: " + run.text.trim());

    return run.text;
}

void writeFileIdentity (juce::MemoryOutputStream& key, const juce::File& file)
{
    key.writeString (file.getFullPathName());
    key.writeInt64 (file.getSize());
    key.writeInt64 (file.getLastModificationTime().toMilliseconds());
}
} // namespace

void writeToolchainIdentity (juce::MemoryOutputStream& key, const juce::File& driver)
{
    const juce::File compiler (askDriver (driver, "--print-compiler").trim());
    const auto version = askDriver (driver, "--version");

    writeFileIdentity (key, driver);
    writeFileIdentity (key, compiler);
    key.writeString (version);
}
} // namespace Tarpo
