// Installing the SDK and toolchain archives into a fresh private home: what lands where,
// what a second pass does, repairs, the user's examples, concurrent installers in two
// processes, stopping half-way, and archives that try to write outside their folders.
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/TextResources.h"
#include "toolchain/WholeFile.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"
#include "support/FileIdentity.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using Toolchain::Installer;
using TestSupport::ArchiveFile;
using TestSupport::fileIdentity;
using TestSupport::TestArchive;

// Each test gets a private home and two synthetic archives. makeInstaller builds a new Installer
// on every call, so one call can see what another did only through the files on disk.
class InstallerTest : public ::testing::Test
{
protected:
    Installer makeInstaller() const
    {
        return Installer (sdk.archive(), toolchain.archive(), Toolchain::getToolchainFolder(),
                          Toolchain::getProjectsFolder());
    }

    fs::path dataFolder() const { return TestSupport::pathOf (Toolchain::getToolchainFolder()); }
    fs::path sourceFolder() const { return TestSupport::pathOf (Toolchain::getProjectsSourceFolder()); }

    /** Every file of the archives is where it belongs with its content, the programs are
        executable, the stamp is there and no temporary file is left. */
    void expectCompleteInstall (const std::string& trace) const
    {
        SCOPED_TRACE (trace);

        for (const auto& file : sdk.files())
        {
            if (file.name.ends_with ("/"))
                continue;

            // Entries under src/ go to the projects source folder with the four characters "src/"
            // dropped, so src/MyEffect.v becomes <src>/MyEffect.v. Every other entry keeps its
            // full name under the data folder.
            const auto installed = file.name.starts_with ("src/") ? sourceFolder() / file.name.substr (4)
                                                                  : dataFolder() / file.name;
            EXPECT_EQ (TestSupport::readWholeFile (installed), file.content) << installed;
        }

        // Every toolchain entry goes to the data folder and must be executable with mode 0755.
        for (const auto& file : toolchain.files())
        {
            const auto installed = dataFolder() / file.name;
            EXPECT_EQ (TestSupport::readWholeFile (installed), file.content) << installed;
            EXPECT_EQ (fs::status (installed).permissions() & fs::perms::all, fs::perms (0755));
        }

        EXPECT_TRUE (fs::is_regular_file (dataFolder() / Installer::stampFileName));
        // isInstalled must agree with what the checks above found on disk.
        EXPECT_TRUE (makeInstaller().isInstalled());
        expectNoLeftovers();
    }

    void expectNoLeftovers() const
    {
        // A path that contains ".vemra-part" anywhere is a staging file that an install left
        // behind.
        for (const auto& root : { dataFolder(), TestSupport::pathOf (Toolchain::getProjectsFolder()) })
            for (auto& entry : fs::recursive_directory_iterator (root))
                EXPECT_EQ (entry.path().string().find (".vemra-part"), std::string::npos) << entry.path();
    }

    TestSupport::TemporaryHome home;
    TestArchive sdk { "vemra.zip", TestSupport::syntheticSdk (40, 20, 2000) };
    TestArchive toolchain { "toolchain.zip", TestSupport::syntheticToolchain (4000) };
};

TEST_F (InstallerTest, AFreshHomeGetsTheSdkTheToolchainAndTheExamples)
{
    EXPECT_FALSE (makeInstaller().isInstalled());

    const auto result = makeInstaller().install();

    ASSERT_EQ (result.outcome, Installer::Outcome::installed) << result.error;
    expectCompleteInstall ("fresh install");

    // Running the installed vemra with no arguments must exit 0, which proves it was written as an
    // executable file.
    const auto driver = TestSupport::runTool ({ (dataFolder() / "vemra").string() });
    EXPECT_EQ (driver.exitCode, 0) << driver.output;
}

TEST_F (InstallerTest, ASecondPassChangesNothing)
{
    ASSERT_TRUE (makeInstaller().install().succeeded());

    // Marks that a rewrite would wipe out.
    const auto header = dataFolder() / "include" / "vemra.h";
    const auto example = sourceFolder() / "MyEffect.v";
    // The write times are set 100 hours back; any rewrite, even one with the same bytes, would
    // move them to the present.
    const auto marked = fs::file_time_type::clock::now() - std::chrono::hours (100);
    for (const auto& file : { header, example, dataFolder() / Installer::stampFileName })
        fs::last_write_time (file, marked);

    const auto result = makeInstaller().install();

    EXPECT_EQ (result.outcome, Installer::Outcome::alreadyInstalled) << result.error;
    for (const auto& file : { header, example, dataFolder() / Installer::stampFileName })
        EXPECT_EQ (fs::last_write_time (file), marked) << file;
}

TEST_F (InstallerTest, ADamagedInstallIsRepaired)
{
    // apply damages the data folder. damagedFile names the only file the repair may replace, or is
    // null when no file left in place has wrong content.
    struct Damage
    {
        const char* what;
        std::function<void (const fs::path& data)> apply;
        const char* damagedFile; // relative to the data folder; the one file that must be rewritten
    };

    const Damage damages[] = {
        { "a truncated header", [] (auto& data) { fs::resize_file (data / "include" / "stk" / "Unit3.h", 100); },
          "include/stk/Unit3.h" },
        { "a header changed at its size, and no stamp",
          [] (auto& data) {
              const auto header = data / "include" / "vemra.h";
              auto text = TestSupport::readWholeFile (header);
              // Changes the first byte to a different letter without changing the size, so only a
              // check of the content can notice.
              text[0] = text[0] == 'x' ? 'y' : 'x';
              TestSupport::writeTextFile (header, text);
              fs::remove (data / Installer::stampFileName);
          },
          "include/vemra.h" },
        { "a program that lost its execute bits, and no stamp",
          [] (auto& data) { 
              // Mode 0644 removes every execute bit while keeping the content.
              fs::permissions (data / "vemra", fs::perms (0644));
              fs::remove (data / Installer::stampFileName);
          }, "vemra" },
        { "a missing stamp", [] (auto& data) { fs::remove (data / Installer::stampFileName); }, nullptr },
        { "a stamp of other archives",
          [] (auto& data) { TestSupport::writeTextFile (data / Installer::stampFileName, "vemra.zip 00\n"); },
          nullptr },
        { "a missing program", [] (auto& data) { fs::remove (data / "vemra"); }, nullptr },
        { "a missing include folder", [] (auto& data) { fs::remove_all (data / "include"); }, nullptr },
    };

    ASSERT_TRUE (makeInstaller().install().succeeded());

    // The damages are applied one after another to the same install, and each is repaired before
    // the next is applied.
    for (const auto& damage : damages)
    {
        damage.apply (dataFolder());
        EXPECT_FALSE (makeInstaller().isInstalled()) << damage.what;

        // A build in another plug-in instance may be compiling from these files during the
        // repair: every file that still holds the archive's bytes stays the same file.
        std::map<fs::path, TestSupport::FileIdentity> untouched;
        // Records the identity of every regular file except the stamp and the damaged file. After
        // the repair each must still be the same file, so the repair may replace only files whose
        // bytes differ.
        for (const auto& entry : fs::recursive_directory_iterator (dataFolder()))
        {
            const auto relative = fs::relative (entry.path(), dataFolder());
            if (entry.is_regular_file() && relative != Installer::stampFileName
                && (damage.damagedFile == nullptr || relative != damage.damagedFile))
                untouched[relative] = fileIdentity (entry.path());
        }
        // Without this check, a damage that emptied the folder would make the comparison of
        // identities below prove nothing.
        ASSERT_FALSE (untouched.empty());

        const auto result = makeInstaller().install();

        EXPECT_EQ (result.outcome, Installer::Outcome::installed) << damage.what << ": " << result.error;
        expectCompleteInstall (damage.what);
        for (const auto& [relative, identity] : untouched)
            EXPECT_EQ (fileIdentity (dataFolder() / relative), identity) << damage.what << ": " << relative;
    }
}

TEST (InstallerOverAnOlderSdk, LeavesTheAdapterFilesTheBuildWritesInCharge)
{
    TestSupport::TemporaryHome home;
    // An SDK archive that also carries the three adapter files, each with its own marker text.
    auto files = TestSupport::syntheticSdk (4, 2, 200);
    files.push_back ({ "include/miniplugin.h", "// the archive's records\n" });
    files.push_back ({ "include/VSound.h", "// the archive's adapter header\n" });
    files.push_back ({ "include/VSound.cpp", "// the archive's adapter\n" });
    const TestArchive sdk ("vemra.zip", files);
    const TestArchive toolchain ("toolchain.zip", TestSupport::syntheticToolchain (400));
    auto installer = [&] {
        return Installer (sdk.archive(), toolchain.archive(), Toolchain::getToolchainFolder(),
                          Toolchain::getProjectsFolder());
    };
    const auto include = TestSupport::pathOf (Toolchain::getSdkIncludeFolder());

    // An older SDK: other archives' stamp and other adapter files.
    TestSupport::writeTextFile (include / "miniplugin.h", "// older records\n");
    TestSupport::writeTextFile (include / "VSound.h", "// older adapter header, longer than the archive's\n");
    // A stamp that names both archives with another hash counts as an older SDK, so the first pass
    // rewrites the files, including a VSound.h longer than the archive's.
    TestSupport::writeTextFile (include / ".." / Installer::stampFileName, "vemra.zip 00\ntoolchain.zip 00\n");
    ASSERT_EQ (installer().install().outcome, Installer::Outcome::installed);
    EXPECT_EQ (TestSupport::readWholeFile (include / "VSound.h"), "// the archive's adapter header\n");

    // The build writes the adapter from the plug-in's resources before it compiles.
    ASSERT_TRUE (Toolchain::writeTextResources (Toolchain::getSdkIncludeFolder(), { "miniplugin.h" }));
    const std::string buildsHeader = "// the plug-in's own adapter header, of another size\n";
    TestSupport::writeTextFile (include / "VSound.h", buildsHeader);

    // Later passes (the next window opening) count the install as complete and keep them.
    EXPECT_TRUE (installer().isInstalled());
    EXPECT_EQ (installer().install().outcome, Installer::Outcome::alreadyInstalled);
    EXPECT_EQ (TestSupport::readWholeFile (include / "miniplugin.h"),
               Toolchain::findTextResource ("miniplugin.h")->text);
    EXPECT_EQ (TestSupport::readWholeFile (include / "VSound.h"), buildsHeader);

    // A missing adapter file still makes the install incomplete.
    fs::remove (include / "VSound.cpp");
    // A missing adapter file still makes the install incomplete.
    EXPECT_FALSE (installer().isInstalled());
}

TEST_F (InstallerTest, TheUsersExamplesAreKeptWhenTheExamplesFolderExists)
{
    ASSERT_TRUE (makeInstaller().install().succeeded());

    const auto edited = sourceFolder() / "MyEffect.v";
    const auto deleted = sourceFolder() / "Delay" / "Example1.v";
    TestSupport::writeTextFile (edited, "struct MyEffect : Effect { /* mine */ };\n");
    fs::remove (deleted);
    // Removing vemra.h forces a real install pass. That pass must still keep the user's edited
    // example and must not bring back the deleted one.
    fs::remove (dataFolder() / "include" / "vemra.h");

    const auto result = makeInstaller().install();

    EXPECT_EQ (result.outcome, Installer::Outcome::installed) << result.error;
    EXPECT_EQ (TestSupport::readWholeFile (edited), "struct MyEffect : Effect { /* mine */ };\n");
    EXPECT_FALSE (fs::exists (deleted));
    EXPECT_TRUE (fs::is_regular_file (dataFolder() / "include" / "vemra.h"));
}

TEST_F (InstallerTest, AnExamplesFolderThatWasNeverFilledGetsEveryExampleButKeepsTheUsersFiles)
{
    // Three states of a source folder that exists but never got the examples.
    const struct
    {
        const char* what;
        std::function<void (const fs::path& sources)> leave;
    } states[] = {
        { "an empty folder", [] (auto& sources) { fs::create_directories (sources); } },
        { "the user's own sound and an edited example",
          [] (auto& sources) {
              TestSupport::writeTextFile (sources / "Mine.v", "struct Mine : Effect {};\n");
              TestSupport::writeTextFile (sources / "MyEffect.v", "struct MyEffect : Effect { /* mine */ };\n");
          } },
        { "a file where an example folder belongs",
          [] (auto& sources) { TestSupport::writeTextFile (sources / "Delay", "not a folder\n"); } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        // A fresh home for each state, so every pass starts with nothing installed.
        TestSupport::TemporaryHome freshHome;
        fs::create_directories (sourceFolder());
        state.leave (sourceFolder());
        // A snapshot of the user's files, taken before the install, to compare with afterwards.
        std::map<fs::path, std::string> usersFiles;
        for (auto& entry : fs::recursive_directory_iterator (sourceFolder()))
            if (entry.is_regular_file())
                usersFiles[entry.path()] = TestSupport::readWholeFile (entry.path());

        const auto result = makeInstaller().install();
        ASSERT_TRUE (result.succeeded()) << result.error;

        for (const auto& [path, content] : usersFiles)
            EXPECT_EQ (TestSupport::readWholeFile (path), content) << path;

        for (const auto& file : sdk.files())
        {
            if (! file.name.starts_with ("src/") || file.name.ends_with ("/"))
                continue;

            const auto installed = sourceFolder() / file.name.substr (4);
            // An example is skipped when the user already holds a file at its path or at its
            // parent's path; for instance, a file named Delay means no Delay/Example1.v can be
            // written.
            if (usersFiles.count (installed) != 0 || usersFiles.count (installed.parent_path()) != 0)
                continue;

            EXPECT_EQ (TestSupport::readWholeFile (installed), file.content) << installed;
        }

        expectNoLeftovers();

        // Once given, an example the user deletes is not given again.
        fs::remove (sourceFolder() / "MySynth.v");
        // Deleting an example once the examples were given is not damage: the outcome is
        // alreadyInstalled, and the file stays gone.
        EXPECT_EQ (makeInstaller().install().outcome, Installer::Outcome::alreadyInstalled);
        EXPECT_FALSE (fs::exists (sourceFolder() / "MySynth.v"));
    }
}

TEST_F (InstallerTest, MissingExamplesAreUnpackedWithoutRewritingTheDataFolder)
{
    ASSERT_TRUE (makeInstaller().install().succeeded());
    // Removing the whole source folder brings the examples back. The backdated header proves that
    // the data folder was not rewritten.
    fs::remove_all (sourceFolder());
    const auto header = dataFolder() / "include" / "vemra.h";
    const auto marked = fs::file_time_type::clock::now() - std::chrono::hours (100);
    fs::last_write_time (header, marked);

    const auto result = makeInstaller().install();

    EXPECT_EQ (result.outcome, Installer::Outcome::installed) << result.error;
    expectCompleteInstall ("examples restored");
    EXPECT_EQ (fs::last_write_time (header), marked);
}

TEST_F (InstallerTest, AStoppedInstallLeavesNothingThatCountsAsInstalled)
{
    const int sdkEntries = (int) sdk.files().size();

    // Stop points: among the examples, and among the data folder's files.
    for (const int stopAt : { 8, sdkEntries + 20 })
    {
        SCOPED_TRACE (stopAt);
        TestSupport::TemporaryHome freshHome;

        int checks = 0;
        // The callback returns true on call stopAt+1, so the count ends at exactly stopAt+1 only
        // if the installer stops at the first true. With stopAt 8, it stops on the ninth check.
        const auto result = makeInstaller().install ([&] { return ++checks > stopAt; });

        EXPECT_EQ (result.outcome, Installer::Outcome::stopped) << result.error;
        EXPECT_EQ (checks, stopAt + 1);
        EXPECT_FALSE (makeInstaller().isInstalled());
        EXPECT_FALSE (fs::exists (dataFolder() / Installer::stampFileName));
        // When the stop falls among the examples, the source folder must not exist yet, so the
        // examples appear only as a whole; a stop past the SDK entries finds it in place.
        EXPECT_EQ (fs::exists (sourceFolder()), stopAt > sdkEntries);
        expectNoLeftovers();
        // The projects folder may hold only src and the examples record.
        for (auto& entry : fs::directory_iterator (TestSupport::pathOf (Toolchain::getProjectsFolder())))
            EXPECT_TRUE (entry.path().filename() == "src" || entry.path().filename() == Installer::examplesRecordName)
                << entry.path();

        // A later pass that is not stopped completes the install from whatever the stopped one
        // left.
        const auto completed = makeInstaller().install();
        EXPECT_EQ (completed.outcome, Installer::Outcome::installed) << completed.error;
        expectCompleteInstall ("after the stop");
    }
}

TEST_F (InstallerTest, AnEntryThatWouldLeaveItsFolderIsRefusedBeforeAnythingIsWritten)
{
    // Names that climb out of their folder, are absolute, or hold "." or empty components; each
    // must be refused.
    const char* names[] = { "src/../../escaped.v", "include/../../../escaped.h",
                            "/tmp/escaped",        "include/./vemra.h",
                            "src//Gain.v",         "../escaped" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        auto files = TestSupport::syntheticSdk (2, 2, 100);
        files.push_back ({ name, "escaped" });
        const TestArchive hostile ("vemra.zip", files);

        const auto result = Installer (hostile.archive(), toolchain.archive(), Toolchain::getToolchainFolder(),
                                       Toolchain::getProjectsFolder())
                                .install();

        EXPECT_EQ (result.outcome, Installer::Outcome::failed);
        EXPECT_NE (result.error.find ("vemra.zip entry \"" + std::string (name) + "\" is not a plain path"),
                   std::string::npos)
            << result.error;
        // Neither folder exists afterwards, which shows the names were checked before anything was
        // written.
        EXPECT_FALSE (fs::exists (dataFolder()));
        EXPECT_FALSE (fs::exists (TestSupport::pathOf (Toolchain::getProjectsFolder())));
    }
}

TEST_F (InstallerTest, AFolderThatCannotBeCreatedFailsTheInstallAndNamesIt)
{
    // A regular file named as an absolute XDG_DATA_HOME is honoured as the base, so the data
    // folder beneath it cannot be created, and the error must give its full path.
    const auto blocker = home.home() / "not-a-folder";
    TestSupport::writeTextFile (blocker, "a file where the data folder's parent should be");
    home.setVariable ("XDG_DATA_HOME", blocker.string());

    const auto result = makeInstaller().install();

    EXPECT_EQ (result.outcome, Installer::Outcome::failed);
    EXPECT_NE (result.error.find ("cannot create the folder "
                                  + Toolchain::getToolchainFolder().getFullPathName().toStdString()),
               std::string::npos)
        << result.error;
}

// Run only as the child process of the test below, which names the archives and the home
// (a *Helper suite: ctest does not list it).
TEST (InstallerHelper, InstallsTheArchivesItsParentNames)
{
    const char* folder = std::getenv ("VEMRA_TEST_INSTALL_ARCHIVES");
    // The parent names the archives' folder through this variable; a run without it is skipped.
    if (folder == nullptr)
        GTEST_SKIP() << "runs only as a child of TwoProcessesInstallingAtOnceLeaveAnIntactInstall";

    const TestArchive sdk ("vemra.zip", fs::path (folder) / "vemra.zip");
    const TestArchive toolchain ("toolchain.zip", fs::path (folder) / "toolchain.zip");
    const auto result = Installer (sdk.archive(), toolchain.archive(), Toolchain::getToolchainFolder(),
                                   Toolchain::getProjectsFolder())
                            .install();

    EXPECT_TRUE (result.succeeded()) << result.error;
}

TEST_F (InstallerTest, TwoProcessesInstallingAtOnceLeaveAnIntactInstall)
{
    // The archives are saved inside the home so that both children read the same bytes as the
    // parent.
    const auto archives = home.home() / "archives";
    fs::create_directories (archives);
    sdk.save (archives / "vemra.zip");
    toolchain.save (archives / "toolchain.zip");
    home.setVariable ("VEMRA_TEST_INSTALL_ARCHIVES", archives.string());

    // /proc/self/exe resolves to this test program, so each child runs it again with only the
    // helper suite selected.
    const auto self = fs::read_symlink ("/proc/self/exe").string();
    TestSupport::ToolResult results[2];
    {
        // Each jthread joins at the closing brace, so both children have ended before their
        // results are read.
        std::jthread first ([&] { results[0] = TestSupport::runTool ({ self, "--gtest_filter=InstallerHelper.*" }); });
        std::jthread second ([&] { results[1] = TestSupport::runTool ({ self, "--gtest_filter=InstallerHelper.*" }); });
    }

    for (const auto& child : results)
    {
        EXPECT_EQ (child.exitCode, 0) << child.output;
        // A skipped test does not count as passed, so this also shows that each child found the
        // variable.
        EXPECT_NE (child.output.find ("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }
    // The parent checks the result itself, against its own archives.
    expectCompleteInstall ("after two concurrent installs");
}
} // namespace
