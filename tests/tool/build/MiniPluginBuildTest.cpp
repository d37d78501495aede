// The tool's own builds of a live workspace with clang++-14 through the vemra driver: the
// rebuild verb of the real program, its progress, logs, caches and locks across processes,
// and the proxy build.
#include "tool/build/MiniPluginBuild.h"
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
juce::StringArray linesOf (const std::string& output)
{
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (output.c_str()).trimEnd());
    return lines;
}

juce::StringArray filesNamed (const fs::path& folder, const juce::String& pattern)
{
    juce::StringArray names;
    for (const auto& file : asFile (folder).findChildFiles (juce::File::findFilesAndDirectories, false, pattern))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

juce::var readJson (const fs::path& file) { return juce::JSON::parse (asFile (file)); }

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
    static void SetUpTestSuite()
    {
        shared = std::make_unique<TestSupport::TemporaryFolder> ("tarpo-live");
        original = buildOriginal (shared->path());
        layOut (original, shared->path() / "workspace");
    }

    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE (original.empty());
        setVariable ("VEMRA_TARPO_CACHE", (folder.path() / "cache").string());
    }

    void TearDown() override
    {
        for (const auto* name : { "VEMRA_TARPO_CACHE", "VEMRA_TARPO_PROJECT_PCH", "CPATH" })
            ::unsetenv (name);
    }

    fs::path workspace (const std::string& name = "ws")
    {
        const auto path = folder.path() / name;
        if (! fs::exists (path))
            copyWorkspace (shared->path() / "workspace", path);
        return path;
    }

    static ToolTests::TarpoRun rebuild (const fs::path& ws, const std::string& optimisation = {})
    {
        std::vector<std::string> arguments { "rebuild", ws.string() };
        if (! optimisation.empty())
            arguments.push_back (optimisation);
        return ToolTests::runTarpo (arguments);
    }

    static juce::var capsuleManifest (const fs::path& binary, const fs::path& into)
    {
        const auto recover = ToolTests::runTarpo ({ "recover", binary.string(), into.string() });
        EXPECT_EQ (recover.exitCode, 0) << recover.standardError;
        return readJson (into / "manifest.json");
    }

    TestSupport::TemporaryFolder folder { "tarpo-live-test" };
    static inline std::unique_ptr<TestSupport::TemporaryFolder> shared;
    static inline fs::path original;
};

TEST_F (LiveBuildTest, RebuildMakesAnEditableSoundThatIsTheOriginalAndCarriesItsProject)
{
    const auto ws = workspace();
    const auto run = rebuild (ws);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "");

    EXPECT_EQ (linesOf (run.standardOutput),
               juce::StringArray ({ "TARPO_PROGRESS 0 Snapshotting edited source",
                                    "TARPO_PROGRESS 115 Compiling includes (cached for subsequent builds)",
                                    "TARPO_PROGRESS 365 Precompiling Vemra headers (cached for subsequent builds)",
                                    "TARPO_PROGRESS 461 Compiling edited sound",
                                    "TARPO_PROGRESS 730 Embedding source bundle",
                                    "TARPO_PROGRESS 826 Linking mini-plugin",
                                    "TARPO_PROGRESS 902 Verifying mini-plugin and embedded source",
                                    "TARPO_PROGRESS 960 Edited sound built" }));

    const auto session = readJson (ws / "session.json");
    const fs::path editable = session["editable"].toString().toStdString();
    EXPECT_EQ (editable.parent_path(), ws / "build");
    EXPECT_TRUE (editable.filename().string().rfind ("edit-", 0) == 0) << editable;
    EXPECT_TRUE (fs::is_regular_file (editable));

    // The sound the probe creates is the original's, control for control.
    const auto originalMetadata = Tarpo::probeMiniPlugin (asFile (original));
    EXPECT_EQ (Tarpo::toSortedJson (session["editableMetadata"]), Tarpo::toSortedJson (originalMetadata));

    // The capsule reads back as packed: the workspace's project, the options it was built with.
    const auto manifest = capsuleManifest (editable, folder.path() / "recovered");
    EXPECT_EQ (Tarpo::toSortedJson (manifest["compilerOptions"]), "[\"-O2\"]");
    for (const auto* name : { "Shaper.v", "dsp/shape.h" })
        EXPECT_EQ (asFile (folder.path() / "recovered" / "project" / name).loadFileAsString(),
                   asFile (ws / "project" / name).loadFileAsString())
            << name;

    EXPECT_EQ (filesNamed (ws / "build", "snapshot-*"), juce::StringArray());
    const auto compileLog = asFile (ws / "compile.log").loadFileAsString();
    EXPECT_TRUE (compileLog.startsWith ("Compiling " + text (folder.path() / "cache" / "sdk") + "/")) << compileLog;
    EXPECT_TRUE (compileLog.endsWith ("/sdk/VSound.cpp\n")) << compileLog;

    juce::StringArray timers;
    for (const auto& line : linesOf (asFile (ws / "build-times.log").loadFileAsString().toStdString()))
        timers.add (line.upToLastOccurrenceOf (": ", false, false));
    // The embedding runs beside the compiles: its line may come anywhere before the link's.
    EXPECT_TRUE (timers.contains ("Embed binary sections"));
    timers.removeString ("Embed binary sections");
    EXPECT_EQ (timers, juce::StringArray ({ "Source snapshot", "Compile includes (cache miss)",
                                            "Precompile headers (cache miss)", "Compile sound", "Link", "Verify",
                                            "Editable total" }));
}
} // namespace
