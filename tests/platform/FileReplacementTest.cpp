// Replacing a file through a staging file, with real files.
#include "platform/FileReplacement.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string contentsOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText (const std::filesystem::path& file, const std::string& text)
{
    std::ofstream (file, std::ios::binary) << text;
}

// Each test gets a fresh temporary folder, with the target and a dot-named staging file side by
// side in it, so no test sees another's files.
class FileReplacementTest : public ::testing::Test
{
protected:
    TestSupport::TemporaryFolder folder { "file-replacement" };
    std::filesystem::path target = folder.path() / "Sound.cpp", staging = folder.path() / ".Sound_temp.cpp";
};
} // namespace

TEST_F (FileReplacementTest, ACommitPutsTheWholeNewTextInPlaceAndLeavesNoStagingFile)
{
    writeText (target, "old");
    {
        // Construction creates the staging file; writes land there and leave the target untouched
        // until commit.
        Platform::FileReplacement replacement (staging, target);
        ASSERT_TRUE (replacement.isOpen());
        EXPECT_TRUE (replacement.write ("new ", 4));
        EXPECT_TRUE (replacement.write ("text", 4));
        EXPECT_EQ (contentsOf (target), "old") << "nothing reaches the target before the commit";
        EXPECT_TRUE (replacement.flush());
        EXPECT_TRUE (replacement.commit());
        EXPECT_TRUE (replacement.isCommitted());
    }
    // Checked after the replacement object is destroyed, so destruction after a commit neither
    // undoes it nor leaves the staging file behind.
    EXPECT_EQ (contentsOf (target), "new text");
    EXPECT_FALSE (std::filesystem::exists (staging));
}

TEST_F (FileReplacementTest, AReplacementGivenUpOrCutShortLeavesTheOldFileAndNoStagingFile)
{
    writeText (target, "old");
    {
        Platform::FileReplacement replacement (staging, target);
        // The replacement is written to but never committed, so the destructor must remove the
        // staging file and leave "old" in place.
        ASSERT_TRUE (replacement.write ("abandoned", 9));
    }
    EXPECT_EQ (contentsOf (target), "old");
    EXPECT_FALSE (std::filesystem::exists (staging));

    // A file size limit makes the write fall short, as a full disk would.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Kept so the limit can be restored right after the one write it is meant to affect.
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // The file size limit is 16 bytes, so the 64-byte write cannot complete. With SIGXFSZ ignored
    // above, the kernel fails the write with EFBIG instead of ending the test process.
    limited.rlim_cur = 16;
    bool written = true;
    int error = 0;
    {
        // The staging file is created before the limit drops, and the limit is restored before
        // anything else writes, so only this write is cut short.
        Platform::FileReplacement replacement (staging, target);
        ::setrlimit (RLIMIT_FSIZE, &limited);
        written = replacement.write (std::string (64, 'x').data(), 64);
        ::setrlimit (RLIMIT_FSIZE, &previous);
        // Read while the object still lives, before its destructor cleans up.
        error = replacement.getError();
    }
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (error, EFBIG);
    EXPECT_EQ (contentsOf (target), "old");
    // A write that fell short is neither committed nor left behind at the staging name.
    EXPECT_FALSE (std::filesystem::exists (staging));
}

TEST_F (FileReplacementTest, AStagingFileThatExistsIsNeitherUsedNorRemoved)
{
    // The staging name is already taken by another file, so construction must not claim it.
    writeText (staging, "someone else's");
    {
        Platform::FileReplacement replacement (staging, target);
        EXPECT_FALSE (replacement.isOpen());
        EXPECT_EQ (replacement.getError(), EEXIST);
        EXPECT_FALSE (replacement.write ("x", 1));
        EXPECT_FALSE (replacement.commit());
    }
    // The refused replacement neither wrote into nor removed the file that already held the
    // staging name.
    EXPECT_EQ (contentsOf (staging), "someone else's");
    // The target is never created when staging fails.
    EXPECT_FALSE (std::filesystem::exists (target));
}

TEST_F (FileReplacementTest, ACopyTakesTheTargetsPlaceAndModeWhileAMappingOfTheOldFileStaysIntact)
{
    const auto source = folder.path() / "new.so";
    // 100000 bytes span several pages, so the mapping below covers more than one page of the old
    // file.
    writeText (source, std::string (100000, 'n'));
    writeText (target, std::string (100000, 'o'));
    // A mode other than the default, so the check below shows that the copy takes the target's
    // mode.
    std::filesystem::permissions (target, std::filesystem::perms (0750));

    // A program that maps the old file, as a loader does: writing into the file would change
    // or cut its pages under it; a whole new file leaves them as they were.
    const int mapped = ::open (target.c_str(), O_RDONLY);
    ASSERT_GE (mapped, 0);
    // MAP_SHARED shows the file's current bytes, so any write into the old file would appear in
    // these pages. The mapping stays valid after the descriptor is closed.
    const auto* pages = static_cast<const char*> (::mmap (nullptr, 100000, PROT_READ, MAP_SHARED, mapped, 0));
    ::close (mapped);
    ASSERT_NE (pages, MAP_FAILED);

    EXPECT_EQ (Platform::replaceWithCopy (source, target, staging), Platform::CopyReplacement::replaced);
    EXPECT_EQ (contentsOf (target), contentsOf (source));
    EXPECT_EQ (std::filesystem::status (target).permissions(), std::filesystem::perms (0750));
    EXPECT_FALSE (std::filesystem::exists (staging));
    // The old pages still read as 'o', so the target's name now points at a new file and the old
    // one was not written over.
    EXPECT_EQ (std::string (pages, 100000), std::string (100000, 'o'));
    ::munmap (const_cast<char*> (pages), 100000);
}

TEST_F (FileReplacementTest, ChecksDecideWhatIsStagedAndWhatMayLeaveTheTargetsName)
{
    const auto source = folder.path() / "new.so";
    struct Case
    {
        const char* what;
        bool stagedAccepted, outgoingAccepted;
        Platform::CopyReplacement outcome;
        std::string targetAfter;
    };
    // Refusing the staged copy stops before the swap; refusing the outgoing file puts the old file
    // back under the target's name.
    const std::vector<Case> cases {
        { "both accepted", true, true, Platform::CopyReplacement::replaced, "new" },
        { "staged copy refused", false, true, Platform::CopyReplacement::notStaged, "old" },
        { "outgoing file refused", true, false, Platform::CopyReplacement::outgoingRefused, "old" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeText (source, "new");
        writeText (target, "old");
        std::string stagedSeen, outgoingSeen;
        Platform::CopyChecks checks;
        // Sees the staged copy before it takes the target's name, so it reads "new".
        checks.staged = [&] (const std::filesystem::path& file) {
            stagedSeen = contentsOf (file);
            return c.stagedAccepted;
        };
        // Sees the file leaving the target's name, i.e. the old contents.
        checks.outgoing = [&] (const std::filesystem::path& file) {
            outgoingSeen = contentsOf (file);
            return c.outgoingAccepted;
        };

        EXPECT_EQ (Platform::replaceWithCopy (source, target, staging, checks), c.outcome);
        EXPECT_EQ (contentsOf (target), c.targetAfter);
        EXPECT_EQ (stagedSeen, "new");
        // When the staged copy is refused, the outgoing check never runs and outgoingSeen keeps
        // its initial empty value.
        EXPECT_EQ (outgoingSeen, c.stagedAccepted ? "old" : "") << "the check sees the file that leaves";
        // In every case the staging name is empty afterwards, including after the old file has
        // been put back.
        EXPECT_FALSE (std::filesystem::exists (staging));
    }
}

TEST_F (FileReplacementTest, ACopyThatCannotBeMadeLeavesTheTargetAndReportsWhy)
{
    writeText (target, "old");
    int error = 0;
    // No checks, and errno from the failed step is reported through error: here the source does
    // not exist.
    EXPECT_EQ (Platform::replaceWithCopy (folder.path() / "missing.so", target, staging, {}, &error),
               Platform::CopyReplacement::notStaged);
    EXPECT_EQ (error, ENOENT);
    EXPECT_EQ (contentsOf (target), "old");
    EXPECT_FALSE (std::filesystem::exists (staging));

    writeText (folder.path() / "new.so", "new");
    // The target's folder does not exist, so the staging file cannot be created and nothing is
    // staged.
    EXPECT_EQ (Platform::replaceWithCopy (folder.path() / "new.so", folder.path() / "no folder" / "x.so",
                                          folder.path() / "no folder" / ".x.so.tmp"),
               Platform::CopyReplacement::notStaged);
}

TEST_F (FileReplacementTest, ANewNameIsPublishedOnlyWhereNoFileIsAndOnlyWhole)
{
    writeText (target, "original");
    const auto backup = folder.path() / "Sound.cpp.1";
    {
        Platform::FileReplacement copy (staging, target);
        // Fills the staging file with the target's current bytes.
        ASSERT_TRUE (copy.copyFrom (target));
        // The backup name is free, so the whole copy is published under it.
        EXPECT_TRUE (copy.publishAsNewName (backup));
    }
    EXPECT_EQ (contentsOf (backup), "original");
    EXPECT_FALSE (std::filesystem::exists (staging));

    writeText (target, "changed");
    {
        Platform::FileReplacement copy (staging, target);
        ASSERT_TRUE (copy.copyFrom (target));
        // The backup name is now taken, so publishing is refused with EEXIST rather than replacing
        // it.
        EXPECT_FALSE (copy.publishAsNewName (backup));
        EXPECT_EQ (copy.getError(), EEXIST);
    }
    EXPECT_EQ (contentsOf (backup), "original") << "an existing name is never overwritten";
    // Even after a refused publish, the staging file is removed.
    EXPECT_FALSE (std::filesystem::exists (staging));
}

TEST_F (FileReplacementTest, ARefusedFileThatCannotBePutBackStaysAtTheStagingName)
{
    // Another program removes the target's name while the check runs: the exchange back has
    // nothing to exchange with, and the refused file must survive where it is.
    const auto source = folder.path() / "new.so";
    writeText (source, "new");
    // Distinct contents, so the refused file can be recognized at the staging name afterwards.
    writeText (target, "someone else's");
    Platform::CopyChecks checks;
    checks.outgoing = [&] (const std::filesystem::path&) {
        std::filesystem::remove (target);
        return false;
    };

    int error = 0;
    EXPECT_EQ (Platform::replaceWithCopy (source, target, staging, checks, &error),
               Platform::CopyReplacement::outgoingStranded);
    EXPECT_EQ (error, ENOENT);
    // The refused old file was not deleted; it keeps the staging name.
    EXPECT_EQ (contentsOf (staging), "someone else's");
}

TEST_F (FileReplacementTest, AWholeFileMovesToAFreeNameOrSwapsNamesButNeverOverwrites)
{
    const auto found = folder.path() / "found.tmp", other = folder.path() / "other";
    struct Case
    {
        const char* what;
        bool otherExists, exchange, moved;
        std::string foundAfter, otherAfter;
    };
    // A move to a free name succeeds. Without exchange, a taken name refuses the move with EEXIST
    // and both files stay. With exchange, the two names swap contents.
    const std::vector<Case> cases {
        { "to a free name", false, false, true, "", "found" },
        { "to a taken name", true, false, false, "found", "other" },
        { "swapping names", true, true, true, "other", "found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared each round so a file left by an earlier case does not decide this one.
        std::filesystem::remove (other);
        // Rewritten each round because a successful move takes found away.
        writeText (found, "found");
        if (c.otherExists)
            writeText (other, "other");

        int error = 0;
        EXPECT_EQ (Platform::moveWholeFile (found, other, c.exchange, &error), c.moved);
        EXPECT_EQ (error, c.moved ? 0 : EEXIST);
        // After a plain move found no longer exists, so it is read only if present.
        EXPECT_EQ (std::filesystem::exists (found) ? contentsOf (found) : "", c.foundAfter);
        EXPECT_EQ (contentsOf (other), c.otherAfter);
    }
}
