// The toolchain's identity in cache keys: it names the real compiler behind the driver, and
// changes whenever the driver, that compiler or its version does, so no stale object is reused.
#include "tool/jobs/CompilerIdentity.h"
#include "ToolTestHelpers.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using ToolTests::asFile;

// Returns the bytes writeToolchainIdentity writes for the driver as a string, so keys can be
// compared and searched.
std::string keyOf (const fs::path& driver)
{
    juce::MemoryOutputStream key;
    Tarpo::writeToolchainIdentity (key, asFile (driver));
    return { static_cast<const char*> (key.getData()), key.getDataSize() };
}

// A driver that answers the two questions as the real one does, with the given compiler
// path and version text.
fs::path writeDriver (const TestSupport::TemporaryFolder& folder, const std::string& name, const fs::path& compiler,
                      const std::string& version)
{
    // The script answers --print-compiler with the compiler path and --version with the version
    // text, and exits 1 for anything else; both texts go into single quotes unescaped.
    const auto driver = folder.write (name,
                                      "#!/bin/sh\n"
                                      "case \"$1\" in\n"
                                      "  --print-compiler) echo '"
                                          + compiler.string() + "' ;;\n  --version) echo '" + version
                                          + "' ;;\n  *) exit 1 ;;\nesac\n");
    // Marked executable so the identity code can run the script.
    fs::permissions (driver, fs::perms (0755));
    return driver;
}

TEST (CompilerIdentity, NamesTheRealCompilerBehindTheRealDriver)
{
    // Expects the real driver to sit in front of clang++ 14; canonical resolves
    // /usr/bin/clang++-14 through its links, and the key must contain that resolved path.
    const auto key = keyOf (VEMRA_DRIVER_PROGRAM);

    EXPECT_NE (key.find (fs::canonical ("/usr/bin/clang++-14").string()), std::string::npos);
    EXPECT_NE (key.find ("clang version 14"), std::string::npos);
    EXPECT_EQ (keyOf (VEMRA_DRIVER_PROGRAM), key) << "the same toolchain gives the same key";
}

TEST (CompilerIdentity, ChangesWithTheDriverTheCompilerOrItsVersion)
{
    TestSupport::TemporaryFolder folder ("compiler-identity");
    // The fake compilers are plain text files that the script never runs; the "rebuilt" and
    // "grown" cases below show their modification time and size reach the key.
    const auto compiler = folder.write ("bin/clang", "compiler one");
    const auto other = folder.write ("bin/clang-other", "compiler two");
    const auto base = keyOf (writeDriver (folder, "driver", compiler, "clang version 14.0.6"));

    // Each change rewrites a driver that differs from the base in one respect; every resulting key
    // must differ from the base key.
    const struct
    {
        const char* change;
        std::function<fs::path()> makeDriver;
    } changes[] = {
        { "another compiler", [&] { return writeDriver (folder, "driver", other, "clang version 14.0.6"); } },
        { "another version", [&] { return writeDriver (folder, "driver", compiler, "clang version 14.0.7"); } },
        { "a driver elsewhere", [&] { return writeDriver (folder, "elsewhere/driver", compiler, "clang version 14.0.6"); } },
        { "the compiler rebuilt in place",
          [&] {
              // Moves the compiler's modification time 5 seconds forward without touching its
              // contents or size, so only the time can change the key.
              fs::last_write_time (compiler, fs::last_write_time (compiler) + std::chrono::seconds (5));
              return writeDriver (folder, "driver", compiler, "clang version 14.0.6");
          } },
        { "the compiler grown",
          [&] {
              // Rewrites the same path with longer contents, so the compiler's size changes while
              // its path and version stay the same.
              folder.write ("bin/clang", "compiler one, larger");
              return writeDriver (folder, "driver", compiler, "clang version 14.0.6");
          } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        // The changes run in order and leave their files behind, but each one still rewrites a
        // driver whose key must differ from the base.
        EXPECT_NE (keyOf (c.makeDriver()), base);
    }
}

TEST (CompilerIdentity, ADriverThatCannotNameItsCompilerFailsTheKey)
{
    juce::MemoryOutputStream key;
    // /bin/false prints nothing and fails, so there is no compiler path and the message ends right
    // after the colon.
    EXPECT_EQ (ToolTests::failureOf ([&] { Tarpo::writeToolchainIdentity (key, juce::File ("/bin/false")); }),
               "Could not identify compiler: ");
}
} // namespace

// With a memo folder the key must equal the plain key, and --version is asked again only once the
// driver file changes.
TEST (CompilerIdentity, AMemoGivesTheSameKeyAndAsksForTheVersionOnlyAfterAChange)
{
    TestSupport::TemporaryFolder folder ("tarpo-identity");
    const auto memos = asFile (folder.path() / "memos");
    const auto questions = folder.path() / "questions";
    // The counting driver appends each argument it receives to the questions file, so the test can
    // count how often --version was asked; its compiler is /bin/sh.
    const auto writeCountingDriver = [&] (const std::string& version) {
        const auto driver = folder.write ("driver",
                                          "#!/bin/sh\necho \"$1\" >>'" + questions.string()
                                              + "'\ncase \"$1\" in\n  --print-compiler) echo /bin/sh ;;\n"
                                                "  --version) echo '"
                                              + version + "' ;;\nesac\n");
        fs::permissions (driver, fs::perms (0755));
        return driver;
    };
    const auto keyWithMemo = [&] (const fs::path& driver) {
        juce::MemoryOutputStream key;
        Tarpo::writeToolchainIdentity (key, asFile (driver), memos);
        return std::string (static_cast<const char*> (key.getData()), key.getDataSize());
    };
    const auto versionQuestions = [&] {
        const auto asked = juce::StringArray::fromLines (asFile (questions).loadFileAsString());
        return std::count (asked.begin(), asked.end(), juce::String ("--version"));
    };

    auto driver = writeCountingDriver ("clang version 14.0.6");
    const auto plain = keyOf (driver);
    // The plain key's questions are cleared so the count covers only the calls with a memo.
    asFile (questions).deleteFile();

    EXPECT_EQ (keyWithMemo (driver), plain);
    EXPECT_EQ (keyWithMemo (driver), plain);
    // Two keys with the memo but one --version question: the second call reused the memo.
    EXPECT_EQ (versionQuestions(), 1);

    // Another version is another file: asked again.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    // The version text is one character longer, so the rewritten driver differs in size as well as
    // in time.
    driver = writeCountingDriver ("clang version 14.0.77");
    EXPECT_NE (keyWithMemo (driver), plain);
    // The count is not reset, so 2 means exactly one new question for the changed driver.
    EXPECT_EQ (versionQuestions(), 2);
}
