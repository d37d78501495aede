// Compiler runs: the real driver's errors come back naming the user's files, output of a
// good run is dropped, and concurrent runs each keep their own working folder.
#include "tool/jobs/CompilerRun.h"
#include "ToolTestHelpers.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

namespace
{
namespace fs = std::filesystem;
using ToolTests::asFile;
using ToolTests::failureOf;
using testing::HasSubstr;
using testing::Not;

// A stand-in compiler that prints its first argument on standard error and fails.
juce::StringArray failingWith (const juce::String& text)
{
    // The shell gets the script, then "sh" as its $0 and the text as $1; printf '%s' writes the
    // text as it is, adding no newline and reading no % in it, so the run fails with exactly that
    // text on standard error.
    return { "/bin/sh", "-c", "printf '%s' \"$1\" >&2; exit 1", "sh", text };
}

// Both subfolders of the build root, compile and project, land in the workspace's project folder;
// the SDK lands in its sdk folder and the extension in its project folder too. The workspace
// /w/live is itself a prefix of the build root.
TEST (CompilerRun, RewritesTheBuildsPrivateFoldersIntoTheWorkspacesInThisOrder)
{
    const juce::File workspace ("/w/live"), buildRoot ("/w/live/build/snapshot-1"), sdk ("/c/sdk/5f/sdk"),
        extension ("/c/extensions/9a/project");
    const juce::String output = "/w/live/build/snapshot-1/compile/a.v:1:2: error: x\n"
                                "/w/live/build/snapshot-1/project/b.h:3:4: note: y\n"
                                "In file included from /c/sdk/5f/sdk/VSound.cpp:9:\n"
                                "/c/extensions/9a/project/pd.h:5:6: warning: z\n";

    // Each case drops one folder. Without an extension that line keeps its path, and without a
    // build root nothing at all is rewritten, not even the SDK line.
    const struct
    {
        const char* what;
        juce::File buildRoot, sdk, extension;
        juce::String expected;
    } cases[] = {
        { "every folder", buildRoot, sdk, extension,
          "/w/live/project/a.v:1:2: error: x\n"
          "/w/live/project/b.h:3:4: note: y\n"
          "In file included from /w/live/sdk/VSound.cpp:9:\n"
          "/w/live/project/pd.h:5:6: warning: z\n" },
        { "no extension",
          buildRoot,
          sdk,
          {},
          "/w/live/project/a.v:1:2: error: x\n"
          "/w/live/project/b.h:3:4: note: y\n"
          "In file included from /w/live/sdk/VSound.cpp:9:\n"
          "/c/extensions/9a/project/pd.h:5:6: warning: z\n" },
        { "no build root", {}, sdk, extension, output },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // failureOf turns what runCompiler throws into its text, so the failed run's standard
        // error, rewritten, is what gets compared.
        EXPECT_EQ (failureOf ([&] {
                       Tarpo::runCompiler (failingWith (output), juce::File ("/"), c.buildRoot, workspace, c.sdk,
                                           c.extension);
                   }),
                   c.expected.toStdString());
    }
}

// Matching is case-sensitive, so /B/z.v stays. A folder written with a backslash is also found in
// its slash spelling, and each hit takes the replacement in the same spelling: /r/a\b/x.v becomes
// /w/p\q/x.v while /r/a/b/x.v becomes /w/p/q/x.v.
TEST (CompilerRun, RewritesPathsInBothSpellings)
{
    juce::String text = "/b/x.v:1: e; /B/z.v";
    Tarpo::rewriteCompilerPaths (text, juce::File ("/b"), juce::File ("/w/project"));
    EXPECT_EQ (text, "/w/project/x.v:1: e; /B/z.v");

    juce::String backslashed = "/r/a\\b/x.v and /r/a/b/x.v";
    Tarpo::rewriteCompilerPaths (backslashed, juce::File ("/r/a\\b"), juce::File ("/w/p\\q"));
    EXPECT_EQ (backslashed, "/w/p\\q/x.v and /w/p/q/x.v");
}

// The snapshot sits inside the workspace's build folder and the SDK in a cache outside it, as in
// the first test, but here the real driver compiles the fixture and produces the error itself.
TEST (CompilerRun, ARealCompileErrorInTheSnapshotNamesTheWorkspacesFiles)
{
    TestSupport::TemporaryFolder folder ("compiler run");
    const auto fixtures = TestSupport::sourceFolder() / "tests" / "toolchain" / "fixtures" / "sound";
    const auto workspace = folder.path() / "live workspace";
    const auto buildRoot = workspace / "build" / "snapshot-1";
    const auto sdk = folder.path() / "cache" / "sdk" / "5f" / "sdk";
    fs::create_directories (buildRoot);
    fs::create_directories (sdk.parent_path());
    fs::copy (fixtures / "project", buildRoot / "project", fs::copy_options::recursive);
    fs::copy (fixtures / "sdk", sdk, fs::copy_options::recursive);
    // Besides the fixture's own files, the SDK copy needs miniplugin.h from the SDK's include
    // folder.
    fs::copy_file (TestSupport::sdkIncludeFolder() / "miniplugin.h", sdk / "miniplugin.h");

    const auto project = (buildRoot / "project").string();
    const juce::StringArray arguments { VEMRA_DRIVER_PROGRAM,
                                        "-std=c++17",
                                        "-O2",
                                        "-fexceptions",
                                        "-I",
                                        sdk.string(),
                                        "-I",
                                        project,
                                        "-iquote",
                                        project,
                                        "-DPLUGIN_NAME=Broken",
                                        "-c",
                                        (sdk / "VSound.cpp").string(),
                                        "-o",
                                        (buildRoot / "VSound-edit.o").string() };

    const auto error = failureOf ([&] {
        // The compile runs in the snapshot's project folder with no extension; the workspace paths
        // checked below are those that the build root and SDK map to.
        Tarpo::runCompiler (arguments, asFile (project), asFile (buildRoot), asFile (workspace), asFile (sdk), {});
    });

    EXPECT_THAT (error, HasSubstr ("In file included from " + (workspace / "sdk" / "VSound.cpp").string() + ":"));
    // Only the line number 3 in Broken.v is fixed; the column may be any number.
    EXPECT_THAT (error,
                 testing::ContainsRegex ((workspace / "project" / "Broken").string()
                                         + "\\.v:3:[0-9]+: error: use of undeclared identifier"));
    // Neither private folder may show through anywhere in the text.
    EXPECT_THAT (error, Not (HasSubstr (buildRoot.string())));
    EXPECT_THAT (error, Not (HasSubstr (sdk.string())));
}

// A run that exits with 0 throws nothing even though it wrote a warning. A failing exit with empty
// output gives one fixed sentence, and a program that cannot start, or an empty command, gives
// another.
TEST (CompilerRun, AGoodRunDropsItsOutputAndAFailureWithoutOutputSaysSo)
{
    EXPECT_EQ (
        failureOf (
            [] {
        Tarpo::runCompiler ({ "/bin/sh", "-c", "echo 'a.cpp:1:1: warning: w' >&2" }, juce::File ("/"), {}, {}, {}, {});
        }),
        "<no error>");
    EXPECT_EQ (failureOf ([] { Tarpo::runCompiler ({ "/bin/false" }, juce::File ("/"), {}, {}, {}, {}); }),
               "Compiler failed");
    EXPECT_EQ (failureOf ([] {
                   Tarpo::runCompiler ({ "/nonexistent/vemra", "-c", "a.cpp" }, juce::File ("/"), {}, {}, {}, {});
               }),
               "Could not launch compiler");
    EXPECT_EQ (failureOf ([] { Tarpo::runCompiler ({}, juce::File ("/"), {}, {}, {}, {}); }),
               "Could not launch compiler");
}

// Each of the eight runs asks the shell for its folder from its own thread. Had a run changed the
// process's folder, the threads could see each other's; the last check shows the test's own folder
// is left as it was.
TEST (CompilerRun, ConcurrentRunsEachSeeTheirOwnWorkingFolderAndTheToolsFolderStays)
{
    TestSupport::TemporaryFolder folder ("compiler folders");
    const auto before = juce::File::getCurrentWorkingDirectory();
    std::vector<std::future<std::string>> runs;

    for (int i = 0; i < 8; ++i)
    {
        const auto working = folder.path() / ("folder " + std::to_string (i));
        fs::create_directories (working);
        runs.push_back (std::async (std::launch::async, [working] {
            return failureOf ([&] {
                Tarpo::runCompiler ({ "/bin/sh", "-c", "pwd >&2; exit 1" }, asFile (working), {}, {}, {}, {});
            });
        }));
    }

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (runs[(size_t) i].get(), (folder.path() / ("folder " + std::to_string (i))).string() + "\n");

    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), before);
}
} // namespace

// runDriver hands back the exit code and output rather than throwing, so the script's code 3 can
// be checked.
TEST (CompilerRun, OutputThatIsNotUtf8IsRepairedNotReadPast)
{
    TestSupport::TemporaryFolder folder ("tarpo-compile");
    // A message cut inside a three-byte sequence, as a killed or confused child may leave it.
    const auto run = Tarpo::runDriver ({ "/bin/sh", "-c", "printf 'bad \\342\\202'; exit 3" }, asFile (folder.path()));

    EXPECT_EQ (run.exitCode, 3u);
    // The octal escapes write only the first two bytes of a three-byte UTF-8 sequence. Each stray
    // byte becomes its own three-byte replacement sequence, and nothing after the end of the
    // output is read.
    EXPECT_EQ (run.text, juce::String::fromUTF8 ("bad \xef\xbf\xbd\xef\xbf\xbd"));
}
