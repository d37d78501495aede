// Publishing and reusing entries of the shared cache, on real folders.
#include "tool/cache/BuildTimes.h"
#include "tool/cache/SharedCache.h"

#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// Each text is copied without its closing zero, and the entries keep the order given.
Tarpo::Snapshot filesOf (std::initializer_list<std::pair<const char*, const char*>> files)
{
    Tarpo::Snapshot snapshot;
    for (const auto& [name, text] : files)
        snapshot.push_back ({ name, juce::MemoryBlock (text, std::strlen (text)) });
    return snapshot;
}

class SharedCacheFixture : public ::testing::Test
{
protected:
    TestSupport::TemporaryFolder folder { "tarpo-cache" };
    juce::File root = asFile (folder.path() / "cache");
    juce::File entry = root.getChildFile ("sdk").getChildFile ("abc123");
    Tarpo::BuildTimesLog log { asFile (folder.path() / "build-times.log") };

    // Every publish targets the one entry sdk/abc123 under the cache root, logs to the fixture's
    // file and returns the entry's sdk folder.
    juce::File publish (const Tarpo::Snapshot& files)
    {
        return Tarpo::snapshotSharedSdk (files, root, entry, "abc123", "sdk", &log);
    }

    // The first search skips hidden names, so the second adds the dot-names. The case-sensitive
    // sort puts names starting with a dot before letters, which the moved-aside test relies on
    // when it reads names[0].
    juce::StringArray namesIn (const juce::File& where) const
    {
        juce::StringArray names;
        for (const auto& file :
             where.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            names.add (file.getFileName());
        for (const auto& file : where.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.addIfNotAlreadyThere (file.getFileName());
        names.sort (false);
        return names;
    }
};

TEST_F (SharedCacheFixture, AnEntryIsPublishedWholeOnceAndThenReusedAsItStands)
{
    const auto published = publish (filesOf ({ { "vemra.h", "// one\n" }, { "vemra/dsp/a.h", "// a\n" } }));

    // The files sit in an sdk folder inside the entry, beside a ready file that holds the key.
    EXPECT_EQ (published, entry.getChildFile ("sdk"));
    EXPECT_EQ (published.getChildFile ("vemra/dsp/a.h").loadFileAsString(), "// a\n");
    EXPECT_EQ (published.getChildFile ("vemra/dsp/a.h").getLastModificationTime(), Tarpo::frozenFileTime);
    EXPECT_EQ (entry.getChildFile ("ready").loadFileAsString(), "abc123");
    // Only the entry is left beside it, so no staging folder survives a publish.
    EXPECT_EQ (namesIn (entry.getParentDirectory()), juce::StringArray ({ "abc123" }));

    // A complete entry is never changed.
    EXPECT_EQ (publish (filesOf ({ { "vemra.h", "// two\n" } })), published);
    EXPECT_EQ (published.getChildFile ("vemra.h").loadFileAsString(), "// one\n");
}

// An sdk folder with no ready file stands for a publish that stopped halfway.
TEST_F (SharedCacheFixture, AnEntryWithoutReadyIsMovedAsideLoggedAndPublishedAgain)
{
    ASSERT_TRUE (entry.getChildFile ("sdk").createDirectory());
    ASSERT_TRUE (entry.getChildFile ("sdk/vemra.h").replaceWithText ("// torn"));

    const auto published = publish (filesOf ({ { "vemra.h", "// whole\n" } }));

    EXPECT_EQ (published.getChildFile ("vemra.h").loadFileAsString(), "// whole\n");
    EXPECT_TRUE (entry.getChildFile ("ready").existsAsFile());
    // Published again, the files have the times they had the first time: a precompiled
    // header made against them stays valid.
    EXPECT_EQ (published.getChildFile ("vemra.h").getLastModificationTime(), Tarpo::frozenFileTime);

    const auto names = namesIn (entry.getParentDirectory());
    // One name is the torn copy that was moved aside and the other is the new entry.
    ASSERT_EQ (names.size(), 2) << names.joinIntoString (" ");
    EXPECT_TRUE (names[0].startsWith (".broken-abc123-")) << names[0];
    // The moved-aside copy keeps the torn bytes, so it can still be inspected.
    EXPECT_EQ (entry.getSiblingFile (names[0]).getChildFile ("sdk/vemra.h").loadFileAsString(), "// torn");
    EXPECT_TRUE (log.getFile().loadFileAsString().startsWith (
        "Moved incomplete cache entry aside: " + entry.getFullPathName() + " -> "));
}

// Only the two staging folders whose names carry abc123 are removed; the one for def456 is kept.
TEST_F (SharedCacheFixture, TheLockHolderSweepsOnlyItsOwnEntrysLeftovers)
{
    const auto sdk = entry.getParentDirectory();
    for (const auto* leftover : { ".tmp-abc123-0f0f/sdk/vemra.h", ".tmp-abc123-1e1e/ready", ".tmp-def456-2d2d/ready" })
        ASSERT_TRUE (sdk.getChildFile (leftover).create());

    publish (filesOf ({ { "vemra.h", "//\n" } }));

    EXPECT_EQ (namesIn (sdk), juce::StringArray ({ ".tmp-def456-2d2d", "abc123" }));
}

TEST_F (SharedCacheFixture, AFailedPublishLeavesNoStagingFolderAndNoEntry)
{
    // A file where a folder of the list must go cannot be written.
    const auto files = filesOf ({ { "vemra", "a file" }, { "vemra/x.h", "below it" } });

    // rfind with a start of 0 checks that the failure text begins with the prefix.
    EXPECT_TRUE (failureOf ([&] { publish (files); }).rfind ("Could not write frozen source: ", 0) == 0);
    // Neither a staging folder nor the entry is left behind.
    EXPECT_EQ (namesIn (entry.getParentDirectory()), juce::StringArray());
}

TEST (SharedCacheRoot, FollowsTheVariableElseTheUsersDataFolder)
{
    TestSupport::TemporaryFolder folder ("tarpo-root");
    // setenv changes the whole test process, so both variables are saved here and put back at the
    // end.
    const auto savedCache = juce::SystemStats::getEnvironmentVariable ("VEMRA_TARPO_CACHE", {});
    const auto savedData = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    ::setenv ("VEMRA_TARPO_CACHE", (folder.path() / "chosen cache").c_str(), 1);
    EXPECT_EQ (Tarpo::getSharedCacheRoot(), asFile (folder.path() / "chosen cache"));
    EXPECT_TRUE (std::filesystem::is_directory (folder.path() / "chosen cache"));

    ::setenv ("VEMRA_TARPO_CACHE", "", 1);
    ::setenv ("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    EXPECT_EQ (Tarpo::getSharedCacheRoot(), asFile (folder.path() / "data/Vemra Works/Vemra/TarpoCache/v2"));

    // A plain file named blocked makes any folder below it impossible to create.
    folder.write ("blocked", "a file");
    ::setenv ("VEMRA_TARPO_CACHE", (folder.path() / "blocked" / "cache").c_str(), 1);
    EXPECT_EQ (failureOf ([] { (void) Tarpo::getSharedCacheRoot(); }), "Could not create shared Tarpo cache");

    // A variable that was empty or unset before is unset again, not set to an empty value.
    for (const auto& [name, value] :
         { std::pair { "VEMRA_TARPO_CACHE", savedCache }, std::pair { "XDG_DATA_HOME", savedData } })
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
}
} // namespace
