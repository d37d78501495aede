// Toolchain identity through the driver's --print-compiler and --version answers.
#include "tool/jobs/CompilerIdentity.h"

#include "tool/jobs/CompilerRun.h"
#include "platform/RandomName.h"
#include "files/ToolError.h"

#include <juce_cryptography/juce_cryptography.h>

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

void writeToolchainIdentity (juce::MemoryOutputStream& key, const juce::File& driver, const juce::File& versionMemos)
{
    const juce::File compiler (askDriver (driver, "--print-compiler").trim());

    juce::MemoryOutputStream files;
    writeFileIdentity (files, driver);
    writeFileIdentity (files, compiler);
    key.write (files.getData(), files.getDataSize());

    if (versionMemos == juce::File())
    {
        key.writeString (askDriver (driver, "--version"));
        return;
    }

    // Asking for the version starts the compiler, which costs more than the rest of a warm
    // build; the answer cannot change while neither file does.
    const auto memo = versionMemos.getChildFile (juce::SHA256 (files.getData(), files.getDataSize()).toHexString());
    if (memo.existsAsFile())
    {
        key.writeString (memo.loadFileAsString());
        return;
    }

    const auto version = askDriver (driver, "--version");
    key.writeString (version);

    // A memo is only ever a shortcut: one that cannot be written is asked for again next time.
    const auto digits = Platform::randomHexDigits (32);
    if (! digits)
        return;

    const auto staged = memo.getSiblingFile (memo.getFileName() + "." + juce::String (digits.value()) + ".tmp");
    if ((versionMemos.isDirectory() || versionMemos.createDirectory())
        && staged.replaceWithText (version, false, false, nullptr))
        (void) staged.moveFileTo (memo);
    staged.deleteFile();
}
} // namespace Tarpo
