// A file that another program puts at the target's name while a session verb replaces it is
// never lost. The verb sees it as it takes it out (an exchange) and puts it back; when that
// cannot be done (the exchange back fails, or the tool dies between the two), the file stays
// under the staging name, and the next run of a verb puts it back (an install under way) or
// keeps it beside the target under a name of its own; it never deletes it. strace holds the
// tool as it stages its copy, while the test changes the target, and fails or kills the
// exchange back.
#include "TracedSession.h"

#include <chrono>
#include <future>
#include <thread>

using namespace LiveSessionFixture;
using namespace TracedSession;

namespace
{
// An update of the game's sound, put in place as an updater does: written beside, renamed over.
void updateTarget (const LiveSession& live, const std::string& bytes)
{
    const auto written = live.app / "Kick.so.update";
    std::ofstream (written, std::ios::binary) << bytes;
    fs::rename (written, live.target);
}

bool waitForStagedFile (const fs::path& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& entry : fs::directory_iterator (folder))
            if (entry.path().extension() == ".tmp")
                return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

/** The names in the folder of the files whose content hashes to hash. */
std::vector<std::string> namesHolding (const fs::path& folder, const juce::String& hash)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.is_regular_file() && hashOf (entry.path()) == hash)
            names.push_back (entry.path().filename().string());
    return names;
}
} // namespace

TEST (SessionStrandedFile, AFileChangedDuringAnExchangeThatCannotBeUndoneIsNeverLostAndRecoveryEndsTheSession)
{
    requirePtrace();
    const std::string putBack = "Original changed during connection; the file that replaced it is back in place";
    struct Case
    {
        const char *verb, *fault;
        std::string firstRecoveryError; // restoring from the journal, the first time
        std::string updateEndsAs;       // the update's name in the host's folder at the end
    };
    const std::vector<Case> cases {
        { "install", "signal=KILL", putBack, "Kick.so" },       { "install", "error=EIO", putBack, "Kick.so" },
        { "restore", "signal=KILL", "kept", "Kick.so.kept-1" }, { "restore", "error=EIO", "kept", "Kick.so.kept-1" },
        { "deploy", "signal=KILL", "kept", "Kick.so.kept-1" },  { "deploy", "error=EIO", "kept", "Kick.so.kept-1" },
    };
    std::string update;
    for (int line = 0; line < 2000; ++line)
        update += "an update of the game's sound, line " + std::to_string (line) + "\n";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.verb) + " " + c.fault);
        SweptSession swept (c.verb);
        swept.refresh();
        const auto& live = *swept.live;
        std::ofstream (swept.scratch.path() / "update", std::ios::binary) << update;
        const auto updateHash = hashOf (swept.scratch.path() / "update");

        // Every staging file's mode is set as it is created: the verb waits there, with its
        // copy staged, while the target changes; then its exchange back fails or kills it.
        auto faulted = std::async (std::launch::async, [&] {
            return swept.traced ({ "-e", "trace=fchmod,renameat2", "-e", "inject=fchmod:delay_enter=4000000", "-e",
                                   std::string ("inject=renameat2:") + c.fault + ":when=2" },
                                 swept.log);
        });
        ASSERT_TRUE (waitForStagedFile (live.app));
        updateTarget (live, update);
        const auto run = faulted.get();
        EXPECT_NE (run.exitCode, 0) << run.output;
        if (std::string (c.fault) == "error=EIO")
        {
            EXPECT_NE (run.output.find ("the file found in its place is kept as " + live.app.string() + "/Kick.so."),
                       std::string::npos)
                << run.output;
        }

        EXPECT_EQ (namesHolding (live.app, updateHash).size(), 1u) << "the update is still there, once";
        ASSERT_TRUE (fs::exists (live.journal)) << "the session is still open, to recover";

        // Recovering as the plug-in does: restore from the journal.
        const auto first = live.run ("restore", live.journal);
        EXPECT_EQ (first.exitCode, 1);
        if (c.firstRecoveryError == "kept")
        {
            expectFailure (first,
                           "A file that is not this session's was found beside the target and kept as "
                               + (live.app / "Kick.so.kept-1").string());
            expectSuccess (live.run ("restore", live.journal));
            EXPECT_EQ (hashOf (live.target), swept.originalHash);
            EXPECT_EQ (live.session()["phase"].toString(), "restored");
        }
        else
        {
            expectFailure (first, c.firstRecoveryError);
            EXPECT_EQ (live.session()["phase"].toString(), "prepared") << "the proxy never stayed";
            // A restore now finds the update in the target's place, and keeps it.
            expectFailure (live.run ("restore"), "Target was modified outside this session; preserving it");
        }

        EXPECT_EQ (namesHolding (live.app, updateHash), std::vector<std::string> { c.updateEndsAs });
        EXPECT_EQ (namesHolding (live.app, swept.originalHash).empty(), false) << "the verified backup stays";
        EXPECT_FALSE (fs::exists (live.journal));
        EXPECT_EQ (temporaryFilesBelow (live.root.path()), std::vector<std::string>());
    }
}

TEST (SessionStrandedFile, AStagedFileOfTheSessionIsSweptAndAnyOtherIsKeptBesideTheTarget)
{
    // What a killed run may leave under staging names: an empty copy, a whole one of the
    // proxy or the original (which the backup keeps), or one cut short (a write lost to a
    // kill or a power cut); anything else is someone else's. A link is no file a verb
    // makes: it stays.
    LiveSession live;
    expectSuccess (live.run ("install"));
    const auto staged = [&] (const char* digit) { return live.app / ("Kick.so." + std::string (32, *digit) + ".tmp"); };
    const auto cutShort = [] (const fs::path& from, const fs::path& to) {
        fs::copy_file (from, to);
        fs::resize_file (to, fs::file_size (from) / 2);
    };
    std::ofstream (staged ("1"));
    fs::copy_file (live.proxyFile, staged ("2"));
    fs::copy_file (live.app / "Kick.so.1", staged ("3"));
    std::ofstream (staged ("4")) << "someone else's";
    fs::create_symlink ("Kick.so.1", staged ("5"));
    cutShort (live.proxyFile, staged ("6"));
    cutShort (live.app / "Kick.so.1", staged ("7"));
    std::ofstream (live.app / "Kick.so.kept-1") << "kept before";

    expectFailure (live.run ("restore"),
                   "A file that is not this session's was found beside the target and kept as "
                       + (live.app / "Kick.so.kept-2").string());
    EXPECT_EQ (live.appFolderNames(),
               (std::vector<std::string> { "Kick.so", "Kick.so.1", "Kick.so." + std::string (32, '5') + ".tmp",
                                           "Kick.so.kept-1", "Kick.so.kept-2", "Kick.so.tarpo-session.json" }));
    EXPECT_EQ (readText (live.app / "Kick.so.kept-2"), "someone else's");
    EXPECT_EQ (hashOf (live.target), hashOf (live.proxyFile)) << "nothing else changed";

    expectSuccess (live.run ("restore"));
    EXPECT_EQ (hashOf (live.target), hashOf (live.app / "Kick.so.1"));
    EXPECT_TRUE (fs::is_symlink (staged ("5")));
}
