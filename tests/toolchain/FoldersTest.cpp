// Where the data and projects folders are, for the environments a user may have.
#include "toolchain/Folders.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

// The later path expectations in this file repeat the same version text, so a change of version
// must update them together.
TEST (Folders, TheVersionFolderNameIsTheDottedVersion) { EXPECT_EQ (Toolchain::getVersionFolderName(), "0.7.15"); }

TEST (Folders, TheDataFolderFollowsXdgDataHomeWhenItIsAnAbsolutePath)
{
    TestSupport::TemporaryHome home;
    const auto defaultBase = home.home() / ".local" / "share";

    // Only an absolute XDG_DATA_HOME is used. Unset, empty, relative and tilde-prefixed values all
    // fall back to ~/.local/share, because the tilde is not expanded.
    const struct
    {
        std::optional<std::string> xdgDataHome;
        fs::path expectedBase;
    } cases[] = {
        { (home.home() / "data").string(), home.home() / "data" },
        { std::nullopt, defaultBase },
        { "", defaultBase },
        { "relative/data", defaultBase },
        { "~/data", defaultBase },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdgDataHome.value_or ("(unset)"));
        // A nullopt value unsets the variable, which is the "(unset)" case.
        home.setVariable ("XDG_DATA_HOME", c.xdgDataHome);

        // For example, a base of home/data gives home/data/Vemra Works/Vemra/0.7.15.
        const auto data = c.expectedBase / "Vemra Works" / "Vemra" / "0.7.15";
        EXPECT_EQ (TestSupport::pathOf (Toolchain::getToolchainFolder()), data);
        EXPECT_EQ (TestSupport::pathOf (Toolchain::getSdkIncludeFolder()), data / "include");
        // The text form of the include path must name the same folder as the File form.
        EXPECT_EQ (Toolchain::getSdkIncludePath().toStdString(), (data / "include").string());
    }
}

TEST (Folders, TheProjectsFolderIsInTheUsersDocuments)
{
    TestSupport::TemporaryHome home;

    EXPECT_EQ (TestSupport::pathOf (Toolchain::getProjectsFolder()), home.home() / "Documents" / "Vemra Projects");

    // A documents folder configured through the user's XDG folder list.
    fs::create_directories (home.home() / "Papers");
    // The user-dirs.dirs entry refers to $HOME, which must be expanded to the private home for the
    // Papers folder to be found.
    TestSupport::writeTextFile (home.home() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    EXPECT_EQ (TestSupport::pathOf (Toolchain::getProjectsFolder()), home.home() / "Papers" / "Vemra Projects");
    EXPECT_EQ (TestSupport::pathOf (Toolchain::getProjectsSourceFolder()),
               home.home() / "Papers" / "Vemra Projects" / "src");
}

TEST (Folders, ComputingTheFoldersCreatesNothing)
{
    TestSupport::TemporaryHome home;

    Toolchain::getToolchainFolder();
    Toolchain::getSdkIncludeFolder();
    Toolchain::getProjectsFolder();
    Toolchain::getProjectsSourceFolder();

    // The four getters only compute paths: the home is still empty after all of them have run.
    EXPECT_TRUE (fs::is_empty (home.home()));
}
} // namespace
