// The tool's own builds of a live workspace with clang++-14 through the vemra driver: the
// rebuild verb of the real program, its progress, logs, caches and locks across processes,
// and the proxy build.
#include "tool/build/MiniPluginBuild.h"
#include "tool/cache/CacheLocks.h"
#include "tool/capsule/BinarySection.h"
#include "tool/capsule/SectionNames.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/files/FileHelpers.h"
#include "tool/json/SortedJson.h"
#include "tool/probe/MiniPluginProbe.h"

#include "LiveWorkspace.h"
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace LiveWorkspace;
using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// Trims trailing whitespace before splitting, so a final newline gives no empty last line and the
// result can be compared with an exact expected array.
juce::StringArray linesOf (const std::string& output)
{
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (output.c_str()).trimEnd());
    return lines;
}

// Lists matching files and folders directly inside folder, without recursing, and sorts them
// without regard to case so that comparisons do not depend on the order the file system returns.
juce::StringArray filesNamed (const fs::path& folder, const juce::String& pattern)
{
    juce::StringArray names;
    for (const auto& file : asFile (folder).findChildFiles (juce::File::findFilesAndDirectories, false, pattern))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

juce::var readJson (const fs::path& file) { return juce::JSON::parse (asFile (file)); }

// An empty value removes the variable instead of setting it to the empty string, so the tool under
// test sees it as absent.
void setVariable (const char* name, const std::string& value)
{
    if (value.empty())
        ::unsetenv (name);
    else
        ::setenv (name, value.c_str(), 1);
}

// One original Sound and its workspace for the whole suite: each test works on a copy, with a
// cache root of its own unless it means to share one.
class LiveBuildTest : public ::testing::Test
{
protected:
    // The original sound is built only once because that build is costly. The binary and a
    // laid-out workspace live in one shared temporary folder that every test copies from.
    static void SetUpTestSuite()
    {
        shared = std::make_unique<TestSupport::TemporaryFolder> ("tarpo-live");
        original = buildOriginal (shared->path());
        layOut (original, shared->path() / "workspace");
    }

    static void TearDownTestSuite() { shared.reset(); }

    // Each test gets its own cache root inside its private folder, so a cache hit or miss in one
    // test never comes from another. The assertion stops the test at once if the suite setup gave
    // no original.
    void SetUp() override
    {
        ASSERT_FALSE (original.empty());
        setVariable ("VEMRA_TARPO_CACHE", (folder.path() / "cache").string());
    }

    // Clears every variable a test may set, so a CPATH or PCH switch from one test does not carry
    // over into the next.
    void TearDown() override
    {
        for (const auto* name : { "VEMRA_TARPO_CACHE", "VEMRA_TARPO_PROJECT_PCH", "CPATH" })
            ::unsetenv (name);
    }

    // The first call with a name copies the shared workspace, and later calls return that same
    // copy with its edits. Different names give separate copies that still share this test's cache
    // root.
    fs::path workspace (const std::string& name = "ws")
    {
        const auto path = folder.path() / name;
        if (! fs::exists (path))
            copyWorkspace (shared->path() / "workspace", path);
        return path;
    }

    // The optimisation argument is passed only when it is non-empty, so the default call lets the
    // tool take the setting from the session or the manifest.
    static ToolTests::TarpoRun rebuild (const fs::path& ws, const std::string& optimisation = {})
    {
        std::vector<std::string> arguments { "rebuild", ws.string() };
        if (! optimisation.empty())
            arguments.push_back (optimisation);
        return ToolTests::runTarpo (arguments);
    }

    // Recovers the capsule embedded in binary into into and returns its manifest. A failed recover
    // is reported, but the read still goes ahead, so later checks fail on its result.
    static juce::var capsuleManifest (const fs::path& binary, const fs::path& into)
    {
        const auto recover = ToolTests::runTarpo ({ "recover", binary.string(), into.string() });
        EXPECT_EQ (recover.exitCode, 0) << recover.standardError;
        return readJson (into / "manifest.json");
    }

    // Scratch space for a single test: its cache root, recovered capsules and any extra workspace
    // copies.
    TestSupport::TemporaryFolder folder { "tarpo-live-test" };
    // Static inline so that SetUpTestSuite can fill these once for every test in the suite.
    static inline std::unique_ptr<TestSupport::TemporaryFolder> shared;
    static inline fs::path original;
};

TEST_F (LiveBuildTest, RebuildMakesAnEditableSoundThatIsTheOriginalAndCarriesItsProject)
{
    const auto ws = workspace();
    const auto run = rebuild (ws);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    // A successful rebuild reports progress only on standard output.
    EXPECT_EQ (run.standardError, "");

    // Pins the whole sequence. On a fresh cache both the includes compile and the header
    // precompile run, in this order and with these exact numbers.
    EXPECT_EQ (
        linesOf (run.standardOutput),
        juce::StringArray ({ "TARPO_PROGRESS 0 Snapshotting edited source",
                             "TARPO_PROGRESS 115 Compiling includes (cached for subsequent builds)",
                             "TARPO_PROGRESS 365 Precompiling Vemra headers (cached for subsequent builds)",
                             "TARPO_PROGRESS 461 Compiling edited sound", "TARPO_PROGRESS 730 Embedding source bundle",
                             "TARPO_PROGRESS 826 Linking mini-plugin",
                             "TARPO_PROGRESS 902 Verifying mini-plugin and embedded source",
                             "TARPO_PROGRESS 960 Edited sound built" }));

    // session.json is where rebuild records its new binary. That binary must be in build/ and have
    // a name starting with edit-.
    const auto session = readJson (ws / "session.json");
    const fs::path editable = session["editable"].toString().toStdString();
    EXPECT_EQ (editable.parent_path(), ws / "build");
    EXPECT_TRUE (editable.filename().string().rfind ("edit-", 0) == 0) << editable;
    EXPECT_TRUE (fs::is_regular_file (editable));

    // The sound the probe creates is the original's, control for control.
    const auto originalMetadata = Tarpo::probeMiniPlugin (asFile (original));
    // Sorting the JSON makes the comparison independent of the order of properties in the two
    // metadata objects.
    EXPECT_EQ (Tarpo::toSortedJson (session["editableMetadata"]), Tarpo::toSortedJson (originalMetadata));

    // The capsule reads back as packed: the workspace's project, the options it was built with.
    const auto manifest = capsuleManifest (editable, folder.path() / "recovered");
    // With no optimisation in either the session or the manifest, the capsule records -O2 and
    // nothing else.
    EXPECT_EQ (Tarpo::toSortedJson (manifest["compilerOptions"]), "[\"-O2\"]");
    for (const auto* name : { "Shaper.v", "dsp/shape.h" })
        EXPECT_EQ (asFile (folder.path() / "recovered" / "project" / name).loadFileAsString(),
                   asFile (ws / "project" / name).loadFileAsString())
            << name;

    // The snapshot taken at the start is removed once the build succeeds.
    EXPECT_EQ (filesNamed (ws / "build", "snapshot-*"), juce::StringArray());
    const auto compileLog = asFile (ws / "compile.log").loadFileAsString();
    // The compile log names the SDK copy under this test's cache root, which shows that the cache
    // variable set in SetUp was used.
    EXPECT_TRUE (compileLog.startsWith ("Compiling " + text (folder.path() / "cache" / "sdk") + "/")) << compileLog;
    EXPECT_TRUE (compileLog.endsWith ("/sdk/VSound.cpp\n")) << compileLog;

    // Keeps only the part of each line before the last ": ", so that durations play no part in the
    // comparison.
    juce::StringArray timers;
    for (const auto& line : linesOf (asFile (ws / "build-times.log").loadFileAsString().toStdString()))
        timers.add (line.upToLastOccurrenceOf (": ", false, false));
    // The embedding runs beside the compiles: its line may come anywhere before the link's.
    EXPECT_TRUE (timers.contains ("Embed binary sections"));
    // Removed by name, so the remaining timers can be compared in exact order, each appearing
    // once.
    timers.removeString ("Embed binary sections");
    EXPECT_EQ (
        timers,
        juce::StringArray ({ "Source snapshot", "Compile includes (cache miss)", "Precompile headers (cache miss)",
                             "Compile sound", "Link", "Verify", "Editable total" }));
}

TEST_F (LiveBuildTest, ASecondRebuildReusesTheCachesAndGivesANewBinary)
{
    const auto ws = workspace();
    ASSERT_EQ (rebuild (ws).exitCode, 0);
    const auto first = readJson (ws / "session.json")["editable"].toString();

    // The edit forces the sound to compile again while the include and header caches stay valid.
    // Deleting the log leaves only the second build's lines.
    asFile (ws / "project" / "Shaper.v").appendText ("// edited\n");
    asFile (ws / "build-times.log").deleteFile();
    const auto run = rebuild (ws);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    const auto lines = linesOf (run.standardOutput);
    // The includes step keeps its place and its number on a warm cache; only its text changes.
    EXPECT_EQ (lines[1], "TARPO_PROGRESS 115 Reusing compiled includes");
    // When the headers come from the cache, no precompile step is printed at all.
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("Precompiling"));

    const auto second = readJson (ws / "session.json")["editable"].toString();
    // Each rebuild gets a new binary name, and the earlier binary is kept on disk.
    EXPECT_NE (second, first);
    EXPECT_TRUE (juce::File (first).existsAsFile());
    EXPECT_EQ (filesNamed (ws / "build", "snapshot-*"), juce::StringArray());

    const auto times = asFile (ws / "build-times.log").loadFileAsString();
    EXPECT_TRUE (times.contains ("Compile includes: cache hit\n")) << times;
    EXPECT_TRUE (times.contains ("Precompile headers: cache hit\n")) << times;
    EXPECT_FALSE (times.contains ("cache miss")) << times;
}

TEST_F (LiveBuildTest, ACompileErrorNamesTheWorkspacesFilesAndChangesNothingRecorded)
{
    const auto ws = workspace();
    // Read before the broken edit so the test can show that a failed build leaves session.json
    // unchanged, byte for byte.
    const auto sessionBefore = asFile (ws / "session.json").loadFileAsString();
    asFile (ws / "project" / "dsp" / "shape.h").appendText ("this is not C++;\n");

    const auto run = rebuild (ws);
    EXPECT_EQ (run.exitCode, 1);
    // The error names the header by its workspace path and never by a snapshot- copy.
    EXPECT_NE (run.standardError.find ((ws / "project" / "dsp" / "shape.h").string()), std::string::npos)
        << run.standardError;
    EXPECT_EQ (run.standardError.find ("snapshot-"), std::string::npos) << run.standardError;
    EXPECT_EQ (filesNamed (ws / "build", "snapshot-*"), juce::StringArray());
    EXPECT_EQ (filesNamed (ws / "build", "edit-*.so"), juce::StringArray());
    EXPECT_EQ (asFile (ws / "session.json").loadFileAsString(), sessionBefore);
    // Even after a failure, the timing log receives its total line.
    EXPECT_TRUE (asFile (ws / "build-times.log").loadFileAsString().contains ("Editable total: "));
}

TEST_F (LiveBuildTest, TheOptimisationComesFromTheSessionThenTheManifestAndExtraOptionsKeepTheirOwnObject)
{
    // Case one has no session setting, so the manifest's -O3 is used. -Wall is an extra option and
    // is recorded first, and it makes the build compile a private support object in the workspace.
    // Case two has the session's -O1 override -O3 with no extra option, so the shared cache
    // supplies the object.
    const struct
    {
        const char* name;
        const char* sessionOptimisation;
        juce::Array<juce::var> manifestOptions;
        const char* recorded; // the capsule's "compilerOptions"
        bool sharedObject;    // the support object in the shared cache (else in build/)
    } cases[] = {
        { "-O3 with another flag", "", { "-O3", "-Wall" }, "[\"-Wall\",\"-O3\"]", false },
        { "-O1 over -O3", "-O1", { "-O3" }, "[\"-O1\"]", true },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own copy, because both rewrite manifest.json and session.json. The
        // copies still share the test's cache.
        const auto ws = workspace ("ws" + std::to_string (n++));
        auto manifest = readJson (ws / "manifest.json");
        manifest.getDynamicObject()->setProperty ("compilerOptions", c.manifestOptions);
        asFile (ws / "manifest.json").replaceWithText (juce::JSON::toString (manifest));
        auto session = readJson (ws / "session.json");
        // An empty sessionOptimisation leaves the key out altogether instead of storing "".
        if (*c.sessionOptimisation != 0)
            session.getDynamicObject()->setProperty ("optimisation", c.sessionOptimisation);
        asFile (ws / "session.json").replaceWithText (juce::JSON::toString (session));

        const auto run = rebuild (ws);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        const fs::path editable = readJson (ws / "session.json")["editable"].toString().toStdString();
        EXPECT_EQ (Tarpo::toSortedJson (capsuleManifest (editable, ws / "recovered")["compilerOptions"]), c.recorded);
        // One object means it was built privately in build/support-cache; none means the shared
        // cache supplied it.
        EXPECT_EQ (filesNamed (ws / "build" / "support-cache", "*.o").size(), c.sharedObject ? 0 : 1);
        // Extra options build without either precompiled header.
        EXPECT_EQ (run.standardOutput.find ("Precompiling") == std::string::npos, ! c.sharedObject);
    }
}

TEST_F (LiveBuildTest, AnInvalidOptimisationFailsBeforeAnythingIsCompiled)
{
    const auto ws = workspace();
    auto session = readJson (ws / "session.json");
    // -Ofast is refused before any cache folder is created, so support-cache must not exist
    // afterwards.
    session.getDynamicObject()->setProperty ("optimisation", "-Ofast");
    asFile (ws / "session.json").replaceWithText (juce::JSON::toString (session));

    const auto run = rebuild (ws);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.standardError, "Invalid optimisation setting\n");
    EXPECT_FALSE (fs::exists (folder.path() / "cache" / "support-cache"));

    // Given on the command line it is refused before session.json is touched.
    const auto before = asFile (ws / "session.json").loadFileAsString();
    EXPECT_EQ (rebuild (ws, "-Ofast").standardError, "Invalid optimisation setting\n");
    EXPECT_EQ (asFile (ws / "session.json").loadFileAsString(), before);

    // A valid one is stored before the build.
    ASSERT_EQ (rebuild (ws, "-O1").exitCode, 0);
    // The valid command-line value is persisted in session.json.
    EXPECT_EQ (readJson (ws / "session.json")["optimisation"], juce::var ("-O1"));
}

TEST_F (LiveBuildTest, HelperHeadersGoIntoTheProjectHeaderUnlessTheyReachModelSource)
{
    const auto ws = workspace();
    const auto entry = asFile (ws / "project" / "Shaper.v");
    // Replaces the entry file's first line with two includes and keeps the rest, so utils.h
    // becomes a helper header reached from the entry.
    entry.replaceWithText ("#include <vemra.h>\n#include \"utils.h\"\n"
                           + entry.loadFileAsString().fromFirstOccurrenceOf ("\n", false, false));
    // While utils.h reaches only a project header, it is added to the project PCH. The timing log
    // names that extension, and the cache holds one entry for it.
    asFile (ws / "project" / "utils.h").replaceWithText ("#pragma once\n#include \"dsp/shape.h\"\n");

    auto run = rebuild (ws);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (
        asFile (ws / "build-times.log").loadFileAsString().contains ("PCH extensions: pd.h/utils.h initial includes"));
    EXPECT_EQ (filesNamed (folder.path() / "cache" / "extensions", "*").size(), 1);

    // A helper that includes a model source cannot be precompiled.
    asFile (ws / "project" / "Helper.v").replaceWithText ("inline float helperGain() { return 0.5f; }\n");
    // utils.h now reaches Helper.v, which is model source, so the rebuild must fail with exit code
    // 1 and exactly this message.
    asFile (ws / "project" / "utils.h")
        .replaceWithText ("#pragma once\n#include \"dsp/shape.h\"\n#include \"Helper.v\"\n");
    run = rebuild (ws);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.standardError,
               "A project PCH cannot contain model source. Remove the model include from its helper "
               "header or set VEMRA_TARPO_PROJECT_PCH=0.\n");

    // With the project PCH switched off, the same workspace builds. TearDown clears the variable
    // afterwards.
    setVariable ("VEMRA_TARPO_PROJECT_PCH", "0");
    run = rebuild (ws);
    EXPECT_EQ (run.exitCode, 0) << run.standardError;
}

TEST_F (LiveBuildTest, TwoProcessesOnOneKeyCompileTheIncludesOnceAndAChangedCpathGivesASecondObject)
{
    const auto first = workspace ("first"), second = workspace ("second");
    // The shell runs the first rebuild in the background and the second in the foreground, then
    // waits for both. The two share the inherited cache root; $0, $1 and $2 bind to the program
    // and the two workspaces.
    const auto script = "\"$0\" rebuild \"$1\" >\"$1/out\" 2>&1 & \"$0\" rebuild \"$2\" >\"$2/out\" 2>&1; wait";
    const auto both = TestSupport::runTool (
        { "sh", "-c", script, VEMRA_TARPO_PROGRAM, first.string(), second.string() });
    ASSERT_EQ (both.exitCode, 0) << both.output;

    const auto outputs = asFile (first / "out").loadFileAsString() + asFile (second / "out").loadFileAsString();
    // Equal first and last positions mean the step appears at most once across both outputs; the
    // next check makes that exactly once. The other process reused the finished object.
    EXPECT_EQ (outputs.indexOf ("Compiling includes (cached"), outputs.lastIndexOf ("Compiling includes (cached"))
        << outputs;
    EXPECT_TRUE (outputs.contains ("Compiling includes (cached")) << outputs;
    EXPECT_TRUE (outputs.contains ("Reusing compiled includes")) << outputs;
    EXPECT_EQ (filesNamed (folder.path() / "cache" / "support-cache", "*.o").size(), 1);

    // A changed CPATH gives a different key, so the includes are compiled again and a second
    // object appears beside the first.
    setVariable ("CPATH", (folder.path() / "elsewhere").string());
    const auto run = rebuild (first);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_NE (run.standardOutput.find ("Compiling includes (cached"), std::string::npos);
    EXPECT_EQ (filesNamed (folder.path() / "cache" / "support-cache", "*.o").size(), 2);
}

TEST_F (LiveBuildTest, AToolKilledWhileCompilingLeavesNothingUnderAFinalNameAndTheNextBuildSucceeds)
{
    const auto ws = workspace();

    // The tool is killed once during each caching step, in the same workspace and cache.
    for (const auto* step : { "Compiling includes", "Precompiling Vemra headers" })
    {
        SCOPED_TRACE (step);
        Platform::ChildProcess tool;
        ASSERT_TRUE (
            tool.startArguments ({ VEMRA_TARPO_PROGRAM, "rebuild", ws.string() }, Platform::ChildProcess::wantStdOut));

        // Byte by byte: a read waits until its whole buffer is filled.
        std::string output;
        char byte = 0;
        while (output.find (step) == std::string::npos)
        {
            // Fails the test if the tool closes its output before printing the step.
            ASSERT_EQ (tool.readProcessOutput (&byte, 1), 1) << output;
            output += byte;
        }
        // The compiler runs in the tool's process group: the kill reaches it too.
        juce::Thread::sleep (300);
        ASSERT_TRUE (tool.kill());

        // Objects under a final name are those not ending in .tmp.o. There are none after a kill
        // during the includes compile. There is one after a kill during precompiling, left by the
        // previous pass's successful rebuild.
        const auto objects = filesNamed (folder.path() / "cache" / "support-cache", "*.o");
        EXPECT_EQ (objects.size() - filesNamed (folder.path() / "cache" / "support-cache", "*.tmp.o").size(),
                   std::string (step) == "Compiling includes" ? 0 : 1)
            << objects.joinIntoString (" ") << "\n"
            << output;
        // No finished vemra.pch may remain anywhere under pch-cache after the kill; any that does
        // is reported by its path.
        for (const auto& pch :
             asFile (folder.path() / "cache" / "pch-cache").findChildFiles (juce::File::findFiles, true, "vemra.pch"))
            ADD_FAILURE() << pch.getFullPathName();

        // What the killed tool left is swept by the next holder of the lock.
        const auto run = rebuild (ws);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (filesNamed (folder.path() / "cache" / "support-cache", "*.tmp.o"), juce::StringArray());
        // Removing the header cache makes the next pass precompile again so it can be killed
        // there, while the support object stays.
        asFile (folder.path() / "cache" / "pch-cache").deleteRecursively();
    }
}

TEST_F (LiveBuildTest, ARebuildRecordsItsEditOnTheSessionAsAnInstallInAnotherProcessLeftIt)
{
    const auto ws = workspace();
    // The lock is keyed on the session's target binary, as an install's lock would be.
    const auto target = readJson (ws / "session.json")["target"].toString();

    // Held here as an install holds it while it moves the sound's binaries.
    auto lock = Tarpo::lockTargetFiles (juce::File (target));
    Platform::ChildProcess tool;
    ASSERT_TRUE (tool.startArguments ({ VEMRA_TARPO_PROGRAM, "rebuild", ws.string() },
                                      Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr));
    std::string output;
    char byte = 0;
    // Reading up to the link step makes sure the rebuild read session.json well before the edits
    // below.
    while (output.find ("Linking mini-plugin") == std::string::npos)
    {
        ASSERT_EQ (tool.readProcessOutput (&byte, 1), 1) << output;
        output += byte;
    }

    // The install's keys, written while the rebuild had read the record long before.
    auto session = readJson (ws / "session.json");
    session.getDynamicObject()->setProperty ("phase", "installed");
    session.getDynamicObject()->setProperty ("backup", target + ".1");
    ASSERT_TRUE (asFile (ws / "session.json").replaceWithText (juce::JSON::toString (session)));
    // Releasing the lock lets the rebuild finish. Its editable keys must then be added to the
    // record as it now stands, keeping phase and backup.
    lock.exit();

    ASSERT_TRUE (tool.waitForProcessToFinish (600000));
    ASSERT_EQ (tool.getExitCode(), 0) << output << tool.readAllProcessOutput();
    const auto after = readJson (ws / "session.json");
    EXPECT_EQ (after["phase"].toString(), "installed");
    EXPECT_EQ (after["backup"].toString(), target + ".1");
    EXPECT_TRUE (juce::File (after["editable"].toString()).existsAsFile()) << after["editable"].toString();
    EXPECT_TRUE (after["editableMetadata"].isObject());
}

TEST_F (LiveBuildTest, AFrozenSdkWithoutReadyIsMovedAsideAndTheBuildSucceeds)
{
    const auto ws = workspace();
    ASSERT_EQ (rebuild (ws).exitCode, 0);

    // A publisher that died between the rename and "ready", as an older tool could leave it.
    const auto entries = filesNamed (folder.path() / "cache" / "sdk", "*");
    // A fresh cache holds exactly one frozen SDK entry.
    ASSERT_EQ (entries.size(), 1);
    // Without its ready file, the entry looks like an interrupted publish.
    ASSERT_TRUE (asFile (folder.path() / "cache" / "sdk" / entries[0].toStdString() / "ready").deleteFile());
    asFile (ws / "build-times.log").deleteFile();

    const auto run = rebuild (ws);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (
        asFile (ws / "build-times.log").loadFileAsString().contains ("\nMoved incomplete cache entry aside: "));
    // The incomplete entry is renamed to .broken-<name>-*, and a complete entry is published again
    // under the original name.
    EXPECT_EQ (filesNamed (folder.path() / "cache" / "sdk", ".broken-" + entries[0] + "-*").size(), 1);
    EXPECT_TRUE (asFile (folder.path() / "cache" / "sdk" / entries[0].toStdString() / "ready").existsAsFile());
}

TEST_F (LiveBuildTest, AProxyCarriesTheOriginalsCapsuleAndTheSessionAsItsMarker)
{
    const auto ws = workspace();
    // Built in-process through the vemra driver, not through the program's rebuild verb.
    const auto built = Tarpo::buildMiniPlugin (asFile (ws), VEMRA_DRIVER_PROGRAM, true, 0.57, 0.94);

    EXPECT_TRUE (built.binary.getFileName().startsWith ("tarpo-")) << built.binary.getFullPathName();
    // The proxy carries the original's capsule unchanged, not one built from the workspace.
    EXPECT_EQ (Tarpo::readSourceCapsule (built.binary), Tarpo::readSourceCapsule (asFile (original)));

    const auto bytes = Tarpo::readBinary (built.binary);
    const auto marker = Tarpo::findBinarySection (Tarpo::viewOf (bytes), Tarpo::markerSectionName);
    // The marker section begins with the session's sorted JSON followed by a NUL byte. Bytes after
    // that terminator are not compared, so the section may be longer.
    auto expected = Tarpo::toSortedJson (readJson (ws / "session.json")).toStdString();
    expected.push_back ('\0');
    ASSERT_GE (marker.size(), expected.size());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (marker.data()), expected.size()), expected);
    EXPECT_TRUE (asFile (ws / "build-times.log").loadFileAsString().contains ("Tarpo total: "));
}
} // namespace
