// The toolchain's identity in cache keys names the real compiler binary behind the driver.
#include "tool/CompilerIdentity.h"
#include "ToolTestHelpers.h"

#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using ToolTests::asFile;

// Writes one file into the key as its full path, its size in bytes, then its modification time in
// milliseconds, in the order the test expects the real key to use.
void writeFile (juce::MemoryOutputStream& key, const juce::File& file)
{
    key.writeString (file.getFullPathName());
    key.writeInt64 (file.getSize());
    key.writeInt64 (file.getLastModificationTime().toMilliseconds());
}

TEST (CompilerIdentity, NamesTheDriverAndTheResolvedCompilerWithSizesTimesAndVersion)
{
    const auto driver = asFile (VEMRA_DRIVER_PROGRAM);
    // canonical follows the link to the real binary, so the expected key names the file behind
    // /usr/bin/clang++-14 and not the link itself.
    const auto compiler = asFile (fs::canonical ("/usr/bin/clang++-14"));
    const auto version = TestSupport::runTool ({ "/usr/bin/clang++-14", "--version" });
    ASSERT_EQ (version.exitCode, 0);

    juce::MemoryOutputStream expected;
    writeFile (expected, driver);
    writeFile (expected, compiler);
    // The version text comes after both file records; the test passes only if
    // writeToolchainIdentity writes these same bytes in this same order.
    expected.writeString (juce::String::fromUTF8 (version.output.c_str()));

    juce::MemoryOutputStream key;
    Tarpo::writeToolchainIdentity (key, driver);

    EXPECT_EQ (key.getMemoryBlock(), expected.getMemoryBlock());
}

TEST (CompilerIdentity, ADriverThatCannotNameItsCompilerFailsTheKey)
{
    juce::MemoryOutputStream key;
    // /bin/false prints nothing, so the expected message ends right after the colon.
    EXPECT_EQ (ToolTests::failureOf ([&] { Tarpo::writeToolchainIdentity (key, juce::File ("/bin/false")); }),
               "Could not identify compiler: ");
}
} // namespace
