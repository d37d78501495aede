// Replacing a file through a staging file, with real files.
#include "platform/FileReplacement.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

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
        Platform::FileReplacement replacement (staging, target);
        ASSERT_TRUE (replacement.isOpen());
        EXPECT_TRUE (replacement.write ("new ", 4));
        EXPECT_TRUE (replacement.write ("text", 4));
        EXPECT_EQ (contentsOf (target), "old") << "nothing reaches the target before the commit";
        EXPECT_TRUE (replacement.flush());
        EXPECT_TRUE (replacement.commit());
        EXPECT_TRUE (replacement.isCommitted());
    }
    EXPECT_EQ (contentsOf (target), "new text");
    EXPECT_FALSE (std::filesystem::exists (staging));
}

TEST_F (FileReplacementTest, AReplacementGivenUpOrCutShortLeavesTheOldFileAndNoStagingFile)
{
    writeText (target, "old");
    {
        Platform::FileReplacement replacement (staging, target);
        ASSERT_TRUE (replacement.write ("abandoned", 9));
    }
    EXPECT_EQ (contentsOf (target), "old");
    EXPECT_FALSE (std::filesystem::exists (staging));

    // A file size limit makes the write fall short, as a full disk would.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 16;
    bool written = true;
    int error = 0;
    {
        Platform::FileReplacement replacement (staging, target);
        ::setrlimit (RLIMIT_FSIZE, &limited);
        written = replacement.write (std::string (64, 'x').data(), 64);
        ::setrlimit (RLIMIT_FSIZE, &previous);
        error = replacement.getError();
    }
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (error, EFBIG);
    EXPECT_EQ (contentsOf (target), "old");
    EXPECT_FALSE (std::filesystem::exists (staging));
}

TEST_F (FileReplacementTest, AStagingFileThatExistsIsNeitherUsedNorRemoved)
{
    writeText (staging, "someone else's");
    {
        Platform::FileReplacement replacement (staging, target);
        EXPECT_FALSE (replacement.isOpen());
        EXPECT_EQ (replacement.getError(), EEXIST);
        EXPECT_FALSE (replacement.write ("x", 1));
        EXPECT_FALSE (replacement.commit());
    }
    EXPECT_EQ (contentsOf (staging), "someone else's");
    EXPECT_FALSE (std::filesystem::exists (target));
}
