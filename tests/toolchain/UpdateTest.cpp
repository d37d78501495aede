// The "Initialise" thread: one install pass of the plug-in's own archives, then the
// welcome text, or the failure, for the window; stopping it never leaves it running.
#include "platform/NamedLock.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/Update.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
namespace fs = std::filesystem;

struct RecordedStatus
{
    juce::String text;
    int displayMilliseconds;
    bool isError;
};

// postStatus runs on the Update thread while the test thread reads statuses, so both go through
// the mutex.
class StatusRecorder : public Toolchain::Update::Listener
{
public:
    void postStatus (const juce::String& text, int displayMilliseconds, bool isError) override
    {
        const std::scoped_lock lock (mutex);
        posted.push_back ({ text, displayMilliseconds, isError });
    }

    // Returns a copy made under the lock, so the caller can read it after the lock is released.
    std::vector<RecordedStatus> statuses() const
    {
        const std::scoped_lock lock (mutex);
        return posted;
    }

private:
    // mutable so that the const statuses can still lock it.
    mutable std::mutex mutex;
    std::vector<RecordedStatus> posted;
};

TEST (Update, InstallsOnTheInitialiseThreadAndThenPostsTheWelcome)
{
    TestSupport::TemporaryHome home;
    StatusRecorder window;
    Toolchain::Update update (window);
    EXPECT_EQ (update.getThreadName(), "Initialise");

    update.startThread();
    // ASSERT means statuses are never read while the thread could still post; the wait allows 60
    // seconds.
    ASSERT_TRUE (update.waitForThreadToExit (60000));

    const auto statuses = window.statuses();
    // Exactly one status: the welcome, shown for 2000 ms, not marked as an error.
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_EQ (statuses[0].text, "Welcome to Vemra Belmor!");
    EXPECT_EQ (statuses[0].displayMilliseconds, 2000);
    EXPECT_FALSE (statuses[0].isError);
    // The install pass has created the projects source folder.
    EXPECT_TRUE (Toolchain::getProjectsSourceFolder().isDirectory());
}

TEST (Update, AFailedInstallPostsAnErrorInsteadOfTheWelcome)
{
    TestSupport::TemporaryHome home;
    TestSupport::writeTextFile (home.home() / "blocker", "not a folder");
    // XDG_DATA_HOME names a plain file, so creating the data folder beneath it fails.
    home.setVariable ("XDG_DATA_HOME", (home.home() / "blocker").string());
    StatusRecorder window;
    Toolchain::Update update (window);

    update.startThread();
    ASSERT_TRUE (update.waitForThreadToExit (60000));

    const auto statuses = window.statuses();
    // Still only one status: the error takes the place of the welcome.
    ASSERT_EQ (statuses.size(), 1u);
    EXPECT_TRUE (statuses[0].isError);
    EXPECT_TRUE (statuses[0].text.startsWith ("Installation failed: cannot create the folder ")) << statuses[0].text;
}

TEST (Update, StoppingWhileAnotherInstallerHoldsTheLockEndsThePassWithoutAMessage)
{
    TestSupport::TemporaryHome home;
    const auto data = Toolchain::getToolchainFolder();
    ASSERT_TRUE (data.createDirectory().wasOk());
    Platform::NamedLock otherInstaller (
        data.getChildFile (Toolchain::Installer::lockFileName).getFullPathName().toStdString());
    // The test holds the installer's lock file itself, so the Update pass finds the lock taken.
    ASSERT_TRUE (otherInstaller.tryEnter());

    StatusRecorder window;
    {
        Toolchain::Update update (window);
        update.startThread();
        // stop must return with the thread ended even though its pass is waiting on the held lock.
        update.stop();
        EXPECT_FALSE (update.isThreadRunning());
    }

    // The stopped pass posts nothing and installs nothing.
    EXPECT_TRUE (window.statuses().empty());
    EXPECT_FALSE (Toolchain::getProjectsSourceFolder().exists());
}
} // namespace
