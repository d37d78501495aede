// The per-user private temporary folder: created private, tightened when too open, and
// refused when something else has taken its name.
#include "platform/PrivateTemporaryFolder.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class PrivateTemporaryFolderTest : public ::testing::Test
{
protected:
    // Points TMPDIR at a fresh folder so the folder under test is made there, and keeps the old
    // value for TearDown.
    void SetUp() override
    {
        const char* previous = std::getenv ("TMPDIR");
        savedTemporary = previous != nullptr ? previous : "";
        ::setenv ("TMPDIR", base.path().c_str(), 1);
    }

    void TearDown() override
    {
        // An empty saved value is restored as unset, so a TMPDIR that was set but empty does not
        // come back.
        if (savedTemporary.empty())
            ::unsetenv ("TMPDIR");
        else
            ::setenv ("TMPDIR", savedTemporary.c_str(), 1);
    }

    // The folder the function is expected to use: vemra- followed by the numeric user id, directly
    // under the test's TMPDIR.
    std::filesystem::path expected() const { return base.path() / ("vemra-" + std::to_string (::getuid())); }

    // lstat reports on a link itself rather than its target; if the call fails, the zeroed struct
    // gives a mode of 0.
    static unsigned int modeOf (const std::filesystem::path& path)
    {
        struct stat info = {};
        ::lstat (path.c_str(), &info);
        return info.st_mode & 0777;
    }

    // Created before SetUp runs, so its path is ready to be put into TMPDIR.
    TestSupport::TemporaryFolder base { "private-folder" };
    std::string savedTemporary;
};

TEST_F (PrivateTemporaryFolderTest, IsCreatedForThisUserAloneAndTightenedWhenTooOpen)
{
    const auto made = Platform::privateTemporaryFolder();
    ASSERT_TRUE (made) << made.error();
    ASSERT_EQ (made.value(), expected().string());
    EXPECT_EQ (modeOf (expected()), 0700u);

    ::chmod (expected().c_str(), 0755);
    // Once the folder has been opened to 0755, a second call has to bring it back to 0700 and
    // still succeed.
    const auto tightened = Platform::privateTemporaryFolder();
    ASSERT_TRUE (tightened) << tightened.error();
    ASSERT_EQ (tightened.value(), expected().string());
    EXPECT_EQ (modeOf (expected()), 0700u);
}

TEST_F (PrivateTemporaryFolderTest, IsRefusedWhenItsNameIsTakenByAFileOrALink)
{
    // The target of the link is a real folder holding a file, so the link is not dangling.
    const auto elsewhere = base.write ("elsewhere/keep", "");

    for (const bool asLink : { false, true })
    {
        SCOPED_TRACE (asLink ? "link" : "file");
        // Clears the file or link left by the previous pass; removing a link leaves its target
        // alone.
        std::filesystem::remove_all (expected());
        if (asLink)
            std::filesystem::create_directory_symlink (elsewhere.parent_path(), expected());
        else
            base.write (expected().filename().string(), "");

        const auto refused = Platform::privateTemporaryFolder();
        EXPECT_FALSE (refused);
        EXPECT_NE (refused.error().find (expected().string()), std::string::npos) << refused.error();
    }
}
} // namespace
