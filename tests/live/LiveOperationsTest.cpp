// The session's operations with a script standing in for the build tool: it logs each verb
// with its arguments and keeps the workspace's session.json phase as the tool does.
#include "live/BelmorTarpo.h"
#include "live/LiveTeardown.h"
#include "support/Eventually.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Turns a juce::String into std::string so the status and progress texts can be compared with
// EXPECT_EQ and printed when they differ.
std::string str (const juce::String& s) { return s.toStdString(); }

// Generous: a loaded machine under a sanitizer may take seconds per shell.
bool waitFor (const std::function<bool()>& condition)
{
    // Every wait in this file uses the same sixty-second limit. That is half the script's 12000 ×
    // 0.01 s = 120 s self-release, so a run the test forgets to release fails the wait rather than
    // ending on its own first.
    return TestSupport::eventually (condition, std::chrono::seconds (60));
}

// Gives the whole file as one string. A missing file gives an empty string rather than an error,
// because the unopened stream passes no characters on.
std::string readText (const fs::path& file)
{
    std::ifstream in (file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The verbs log "<verb> <arguments>"; while the file "<verb>.hold" lies beside the log, each
// run of the verb first waits for the file "<verb>.go" (its pid in "<verb>.pid", a child of
// its own in "<verb>.child") and takes it away. A run never released fails after two
// minutes, so that a fault shows as a failure, not as a test that never ends.
struct SessionTool
{
    SessionTool()
    {
        // The script appends "<verb> <args>" to the log, then waits if the verb is held. It makes
        // the workspace for prepare before checking the fail flag, so a failed prepare still
        // leaves the workspace behind. On success it prints a progress line for prepare and
        // rebuild, records the verb's phase in session.json and logs "<verb> done". A failed run
        // stops before any of that, so its phase file stays as the previous verb left it.
        const auto script = folder.write ("tool.sh", R"(#!/bin/sh
here=$(dirname "$0")
verb=$1
shift
echo "$verb $*" >> "$here/log"
workspace="$here/workspace"
if [ -e "$here/$verb.hold" ]; then
    echo $$ > "$here/$verb.pid"
    sleep 120 &
    sleeper=$!
    # Whole or not at all: the test reads the file as soon as it exists.
    echo $sleeper > "$here/$verb.child.part" && mv "$here/$verb.child.part" "$here/$verb.child"
    waited=0
    while [ ! -e "$here/$verb.go" ]; do
        sleep 0.01
        waited=$((waited + 1))
        [ $waited -lt 12000 ] || { kill $sleeper; echo "error: $verb never released"; exit 1; }
    done
    rm -f "$here/$verb.go" "$here/$verb.child"
    kill $sleeper
fi
# The tool's prepare makes the workspace before it can fail.
[ "$verb" = prepare ] && mkdir -p "$workspace"
[ -e "$here/$verb.fail" ] && { echo "error: $verb failed"; exit 1; }
case $verb in
    prepare) mkdir -p "$workspace"; echo 'TARPO_PROGRESS 500 Preparing'; phase=prepared ;;
    install) phase=installed ;;
    restore|deploy) phase=restored ;;
    rebuild) echo 'TARPO_PROGRESS 400 Compiling'; phase=installed ;;
esac
echo "{\"phase\": \"$phase\"}" > "$workspace/session.json"
echo "$verb done" >> "$here/log"
)");
        // The default option replaces all permission bits, which lets the session run the script
        // directly through its shebang.
        fs::permissions (script, fs::perms (0755));
        // The target's contents are never read by the script; only its path matters, and that path
        // appears in the prepare line of the log.
        const auto target = folder.write ("game/Sound.so", "sound");
        session = std::make_unique<BelmorTarpo> (file (script));
        session->setTarget (file (target));
        session->setWorkspace (file (folder.path() / "workspace"));
    }

    // Static so that tests building their session through LiveTeardown can make files without this
    // struct's own session.
    static juce::File file (const fs::path& path) { return juce::File (juce::String (path.string())); }

    // While the hold file exists, every run of the verb waits. Each release is consumed by exactly
    // one waiting run.
    void hold (const std::string& verb) const { folder.write (verb + ".hold", ""); }
    void release (const std::string& verb) const { folder.write (verb + ".go", ""); }
    // After unhold, later runs go straight through, but a run already waiting still needs a
    // release.
    void unhold (const std::string& verb) const { fs::remove (folder.path() / (verb + ".hold")); }
    // Each later run of the verb prints "error: <verb> failed" and exits 1. This happens after the
    // hold and before any phase is written.
    void fail (const std::string& verb) const { folder.write (verb + ".fail", ""); }
    // The child file is the last thing a held run writes before it waits, and it is taken away on
    // release. Its presence therefore means a run is waiting now, and the pid files it read are
    // complete.
    bool isHeld (const std::string& verb) const { return fs::exists (folder.path() / (verb + ".child")); }
    // std::stoi throws on an empty or missing file, so call this only after isHeld shows the run
    // is waiting.
    pid_t pidIn (const std::string& name) const { return (pid_t) std::stoi (readText (folder.path() / name)); }
    std::string log() const { return readText (folder.path() / "log"); }

    // The five paths and flags passed here are exactly what prepareLine expects in the log, so the
    // two must change together.
    bool connect()
    {
        return session->startConnect ("Preparing live sound", file (folder.path() / "vemra"),
                                      file (folder.path() / ".adapters"), file (folder.path() / ".adapters/tarpo.h"),
                                      "-O2");
    }

    // The log a successful prepare leaves for connect()'s arguments, its own "done" line included.
    std::string prepareLine() const
    {
        const auto at = [this] (const char* name) { return (folder.path() / name).string(); };
        return "prepare " + at ("game/Sound.so") + " " + at ("workspace") + " " + at ("vemra") + " " + at (".adapters")
            + " " + at (".adapters/tarpo.h") + " 1 -O2\nprepare done\n";
    }

    // Members are destroyed in reverse order, so the session goes first. Its teardown can still
    // run the script and write the log while the folder exists.
    TestSupport::TemporaryFolder folder;
    std::unique_ptr<BelmorTarpo> session;
};

// Signal 0 only probes for the process. An exited but unreaped process still answers, so this is
// true only once it is gone entirely. Any error other than ESRCH, such as EPERM, counts as still
// running.
bool hasEnded (pid_t pid) { return ::kill (pid, 0) != 0 && errno == ESRCH; }
} // namespace

TEST (LiveOperations, ConnectPreparesThenInstallsAndTheLastPointerRestoresOnAnotherThread)
{
    SessionTool tool;
    ASSERT_TRUE (tool.session->lockLiveSession());
    // Holding install stops the connect after prepare has finished, so the test can look at the
    // session in mid-operation.
    tool.hold ("install");
    ASSERT_TRUE (tool.connect());
    ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("install"); }));

    EXPECT_TRUE (tool.session->isBusy());
    // The 0.5 comes from prepare's "TARPO_PROGRESS 500" line, and the text shown joins the
    // operation's title with that line's words.
    EXPECT_EQ (tool.session->getProgress(), 0.5);
    EXPECT_EQ (str (tool.session->getProgressText()), "Preparing live sound: Preparing");
    EXPECT_FALSE (tool.session->startRestore ("Restoring", {})) << "one operation at a time";

    tool.release ("install");
    ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));
    EXPECT_TRUE (tool.session->isConnected());
    EXPECT_FALSE (tool.session->hasFailed());
    EXPECT_EQ (tool.session->getProgress(), 1.0);
    EXPECT_EQ (str (tool.session->getStatusText()), "Connected; waiting for host. Start enables live audio.");

    const auto workspace = (tool.folder.path() / "workspace").string();
    // Restore does not appear yet: a connected session restores only when its last pointer goes.
    EXPECT_EQ (tool.log(), tool.prepareLine() + "install " + workspace + "\ninstall done\n");

    // The last pointer is moved into a thread and dropped there. The join means the session's
    // teardown, restore included, has ended before the log is read.
    std::thread ([session = std::move (tool.session)]() mutable { session.reset(); }).join();
    EXPECT_EQ (tool.log(),
               tool.prepareLine() + "install " + workspace + "\ninstall done\nrestore " + workspace
                   + "\nrestore done\n");
}

// The window's sessions: its message thread drops the last pointer and goes on at once.
TEST (LiveOperations, TheLastPointerOfAWindowsSessionReturnsAtOnceAndItsTeardownRestoresThenDeletesTheAdapters)
{
    SessionTool tool;
    // Drops this struct's own session, never locked or connected, so that only the one
    // LiveTeardown makes acts on the target.
    tool.session.reset();
    const auto adapters = tool.folder.path() / ".adapters";
    fs::create_directories (adapters);
    auto session = LiveTeardown::makeSession (SessionTool::file (tool.folder.path() / "tool.sh"),
                                              SessionTool::file (adapters));
    session->setTarget (SessionTool::file (tool.folder.path() / "game" / "Sound.so"));
    session->setWorkspace (SessionTool::file (tool.folder.path() / "workspace"));
    ASSERT_TRUE (session->lockLiveSession());
    ASSERT_TRUE (session->startConnect ("Preparing live sound", SessionTool::file (tool.folder.path() / "vemra"),
                                        SessionTool::file (adapters), SessionTool::file (adapters / "tarpo.h"), "-O2"));
    ASSERT_TRUE (waitFor ([&] { return ! session->isBusy(); }));
    ASSERT_TRUE (session->isConnected()) << str (session->getStatusText());

    // The restore waits for the test: had the drop waited for it, it would never return.
    tool.hold ("restore");
    // This returns while the restore is still held. The asserts below show the teardown still
    // running and the adapters not yet deleted.
    session.reset();
    ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("restore"); }));
    EXPECT_EQ (LiveTeardown::getRunning(), 1);
    EXPECT_TRUE (fs::exists (adapters)) << "deleted before the teardown ended";

    tool.release ("restore");
    // The adapters folder is expected to go only once every teardown has ended.
    ASSERT_TRUE (LiveTeardown::waitUntilIdle (60000));
    EXPECT_FALSE (fs::exists (adapters));
    const auto workspace = (tool.folder.path() / "workspace").string();
    EXPECT_EQ (tool.log(),
               tool.prepareLine() + "install " + workspace + "\ninstall done\nrestore " + workspace
                   + "\nrestore done\n");
}

// A window's session owns the workspace its connect has the tool make: the teardown deletes
// it unless the proxy was (or may have been) installed from it.
TEST (LiveOperations, TheTeardownOfAWindowsSessionDeletesItsWorkspaceOnlyWhenNothingWasInstalledFromIt)
{
    // Case by case: a failed prepare or install leaves phase "prepared", so the workspace goes. A
    // full connect restores, and its workspace is kept. The last two overwrite the record with an
    // unfinished install or unreadable JSON, and both are kept.
    const struct
    {
        const char* name;
        std::vector<std::string> failing;
        const char* recordAfterConnect; // written over session.json before the last pointer goes
        bool kept;
    } cases[] = {
        { "a failed prepare", { "prepare" }, nullptr, false },
        { "a failed install", { "install" }, nullptr, false },
        { "a connect whose teardown restores the original", {}, nullptr, true },
        { "an install cut short whose restore fails", { "install", "restore" }, R"({"phase": "installing"})", true },
        { "a record that cannot be read", { "install" }, "{", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionTool tool;
        tool.session.reset();
        const auto adapters = tool.folder.path() / ".adapters";
        const auto workspace = tool.folder.path() / "workspace";
        fs::create_directories (adapters);
        // Here makeSession is also given the workspace, and the teardown keeps or deletes it
        // according to the case.
        auto session = LiveTeardown::makeSession (SessionTool::file (tool.folder.path() / "tool.sh"),
                                                  SessionTool::file (adapters), SessionTool::file (workspace));
        session->setTarget (SessionTool::file (tool.folder.path() / "game" / "Sound.so"));
        session->setWorkspace (SessionTool::file (workspace));
        ASSERT_TRUE (session->lockLiveSession());
        // The fail flags go down before the connect. A failing restore only matters later, in the
        // teardown.
        for (const auto& verb : c.failing)
            tool.fail (verb);
        ASSERT_TRUE (session->startConnect ("Preparing live sound", SessionTool::file (tool.folder.path() / "vemra"),
                                            SessionTool::file (adapters), SessionTool::file (adapters / "tarpo.h"),
                                            "-O2"));
        ASSERT_TRUE (waitFor ([&] { return ! session->isBusy(); }));
        // Connected exactly when nothing fails at connect time; the restore failure in the fourth
        // case has not happened yet.
        ASSERT_EQ (session->isConnected(), c.failing.empty()) << str (session->getStatusText());
        // Even a failed prepare has a workspace here, because the script creates it before
        // checking its fail flag.
        ASSERT_TRUE (fs::is_directory (workspace));
        if (c.recordAfterConnect != nullptr)
            tool.folder.write ("workspace/session.json", c.recordAfterConnect);

        session.reset();
        ASSERT_TRUE (LiveTeardown::waitUntilIdle (60000));
        EXPECT_EQ (fs::exists (workspace), c.kept);
        EXPECT_FALSE (fs::exists (adapters));
    }
}

TEST (LiveOperations, AFailedPrepareInstallsNothingAndLeavesItsError)
{
    SessionTool tool;
    ASSERT_TRUE (tool.session->lockLiveSession());
    tool.fail ("prepare");
    ASSERT_TRUE (tool.connect());
    ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));

    EXPECT_TRUE (tool.session->hasFailed());
    EXPECT_FALSE (tool.session->isConnected());
    // The status is the tool's output word for word, trailing newline included.
    EXPECT_EQ (str (tool.session->getStatusText()), "error: prepare failed\n");
    EXPECT_EQ (tool.log().find ("install"), std::string::npos);

    tool.session.reset();
    // Nothing was installed, so dropping the session runs no restore.
    EXPECT_EQ (tool.log().find ("restore"), std::string::npos) << "nothing was installed";
}

TEST (LiveOperations, DestructionDuringPrepareKillsTheToolWithItsChildrenAndRestoresNothing)
{
    SessionTool tool;
    ASSERT_TRUE (tool.session->lockLiveSession());
    tool.hold ("prepare");
    ASSERT_TRUE (tool.connect());
    ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("prepare"); }));
    // The shell's pid and its background sleep's pid, the sleep standing in for a compiler the
    // tool started.
    const auto shell = tool.pidIn ("prepare.pid");
    const auto child = tool.pidIn ("prepare.child");

    tool.session.reset();
    // Both processes must be gone, so the session's teardown has to end the tool's children too,
    // not just the shell.
    EXPECT_TRUE (waitFor ([&] { return hasEnded (shell) && hasEnded (child); })) << "no tool or compiler left";
    EXPECT_EQ (tool.log().find ("prepare done"), std::string::npos);
    EXPECT_EQ (tool.log().find ("install"), std::string::npos);
    EXPECT_EQ (tool.log().find ("restore"), std::string::npos);
}

TEST (LiveOperations, DestructionDuringRestoreWaitsForItAndRestoresOnlyOnce)
{
    SessionTool tool;
    ASSERT_TRUE (tool.session->lockLiveSession());
    ASSERT_TRUE (tool.connect());
    ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));
    ASSERT_TRUE (tool.session->isConnected());

    tool.hold ("restore");
    const auto journal = tool.folder.path() / "game/Sound.so.tarpo-session.json";
    // The journal path given here replaces the workspace as the restore's argument, so it shows in
    // the log.
    ASSERT_TRUE (tool.session->startRestore ("Restoring original sound", SessionTool::file (journal)));
    ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("restore"); }));

    std::atomic<bool> destroyed { false };
    std::thread teardown ([&] {
        tool.session.reset();
        destroyed = true;
    });
    // After 300 ms the teardown must still be blocked on the held restore; this checks a wait, it
    // does not measure how long one takes.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_FALSE (destroyed.load()) << "the restore is waited for";
    // A second restore, were there one, runs through and shows in the log.
    tool.unhold ("restore");
    tool.release ("restore");
    teardown.join();

    const auto log = tool.log();
    EXPECT_NE (log.find ("restore " + journal.string() + "\nrestore done\n"), std::string::npos) << log;
    // The search starts one character into the first "restore done", so any further "restore" it
    // finds belongs to a second run.
    EXPECT_EQ (log.find ("restore", log.find ("restore done") + 1), std::string::npos) << "restored once: " << log;
}

TEST (LiveOperations, ASessionWithoutTheLockRestoresNothing)
{
    SessionTool tool;
    ASSERT_TRUE (tool.session->lockLiveSession());
    ASSERT_TRUE (tool.connect());
    ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));

    // Another session of the same target and workspace never got the lock.
    auto other = std::make_unique<BelmorTarpo> (tool.session->getToolPath());
    other->setTarget (tool.session->getTarget());
    other->setWorkspace (tool.session->getWorkspace());
    EXPECT_FALSE (other->lockLiveSession());
    other.reset();
    EXPECT_EQ (tool.log().find ("restore"), std::string::npos);
}

TEST (LiveOperations, DisconnectDeploysAFreshBuildOrRestoresAndNeitherOnceTheBuildFails)
{
    struct Case
    {
        const char* what;
        bool deploy;
        bool rebuildFails;
        const char* verbs;
        bool connectedAfter;
    };
    // Each verbs string is the log after the connect with the workspace removed. A failing rebuild
    // stops before deploy and leaves the session connected.
    const Case cases[] = {
        { "deploy", true, false, "rebuild -O3\nrebuild done\ndeploy\ndeploy done\n", false },
        { "restore", false, false, "restore\nrestore done\n", false },
        { "deploy with a failing build", true, true, "rebuild -O3\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SessionTool tool;
        const auto workspace = (tool.folder.path() / "workspace").string();
        // Asked before lockLiveSession and connect, the request must start nothing.
        tool.session->requestDisconnect (c.deploy, "-O3");
        EXPECT_FALSE (tool.session->isBusy()) << "ignored before the session is locked and connected";

        ASSERT_TRUE (tool.session->lockLiveSession());
        ASSERT_TRUE (tool.connect());
        ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));
        ASSERT_TRUE (tool.session->isConnected());
        const auto connectLog = tool.log();

        if (c.rebuildFails)
            tool.fail ("rebuild");
        tool.session->requestDisconnect (c.deploy, "-O3");
        ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));

        // The log names the workspace after each verb; the table leaves it out.
        auto verbs = tool.log().substr (connectLog.size());
        // Erases every " <workspace>", so "rebuild /x/workspace -O3" becomes "rebuild -O3" and the
        // table stays free of temporary paths.
        for (size_t at; (at = verbs.find (" " + workspace)) != std::string::npos;)
            verbs.erase (at, workspace.size() + 1);
        EXPECT_EQ (verbs, c.verbs);
        EXPECT_EQ (tool.session->isConnected(), c.connectedAfter);
        EXPECT_EQ (tool.session->hasFailed(), c.rebuildFails);
        EXPECT_EQ (str (tool.session->getStatusText()),
                   c.rebuildFails ? "error: rebuild failed\n" : "Disconnected; live project retained.");
        // ": Compiling" comes from the rebuild's progress line. Restore prints none, and a failing
        // rebuild exits before it, so those show "..." instead.
        EXPECT_EQ (str (tool.session->getProgressText()),
                   std::string (c.deploy ? "Rebuilding and deploying live sound" : "Restoring original sound")
                       + (c.deploy && ! c.rebuildFails ? ": Compiling" : "..."));

        // Only the session that is still connected gives the original back when it goes.
        const auto before = tool.log().size();
        tool.session.reset();
        // Only the case still connected after its failed deploy restores on teardown.
        EXPECT_EQ (tool.log().substr (before), c.connectedAfter ? "restore " + workspace + "\nrestore done\n" : "");
    }
}

TEST (LiveOperations, BuildPressedTwiceDuringARebuildBuildsOnceMoreAndTheFirstReportsThatItWaits)
{
    SessionTool tool;
    // Both calls come before the lock and connect; the two checks below expect each to have been
    // ignored.
    tool.session->queueRebuild ("-O1");
    tool.session->setActive (true);
    EXPECT_FALSE (tool.session->isRebuildPending()) << "ignored before the session is locked and connected";
    EXPECT_FALSE (tool.session->isActive());

    ASSERT_TRUE (tool.session->lockLiveSession());
    ASSERT_TRUE (tool.connect());
    ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));
    ASSERT_TRUE (tool.session->isConnected());
    // The connect counts as the first build.
    EXPECT_EQ (tool.session->getBuildCounter(), 1);
    const auto connectLog = tool.log();

    tool.hold ("rebuild");
    tool.session->queueRebuild ("-O1");
    ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("rebuild"); }));
    // While -O1 runs, the -O2 request is replaced by -O3, so the log shows -O1 then -O3 and never
    // -O2.
    tool.session->queueRebuild ("-O2");
    tool.session->queueRebuild ("-O3");
    EXPECT_TRUE (tool.session->isRebuildPending()) << "waits for the running one";

    // The first run takes its child file away before it ends, so the second is the one held.
    tool.release ("rebuild");
    const auto workspace = (tool.folder.path() / "workspace").string();
    // The first run has finished but the counter stays at 1, so a superseded build loads nothing.
    // Only the -O3 build brings it to 2.
    ASSERT_TRUE (waitFor ([&] { return tool.log().find ("rebuild " + workspace + " -O3") != std::string::npos; }))
        << "the worker starts the latest";
    ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("rebuild"); }));
    EXPECT_FALSE (tool.session->hasFailed());
    // This status shows while the newer build runs after an older one was overtaken.
    EXPECT_EQ (str (tool.session->getStatusText()), "Waiting to build latest saved changes.");
    EXPECT_EQ (tool.session->getBuildCounter(), 1);
    EXPECT_FALSE (tool.session->isRebuildPending());

    tool.release ("rebuild");
    ASSERT_TRUE (waitFor ([&] { return tool.session->getBuildCounter() == 2 && ! tool.session->isBusy(); }));
    EXPECT_EQ (str (tool.session->getStatusText()), "Live build loaded.");
    EXPECT_EQ (str (tool.session->getProgressText()), "Rebuilding live sound: Compiling");
    EXPECT_EQ (tool.log().substr (connectLog.size()),
               "rebuild " + workspace + " -O1\nrebuild done\nrebuild " + workspace + " -O3\nrebuild done\n");
}

TEST (LiveOperations, ARebuildThatFailsOrWasCancelledLoadsNothingAndStaysConnected)
{
    struct Case
    {
        const char* what;
        bool fails;
        bool cancelled;
        // A null status means the status must stay the one the connect left.
        const char* status; // none: the status the connect left
    };
    // A cancel leaves nothing waiting: the session never claims it waits for edits, and a
    // build that failed keeps its error.
    const Case cases[] = {
        { "failing", true, false, "error: rebuild failed\n" },
        { "cancelled while it ran", false, true, nullptr },
        { "failing, cancelled while it ran", true, true, "error: rebuild failed\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SessionTool tool;
        ASSERT_TRUE (tool.session->lockLiveSession());
        ASSERT_TRUE (tool.connect());
        ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));
        const auto connectedStatus = str (tool.session->getStatusText());

        tool.hold ("rebuild");
        if (c.fails)
            tool.fail ("rebuild");
        tool.session->queueRebuild ("-O2");
        ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("rebuild"); }));
        if (c.cancelled)
        {
            // The -O3 request is cancelled while -O2 runs, so no second build follows.
            tool.session->queueRebuild ("-O3");
            tool.session->cancelPendingRebuild();
            EXPECT_FALSE (tool.session->isRebuildPending());
        }
        tool.release ("rebuild");
        ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));

        EXPECT_EQ (tool.session->hasFailed(), c.fails);
        EXPECT_EQ (str (tool.session->getStatusText()), c.status != nullptr ? c.status : connectedStatus);
        EXPECT_TRUE (tool.session->isConnected());
        // A failed or cancelled rebuild leaves the counter at the connect's 1.
        EXPECT_EQ (tool.session->getBuildCounter(), 1);

        // Nothing more is built: the log ends with the one rebuild.
        const auto log = tool.log();
        // The first "rebuild" in the log equals the last "rebuild <workspace>" only when exactly
        // one rebuild ran.
        EXPECT_EQ (log.find ("rebuild"), log.rfind ("rebuild " + (tool.folder.path() / "workspace").string()));
    }
}

TEST (LiveOperations, DisconnectPressedWhileARebuildRunsStartsOnceItEndsAndNothingIsBuiltAfter)
{
    struct Case
    {
        const char* what;
        bool deploy;
        const char* verbs;
    };
    // Deploy rebuilds once more with the disconnect's own -O3 after the running -O1 build. Restore
    // follows -O1 directly.
    const Case cases[] = {
        { "restore", false, "rebuild -O1\nrebuild done\nrestore\nrestore done\n" },
        { "deploy", true, "rebuild -O1\nrebuild done\nrebuild -O3\nrebuild done\ndeploy\ndeploy done\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SessionTool tool;
        const auto workspace = (tool.folder.path() / "workspace").string();
        ASSERT_TRUE (tool.session->lockLiveSession());
        ASSERT_TRUE (tool.connect());
        ASSERT_TRUE (waitFor ([&] { return ! tool.session->isBusy(); }));
        const auto connectLog = tool.log();

        tool.hold ("rebuild");
        tool.session->queueRebuild ("-O1");
        ASSERT_TRUE (waitFor ([&] { return tool.isHeld ("rebuild"); }));
        tool.session->requestDisconnect (c.deploy, "-O3");
        // A rebuild asked for after the disconnect must not be queued.
        tool.session->queueRebuild ("-O2");
        EXPECT_FALSE (tool.session->isRebuildPending()) << "a session about to go builds nothing more";
        EXPECT_TRUE (tool.session->isConnected());

        // Unholding lets deploy's own rebuild run without waiting; only the -O1 run still needs
        // its release.
        tool.unhold ("rebuild");
        tool.release ("rebuild");
        ASSERT_TRUE (waitFor ([&] { return ! tool.session->isConnected() && ! tool.session->isBusy(); }))
            << "the disconnect was not lost: " << tool.log();

        auto verbs = tool.log().substr (connectLog.size());
        for (size_t at; (at = verbs.find (" " + workspace)) != std::string::npos;)
            verbs.erase (at, workspace.size() + 1);
        EXPECT_EQ (verbs, c.verbs);
        EXPECT_FALSE (tool.session->hasFailed());
        EXPECT_EQ (str (tool.session->getStatusText()), "Disconnected; live project retained.");
        // The -O1 build ran to the end yet loaded nothing, because a disconnect was waiting behind
        // it.
        EXPECT_EQ (tool.session->getBuildCounter(), 1) << "the outdated rebuild loaded nothing";

        const auto before = tool.log().size();
        tool.session.reset();
        // Already disconnected, so dropping the last pointer must run no tool at all.
        EXPECT_EQ (tool.log().substr (before), "") << "disconnected: nothing left to restore";
    }
}
