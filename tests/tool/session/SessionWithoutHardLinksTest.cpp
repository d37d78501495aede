// Where the file system refuses hard links (link(2) failing with EPERM, made by strace's
// fault injection), install publishes the original's backup by a rename of its staging name
// that never replaces a file: the backup is whole and forced to disk as a link's would be,
// and restore brings the original back; a name taken meanwhile is left as it is and the
// install fails with the sound untouched.
#include "TracedSession.h"

#include "platform/PartFile.h"

#include <chrono>
#include <future>
#include <thread>

using namespace LiveSessionFixture;
using namespace TracedSession;

namespace
{
const std::string refusedLinks = "inject=link:error=EPERM";

/** The new names the log's renames that never replace gave, in order. */
std::vector<std::string> namesRenamedWithoutReplacing (const std::string& log)
{
    const std::regex rename (
        R"re(^\d+ +renameat2\(AT_FDCWD<[^>]*>, "[^"]*", AT_FDCWD<[^>]*>, "([^"]*)", RENAME_NOREPLACE\) = 0$)re");
    std::vector<std::string> names;
    std::istringstream lines (log);
    for (std::string text; std::getline (lines, text);)
        if (std::smatch match; std::regex_search (text, match, rename))
            names.push_back (match[1]);
    return names;
}
} // namespace

TEST (SessionWithoutHardLinks, AnInstallPublishesTheBackupByARenameThatNeverReplacesAndRestoreBringsTheOriginalBack)
{
    requirePtrace();
    SweptSession swept ("install");
    const auto& live = *swept.live;

    // What a clean install leaves in the host's folder, for the folder to match.
    swept.refresh();
    expectSuccess (live.run ("install"));
    const auto cleanNames = live.appFolderNames();

    swept.refresh();
    const auto installed = swept.traced ({ "-e", "trace=" + joined (changingCalls), "-e", refusedLinks }, swept.log);
    ASSERT_EQ (installed.exitCode, 0) << installed.output;

    const auto log = readText (swept.log);
    const auto backup = (live.app / "Kick.so.1").string();
    EXPECT_NE (log.find ("link(\"" + backup + Platform::partFileSuffix + "\", \"" + backup
                         + "\") = -1 EPERM (Operation not permitted) (INJECTED)"),
               std::string::npos)
        << log;
    EXPECT_EQ (namesRenamedWithoutReplacing (log), std::vector<std::string> { backup }) << log;
    int publishedCount = 0;
    EXPECT_EQ (publishedWithoutSync (log, publishedCount), std::vector<std::string>()) << log;
    EXPECT_GE (publishedCount, 6) << log;

    EXPECT_EQ (hashOf (live.target), swept.proxyHash);
    EXPECT_EQ (hashOf (backup), swept.originalHash);
    EXPECT_EQ (live.appFolderNames(), cleanNames);
    EXPECT_TRUE (temporaryFilesBelow (live.root.path()).empty());

    expectSuccess (live.run ("restore"));
    EXPECT_EQ (hashOf (live.target), swept.originalHash);
    EXPECT_EQ (fs::status (live.target).permissions(), fs::perms (0750));
}

TEST (SessionWithoutHardLinks, ABackupNameTakenBeforeTheRenameIsLeftAsItIsAndTheInstallFails)
{
    requirePtrace();
    SweptSession swept ("install");
    swept.refresh();
    const auto& live = *swept.live;
    const auto backup = live.app / "Kick.so.1";
    const auto staging = backup.string() + Platform::partFileSuffix;

    // strace holds the refused link for 2 s, with the backup staged under its name; another
    // program takes the backup's name meanwhile.
    auto install = std::async (std::launch::async, [&] {
        return swept.traced ({ "-e", "trace=link,renameat2", "-e", refusedLinks + ":delay_enter=2000000" }, swept.log);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! fs::exists (staging) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (fs::exists (staging));
    std::ofstream (backup, std::ios::binary) << "another program's file";

    const auto installed = install.get();
    const auto log = readText (swept.log);
    EXPECT_NE (installed.exitCode, 0);
    EXPECT_NE (installed.output.find ("Could not verify original backup"), std::string::npos) << installed.output;
    EXPECT_NE (log.find (", RENAME_NOREPLACE) = -1 EEXIST"), std::string::npos) << log;

    EXPECT_EQ (readText (backup), "another program's file");
    EXPECT_EQ (hashOf (live.target), swept.originalHash);
    EXPECT_FALSE (fs::exists (staging));
    EXPECT_TRUE (temporaryFilesBelow (live.root.path()).empty());

    // Recovering as the plug-in does ends where a clean install would, beside the other file.
    const auto recovery = fs::exists (live.journal) ? live.run ("restore", live.journal) : live.run ("install");
    expectSuccess (recovery);
    EXPECT_EQ (readText (backup), "another program's file");
}
