// install, restore and deploy through the real program, on real Sound mini-plugins.
#include "LiveSessionFixture.h"

#include "tool/cache/CacheLocks.h"

#include <sys/stat.h>

using namespace LiveSessionFixture;

namespace
{
// Compares only the permission bits, which the tests expect to be 0750 on every sound a verb puts
// in place. fs::status follows a symbolic link, so on a link this reads the mode of the file it
// points to.
fs::perms modeOf (const fs::path& file) { return fs::status (file).permissions(); }
} // namespace

TEST (SessionInstall, PutsTheProxyInPlaceAfterAVerifiedBackupAndJournalsTheSession)
{
    LiveSession live;
    const auto originalHash = hashOf (live.target);

    // A fresh LiveSession has the original sound at the target and a built proxy in the workspace,
    // so install here has no obstacle in its way.
    const auto run = live.run ("install");
    expectSuccess (run);
    // The exact match means install prints this one progress line on standard output and nothing
    // else.
    EXPECT_EQ (run.standardOutput, "TARPO_PROGRESS 960 Publishing Tarpo and recovery journal\n");

    EXPECT_EQ (hashOf (live.target), hashOf (live.proxyFile));
    EXPECT_EQ (modeOf (live.target), fs::perms (0750)) << "the proxy takes the original's mode";
    // With no numbered files beside the target, the backup takes number 1.
    const auto backup = live.app / "Kick.so.1";
    EXPECT_EQ (hashOf (backup), originalHash);
    EXPECT_EQ (modeOf (backup), fs::perms (0750));

    const auto session = live.session();
    EXPECT_EQ (session["phase"].toString(), "installed");
    EXPECT_EQ (session["backup"].toString(), text (backup));
    // Sorting the keys makes the comparison independent of key order. The journal beside the
    // target must hold the same record as session.json in the workspace, so either one can drive a
    // recovery.
    EXPECT_EQ (Tarpo::toSortedJson (live.journalRecord()), Tarpo::toSortedJson (session));
    // Exactly these three names must remain: the proxy at the target, the backup, and the journal.
    // Any leftover .tmp or part file would fail the check.
    EXPECT_EQ (live.appFolderNames(),
               (std::vector<std::string> { "Kick.so", "Kick.so.1", "Kick.so.tarpo-session.json" }))
        << "no staged file is left";
}

TEST (SessionInstall, FailsWithTheTextOfWhatStandsInItsWay)
{
    // Each case arranges one obstacle on its own fresh session, then install must fail with this
    // text and leave the target's bytes as they were.
    struct Case
    {
        const char* what;
        std::function<void (LiveSession&)> arrange;
        std::string failure;
    };
    const std::vector<Case> cases {
        { "a second install", [] (LiveSession& live) { expectSuccess (live.run ("install")); },
          "This sound already has a live session" },
        { "the host's file replaced by an update",
          [] (LiveSession& live) {
        // Removing first and then copying puts a new file holding the edit at the target's name.
        // The session no longer finds the sound it was prepared against.
        fs::remove (live.target);
        fs::copy_file (edit(), live.target);
         },
          "Original changed during connection" },
        { "a target that is a link",
          [] (LiveSession& live) {
        // The real sound moves to another name, and the target becomes a relative link to it, so
        // the file's content is unchanged and only its kind differs.
        fs::rename (live.target, live.app / "Kick-real.so");
        fs::create_symlink ("Kick-real.so", live.target);
         },
          "Target is a symbolic link; choose the file it points to" },
        { "a proxy changed since it was built",
          [] (LiveSession& live) {
        // The proxy file now holds the edit's bytes instead of what was built, and install fails
        // while staging it.
        fs::remove (live.proxyFile);
        fs::copy_file (edit(), live.proxyFile);
         },
          "Could not stage binary replacement" },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LiveSession live;
        c.arrange (live);
        const auto before = hashOf (live.target);
        const auto names = live.appFolderNames();

        expectFailure (live.run ("install"), c.failure);
        EXPECT_EQ (hashOf (live.target), before) << "the target is untouched";
        // Only the staging case is exempt from this check. The others must fail before a backup or
        // journal appears, so the folder's names stay the same.
        if (c.failure != "Could not stage binary replacement")
        {
            EXPECT_EQ (live.appFolderNames(), names) << "no backup and no journal";
        }
    }
}

TEST (SessionInstall, TakesTheFirstFreeBackupNumber)
{
    // Worked example: Kick.so.1 and Kick.so.2 are taken by unrelated files, so the backup goes to
    // Kick.so.3, and the session records that path.
    LiveSession live;
    std::ofstream (live.app / "Kick.so.1") << "older";
    std::ofstream (live.app / "Kick.so.2") << "older";

    expectSuccess (live.run ("install"));
    EXPECT_EQ (hashOf (live.app / "Kick.so.3"), hashOf (original()));
    EXPECT_EQ (live.session()["backup"].toString(), text (live.app / "Kick.so.3"));
}

TEST (SessionInstall, FailsAtOnceWhileAnotherProcessUpdatesTheSound)
{
    LiveSession live;
    // The lock is held for the rest of the test. Install must refuse at once and write no journal.
    const auto held = Tarpo::lockTargetFiles (ToolTests::asFile (live.target));

    expectFailure (live.run ("install"), "Another process is updating this sound");
    EXPECT_FALSE (fs::exists (live.journal));
}

TEST (SessionInstall, RemovesWhatAKilledRunStagedBeforeItStarts)
{
    LiveSession live;
    // These are the three kinds of names a killed run leaves: a staged binary with a 32-character
    // hex tag, a numbered part file, and the session record's temporary file.
    const std::vector<std::string> staged { "Kick.so.0123456789abcdef0123456789abcdef.tmp", "Kick.so.1.vemra-part",
                                            ".Kick.so.tarpo-session_temp0badcafe.json" };
    for (const auto& name : staged)
        std::ofstream (live.app / name) << "left by a killed run";
    // A staged binary is swept only as what a run stages: here a whole copy of the proxy.
    fs::copy_file (live.proxyFile, live.app / staged.front(), fs::copy_options::overwrite_existing);
    // The ".tmp" suffix alone does not mark a staged file. This name lacks the 32-character tag,
    // so it must survive the sweep.
    std::ofstream (live.app / "Kick.so.notes.tmp") << "someone else's";

    expectSuccess (live.run ("install"));
    for (const auto& name : staged)
        EXPECT_FALSE (fs::exists (live.app / name)) << name;
    EXPECT_TRUE (fs::exists (live.app / "Kick.so.notes.tmp")) << "only names a run stages are swept";
    // After the sweep the backup still lands at number 1, because a part file does not count as a
    // taken backup name.
    EXPECT_EQ (hashOf (live.app / "Kick.so.1"), hashOf (original()));
}

TEST (SessionRestore, PutsTheOriginalBackAndEndsTheSession)
{
    LiveSession live;
    expectSuccess (live.run ("install"));

    const auto run = live.run ("restore");
    expectSuccess (run);
    // Restore prints this single progress line.
    EXPECT_EQ (run.standardOutput, "TARPO_PROGRESS 50 Restoring original sound\n");
    EXPECT_EQ (hashOf (live.target), hashOf (original()));
    EXPECT_EQ (modeOf (live.target), fs::perms (0750));
    EXPECT_FALSE (fs::exists (live.journal));
    EXPECT_TRUE (fs::exists (live.app / "Kick.so.1")) << "the backup is never deleted";

    const auto session = live.session();
    EXPECT_EQ (session["phase"].toString(), "restored");
    // A plain restore ends the session as not deployed, with no restart needed.
    EXPECT_FALSE ((bool) session["deployed"]);
    EXPECT_FALSE ((bool) session["restartRequired"]);

    // Restore removes the proxy and its build products but keeps the editable build and
    // session.json, so a later preparation can reuse the workspace.
    EXPECT_FALSE (fs::exists (live.proxyFile));
    EXPECT_FALSE (fs::exists (live.workspace / "tarpo"));
    EXPECT_FALSE (fs::exists (live.workspace / "proxy-source.cpp"));
    EXPECT_TRUE (fs::exists (live.editableFile));
    EXPECT_TRUE (fs::exists (live.workspace / "session.json"));

    fs::copy_file (proxy(), live.proxyFile); // as a new preparation builds it
    expectSuccess (live.run ("install"));    // a restored session may be installed again
    // The first backup is still at Kick.so.1, so the second install takes number 2.
    EXPECT_TRUE (fs::exists (live.app / "Kick.so.2"));
}

TEST (SessionRestore, WorksFromTheJournalWhenTheWorkspaceIsGone)
{
    LiveSession live;
    expectSuccess (live.run ("install"));
    // Without the workspace, restore works from the journal alone and does not recreate the
    // workspace.
    fs::remove_all (live.workspace);

    expectSuccess (live.run ("restore", live.journal));
    EXPECT_EQ (hashOf (live.target), hashOf (original()));
    EXPECT_FALSE (fs::exists (live.journal));
    EXPECT_FALSE (fs::exists (live.workspace));
}

TEST (SessionRestore, FromTheJournalKeepsTheEditARebuildRecordedSince)
{
    LiveSession live;
    expectSuccess (live.run ("install"));
    // As a rebuild records its edit: in session.json alone.
    const auto newer = (live.workspace / "build" / "Newer.so").string();
    // The journal still holds the values from install time. Restoring from it must keep these
    // newer keys in session.json and only change the phase.
    live.setSessionKey ("editable", juce::String (newer));
    live.setSessionKey ("optimisation", "-O2");

    expectSuccess (live.run ("restore", live.journal));
    EXPECT_EQ (live.session()["phase"].toString(), "restored");
    EXPECT_EQ (live.session()["editable"].toString(), juce::String (newer));
    EXPECT_EQ (live.session()["optimisation"].toString(), "-O2");
}

TEST (SessionRestore, OfATargetSomeoneElseChangedFailsAndKeepsTheJournal)
{
    for (const auto* verb : { "restore", "deploy" })
    {
        SCOPED_TRACE (verb);
        LiveSession live;
        expectSuccess (live.run ("install"));
        fs::remove (live.target);
        std::ofstream (live.target) << "another update";

        expectFailure (live.run (verb), "Target was modified outside this session; preserving it");
        EXPECT_TRUE (fs::exists (live.journal));
        EXPECT_EQ (live.journalRecord()["phase"].toString(), "installed");
    }
}

TEST (SessionRestore, AfterAnInstallThatStoppedBeforeTheMoveEndsTheSessionCopyingNothing)
{
    LiveSession live;
    expectSuccess (live.run ("install"));
    // As an install stopped after journalling: the original still in place.
    fs::remove (live.target);
    // The target now holds the backup's bytes. Restore sees the original already in place and only
    // closes the session.
    fs::copy_file (live.app / "Kick.so.1", live.target);

    expectSuccess (live.run ("restore", live.journal));
    EXPECT_EQ (hashOf (live.target), hashOf (original()));
    EXPECT_FALSE (fs::exists (live.journal));
}

TEST (SessionDeploy, PutsTheEditInPlaceWhenItKeepsTheHostsContract)
{
    struct Case
    {
        const char* what;
        fs::path edit;
        // The default of false applies to every case except stereo, which deploys but needs the
        // host restarted.
        std::string failure; // empty: deploys
        bool restartRequired = false;
    };
    // The sound() variants differ by compile definitions. A renamed first control or one control
    // fewer breaks the host's contract, while a widened range with an added control, or a change
    // of channels, keeps it.
    const std::vector<Case> cases {
        { "the same controls", edit(), "" },
        { "a renamed first control", sound ("Renamed", { "-DFIRST_NAME=\"Loudness\"" }),
          "Deployment would reorder, rename, retype or narrow host controls. Live mapping can continue; restore "
          "original or export separately." },
        { "a widened range and an added control", sound ("Widened", { "-DMINIMUM=-1.0f", "-DCONTROLS=3" }), "" },
        { "stereo instead of mono", sound ("Stereo", { "-DCHANNELS=2" }), "", true },
        { "a control fewer", sound ("Fewer", { "-DCONTROLS=1", "-DGROUPS=0" }),
          "Deployment would change the host parameter contract. Restore original or export separately." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LiveSession live (c.edit);
        expectSuccess (live.run ("install"));

        const auto run = live.run ("deploy");
        if (! c.failure.empty())
        {
            // On a refusal nothing moves. The proxy stays at the target, and both records stay
            // "installed", so the live session can go on.
            expectFailure (run, c.failure);
            EXPECT_EQ (hashOf (live.target), hashOf (live.proxyFile));
            EXPECT_EQ (live.journalRecord()["phase"].toString(), "installed");
            EXPECT_EQ (live.session()["phase"].toString(), "installed");
            continue;
        }

        expectSuccess (run);
        // Deploy prints this single progress line.
        EXPECT_EQ (run.standardOutput, "TARPO_PROGRESS 980 Publishing edited sound\n");
        EXPECT_EQ (hashOf (live.target), hashOf (c.edit));
        EXPECT_EQ (modeOf (live.target), fs::perms (0750));
        EXPECT_FALSE (fs::exists (live.journal));
        const auto session = live.session();
        // A successful deploy closes the session like a restore, but marks it deployed. The
        // recorded hash is the edit's, and the journal and proxy are removed.
        EXPECT_EQ (session["phase"].toString(), "restored");
        EXPECT_TRUE ((bool) session["deployed"]);
        EXPECT_EQ ((bool) session["restartRequired"], c.restartRequired);
        EXPECT_EQ (session["deployedHash"].toString(), hashOf (c.edit));
        EXPECT_FALSE (fs::exists (live.proxyFile));
    }
}

TEST (SessionDeploy, WithTheOriginalInPlaceFailsKeepingSessionAndJournal)
{
    LiveSession live;
    expectSuccess (live.run ("install"));
    fs::remove (live.target);
    fs::copy_file (live.app / "Kick.so.1", live.target);

    expectFailure (live.run ("deploy"), "The original sound is in place: there is no live session to deploy");
    EXPECT_TRUE (fs::exists (live.journal));
    EXPECT_EQ (live.session()["phase"].toString(), "installed");
    EXPECT_EQ (hashOf (live.target), hashOf (original()));
}

TEST (SessionDeploy, KilledAfterItsMoveIsFinishedByDeployOrUndoneByRestore)
{
    for (const auto* verb : { "deploy", "restore" })
    {
        SCOPED_TRACE (verb);
        LiveSession live;
        expectSuccess (live.run ("install"));
        // As a deploy killed right after the move: the edit in place, its hash journalled.
        auto record = live.journalRecord();
        record.getDynamicObject()->setProperty ("deployedHash", hashOf (live.editableFile));
        Tarpo::saveJsonAtomically (ToolTests::asFile (live.journal), record);
        fs::remove (live.target);
        fs::copy_file (live.editableFile, live.target);

        // The journalled deployedHash matches the file now at the target. Deploy therefore treats
        // its move as done and finishes, while restore puts the backup back.
        expectSuccess (live.run (verb, live.journal));
        EXPECT_EQ (hashOf (live.target), std::string (verb) == "deploy" ? hashOf (edit()) : hashOf (original()));
        EXPECT_FALSE (fs::exists (live.journal));
    }
}

TEST (SessionJournal, FromAnotherFolderIsTrustedOnlyForWhatLiesWhereTheSessionPutsIt)
{
    // Each case rewrites one key of the journal to point somewhere the session never puts that
    // file. The verb named in the case must then refuse and name the key.
    struct Case
    {
        const char* what;
        const char* key;
        std::function<juce::var (const LiveSession&)> value;
        const char* verb;
        std::string failure;
    };
    const std::vector<Case> cases {
        { "a backup that is not beside the target", "backup",
          [] (const LiveSession& live) { return juce::var (text (live.workspace / "Kick.so.1")); }, "restore",
          "Invalid session record: backup" },
        { "a backup under another name", "backup",
          [] (const LiveSession& live) { return juce::var (text (live.app / "Kick.so.bak")); }, "restore",
          "Invalid session record: backup" },
        { "an editable outside the workspace's build folder", "editable",
          [] (const LiveSession& live) { return juce::var (text (live.workspace / "edit.so")); }, "deploy",
          "Invalid session record: editable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LiveSession live;
        expectSuccess (live.run ("install"));
        // Real files exist at each wrong path, so a refusal comes from where the path lies, not
        // from a missing file.
        fs::copy_file (live.app / "Kick.so.1", live.app / "Kick.so.bak");
        fs::copy_file (live.app / "Kick.so.1", live.workspace / "Kick.so.1");
        fs::copy_file (live.editableFile, live.workspace / "edit.so");
        auto record = live.journalRecord();
        record.getDynamicObject()->setProperty (c.key, c.value (live));
        // The rewritten record replaces the journal, and the verb is then run from it as an
        // outside journal.
        Tarpo::saveJsonAtomically (ToolTests::asFile (live.journal), record);

        expectFailure (live.run (c.verb, live.journal), c.failure);
        // After a refusal the proxy is still at the target and the journal is kept.
        EXPECT_EQ (hashOf (live.target), hashOf (live.proxyFile));
        EXPECT_TRUE (fs::exists (live.journal));
    }
}

TEST (SessionJournal, NeverCleansOrSavesAWorkspaceOfAnotherSession)
{
    LiveSession live;
    expectSuccess (live.run ("install"));
    // The workspace now serves another target: its record must not be overwritten nor its
    // files removed by a journal that names it.
    live.setSessionKey ("target", text (live.root.path() / "Other.so"));
    // This snapshot is taken after the workspace's target is repointed. Restore must then leave
    // the record unchanged, and the proxy and tarpo build files must remain, even though the
    // host's sound itself is restored.
    const auto before = Tarpo::toSortedJson (live.session());

    expectSuccess (live.run ("restore", live.journal));
    EXPECT_EQ (hashOf (live.target), hashOf (original()));
    EXPECT_EQ (Tarpo::toSortedJson (live.session()), before);
    EXPECT_TRUE (fs::exists (live.proxyFile));
    EXPECT_TRUE (fs::exists (live.workspace / "tarpo" / "Kick.v"));
}
