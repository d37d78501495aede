// Saving and reading the tool's JSON files: the bytes on disk, atomic replacement under a
// kill, and the failure texts.
#include "tool/files/AtomicFileWriter.h"
#include "tool/json/JsonFile.h"
#include "tool/json/SortedJson.h"

#include "ForkedChild.h"
#include "ToolTestHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using ToolTests::asFile;
using ToolTests::failureOf;

// Time limit given to the child's readLine. It is large so that a slow machine does not end the
// kill test before the child has reported its staging file.
constexpr int generousWait = 30000;

// Builds one record that holds several kinds of value: an int, a non-ASCII path, a bool, a
// fractional double and a text with a bell character, which the canonical writer escapes as "\a".
// The phase argument lets a test tell an older save from a newer one.
juce::var sessionRecord (const juce::String& phase)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("version", 1);
    record->setProperty ("phase", phase);
    record->setProperty ("target", juce::String::fromUTF8 ("/games/Kick\xc3\xa9.so"));
    record->setProperty ("buffered", true);
    record->setProperty ("min", 0.5);
    record->setProperty ("note", "bell \a");
    // The raw DynamicObject goes into a juce::var, and from then on the var's reference count owns
    // it.
    return record;
}

// Lists the names directly inside the folder, without recursing. They are sorted so the result
// does not depend on directory order. Tests compare this list to show that no staging file was
// left behind.
std::vector<std::string> folderEntries (const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

TEST (TarpoJsonFile, SavesExactlyTheCanonicalTextAndReadsItBack)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto file = asFile (folder.path() / "session.json");
    const auto record = sessionRecord ("prepared");

    // The target does not exist beforehand, so this covers creating a file, not replacing one.
    Tarpo::saveJsonAtomically (file, record);

    EXPECT_EQ (file.loadFileAsString(), Tarpo::toSortedJson (record));
    // The round trip is compared as canonical text, so any value or type that reading changes
    // shows up as a difference in the text.
    EXPECT_EQ (Tarpo::toSortedJson (Tarpo::readJsonFile (file)), Tarpo::toSortedJson (record));
    EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "session.json" });
}

TEST (TarpoJsonFile, ReplacesAnExistingFileAndLeavesNoStagingFileBehind)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    // The old content "old" is not JSON. The save replaces the file whole and never reads or
    // merges what was there.
    const auto file = asFile (folder.write ("session.json", "old"));

    Tarpo::saveJsonAtomically (file, sessionRecord ("installed"));

    EXPECT_EQ (Tarpo::readJsonFile (file).getProperty ("phase", {}), "installed");
    EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "session.json" });
}

TEST (TarpoJsonFile, StagesAHiddenFileBesideTheTargetAndRemovesItWhenNotCommitted)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto file = asFile (folder.path() / "Kick.so.tarpo-session.json");
    juce::File staging;

    {
        // The writer lives in an inner scope so that its destructor runs without commit ever being
        // called.
        Tarpo::AtomicFileWriter writer (file);
        staging = writer.getStagingFile();
        EXPECT_EQ (staging.getParentDirectory(), file.getParentDirectory());
        // The staging name is a dot, then the target name without its last extension, then "_temp"
        // and eight lowercase hex digits, then that extension. "Kick.so.tarpo-session.json" gives
        // ".Kick.so.tarpo-session_temp" plus eight hex digits plus ".json".
        EXPECT_TRUE (std::regex_match (staging.getFileName().toStdString(),
                                       std::regex (R"(\.Kick\.so\.tarpo-session_temp[0-9a-f]{8}\.json)")))
            << staging.getFileName();
        // The staging file exists as soon as the writer is built, before any byte is written.
        EXPECT_TRUE (staging.existsAsFile());
    }

    // Leaving the scope without committing deletes the staging file and never creates the target.
    EXPECT_FALSE (staging.exists());
    EXPECT_FALSE (file.exists());
}

TEST (TarpoJsonFile, AKillBetweenWritingAndRenamingLeavesTheOldFileIntact)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto file = asFile (folder.path() / "session.json");
    Tarpo::saveJsonAtomically (file, sessionRecord ("prepared"));
    const auto oldText = file.loadFileAsString();
    const auto newText = Tarpo::toSortedJson (sessionRecord ("installed"));

    // The child process writes the new text, flushes it and reports its staging file name on the
    // report pipe, then blocks. The parent kills it there, so commit is never reached.
    ToolTests::ForkedChild child ([&] (int report, const std::function<void()>& waitForParent) {
        Tarpo::AtomicFileWriter writer (file);
        writer.write (newText.toRawUTF8(), newText.getNumBytesAsUTF8());
        // The flush comes before the report so that the parent can later find the whole new text
        // in the staging file.
        writer.flush();
        // The trailing newline ends the line, so the parent's readLine can return it.
        const auto line = writer.getStagingFile().getFileName().toStdString() + "\n";
        (void) ::write (report, line.data(), line.size());
        waitForParent(); // never comes: the parent kills the child here
        writer.commit();
    });

    const auto staged = child.readLine (generousWait);
    // If the child never reports within the time limit, the kill check below would prove nothing,
    // so the test stops here.
    ASSERT_TRUE (staged.has_value());
    const auto status = child.kill();
    // A signalled exit shows that the child did not finish normally, so commit cannot have run.
    EXPECT_TRUE (WIFSIGNALED (status));

    EXPECT_EQ (file.loadFileAsString(), oldText);
    EXPECT_EQ (Tarpo::readJsonFile (file).getProperty ("phase", {}), "prepared");

    // The whole new text had reached its staging file; only the rename was missing.
    const auto stagingFile = file.getSiblingFile (juce::String (staged->substr (0, staged->size() - 1)));
    // The staging file's name is the reported line minus its trailing newline. That file is still
    // on disk, because the killed process removed nothing.
    EXPECT_EQ (stagingFile.loadFileAsString(), newText);
}

TEST (TarpoJsonFile, ANumberJsonCannotHoldFailsTheSaveAndKeepsTheOldFile)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto file = asFile (folder.write ("metadata.json", "{\"channels\":1}"));
    auto record = sessionRecord ("prepared");
    // NaN cannot be written as JSON, so toSortedJson throws before the target is touched.
    record.getDynamicObject()->setProperty ("min", std::nan (""));

    EXPECT_NE (failureOf ([&] { Tarpo::saveJsonAtomically (file, record); }).find ("at min as JSON"),
               std::string::npos);
    EXPECT_EQ (file.loadFileAsString(), "{\"channels\":1}");
    // The failed save also leaves no staging file beside the target.
    EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "metadata.json" });
}

TEST (TarpoJsonFile, ReportsWhereASaveFailed)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto missingFolder = asFile (folder.path() / "missing" / "session.json");
    // When the target's folder does not exist, the failure happens at staging and the message
    // names the target path.
    EXPECT_EQ (failureOf ([&] { Tarpo::saveJsonAtomically (missingFolder, sessionRecord ("x")); }),
               "Could not stage journal: " + missingFolder.getFullPathName().toStdString());

    const auto occupied = asFile (folder.path() / "occupied");
    // Creating a file inside "occupied" makes the target path a directory, so staging works but
    // the final replacement fails with "Could not save".
    ASSERT_TRUE (occupied.getChildFile ("inside").create().wasOk());
    EXPECT_EQ (failureOf ([&] { Tarpo::saveJsonAtomically (occupied, sessionRecord ("x")); }),
               "Could not save " + occupied.getFullPathName().toStdString());
    // After both failures, only the directory is left: no stray target and no staging file.
    EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "occupied" });
}

TEST (TarpoJsonFile, KeepsTheModeOfTheFileItReplaces)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");

    for (const auto mode : { 0600, 0640, 0644, 0755 })
    {
        SCOPED_TRACE (mode);
        const auto path = folder.write ("session.json", "old");
        // The mode is set on the existing file just before each save, so the mode checked
        // afterwards must have come from the file that was replaced.
        ASSERT_EQ (::chmod (path.c_str(), (mode_t) mode), 0);

        Tarpo::saveJsonAtomically (asFile (path), sessionRecord ("saved"));

        struct stat info = {};
        ASSERT_EQ (::stat (path.c_str(), &info), 0);
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits of st_mode.
        EXPECT_EQ (info.st_mode & 07777, (mode_t) mode);
        EXPECT_EQ (Tarpo::readJsonFile (asFile (path)).getProperty ("phase", {}), "saved");
    }
}

TEST (TarpoJsonFile, WritesThroughALinkAndLeavesTheLinkInPlace)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto real = folder.write ("records/session.json", "old");
    ASSERT_EQ (::chmod (real.c_str(), 0600), 0);
    // This link target is relative, so it resolves against the link's own folder. The chain runs
    // session.json to middle.json to records/session.json.
    std::filesystem::create_symlink ("records/session.json", folder.path() / "middle.json");
    std::filesystem::create_symlink (folder.path() / "middle.json", folder.path() / "session.json");

    Tarpo::saveJsonAtomically (asFile (folder.path() / "session.json"), sessionRecord ("linked"));

    EXPECT_TRUE (std::filesystem::is_symlink (folder.path() / "session.json"));
    EXPECT_TRUE (std::filesystem::is_symlink (folder.path() / "middle.json"));
    EXPECT_EQ (Tarpo::readJsonFile (asFile (real)).getProperty ("phase", {}), "linked");
    // 0600 shows up as owner read plus owner write, so the mode carried over comes from the real
    // file at the end of the chain.
    EXPECT_EQ (std::filesystem::status (real).permissions(),
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Staging happened in "records" beside the real file, and nothing is left there afterwards.
    EXPECT_EQ (folderEntries (folder.path() / "records"), std::vector<std::string> { "session.json" });

    // A link to a file that does not exist yet creates that file.
    std::filesystem::create_symlink ("records/new.json", folder.path() / "new.json");
    Tarpo::saveJsonAtomically (asFile (folder.path() / "new.json"), sessionRecord ("created"));
    EXPECT_TRUE (std::filesystem::is_symlink (folder.path() / "new.json"));
    EXPECT_EQ (Tarpo::readJsonFile (asFile (folder.path() / "records/new.json")).getProperty ("phase", {}), "created");
}

TEST (TarpoJsonFile, RefusesAFileThatDoesNotHoldAJsonObject)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    const auto cases = { std::string ("[1,2]"), std::string ("{\"a\":"), std::string ("\"text\""), std::string ("") };

    for (auto& text : cases)
    {
        SCOPED_TRACE (text);
        // Each round overwrites bad.json, so each case is read on its own.
        const auto file = asFile (folder.write ("bad.json", text));
        EXPECT_EQ (failureOf ([&] { Tarpo::readJsonFile (file); }),
                   "Invalid JSON: " + file.getFullPathName().toStdString());
    }

    // A repeated member name adds the parser's reason after the path, while the other refusals
    // give only the path.
    const auto repeated = asFile (folder.write ("repeated.json", "{\"phase\":\"installed\",\"phase\":\"restored\"}"));
    EXPECT_EQ (failureOf ([&] { Tarpo::readJsonFile (repeated); }),
               "Invalid JSON: " + repeated.getFullPathName().toStdString()
                   + ": the name \"phase\" appears twice in one object");

    // A file that does not exist gives the same bare message as a file with bad content.
    const auto missing = asFile (folder.path() / "missing.json");
    EXPECT_EQ (failureOf ([&] { Tarpo::readJsonFile (missing); }),
               "Invalid JSON: " + missing.getFullPathName().toStdString());
}
