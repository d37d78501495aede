// install, restore and deploy stopped at every call that changes the file system: each verb
// runs once under strace to list those calls, then again on a fresh session for every call
// and every fault (killed there, or the call failing with EIO, ENOSPC, EACCES, EXDEV or
// EROFS). After each fault the host's sound is whole, and recovering as the plug-in does
// (restore from the journal when one remains, else the verb again) ends where a clean run
// would. Also: the strace log of a clean run shows, for every file a rename, link or
// exchange publishes, its last write, then its fsync, then its folder's fsync before that
// call, and its folder's fsync again after it; and a second install fails
// at once while a first, held up by strace inside its publishing rename, holds the lock.
#include "TracedSession.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace LiveSessionFixture;
using namespace TracedSession;

namespace
{
const std::vector<std::string> faults { "signal=KILL",  "error=EIO",   "error=ENOSPC",
                                        "error=EACCES", "error=EXDEV", "error=EROFS" };

/** The number of times each listed call was made by the process that made it most often:
    strace counts a fault's "when" per traced process. */
std::map<std::string, int> countCalls (const std::string& log)
{
    std::map<std::pair<std::string, std::string>, int> perProcess;
    const std::regex line (R"(^(\d+) +([a-z0-9_]+)\()");
    std::istringstream lines (log);
    for (std::string text; std::getline (lines, text);)
        if (std::smatch match; std::regex_search (text, match, line))
            ++perProcess[{ match[1], match[2] }];

    std::map<std::string, int> counts;
    for (const auto& [key, count] : perProcess)
        counts[key.second] = std::max (counts[key.second], count);
    return counts;
}

/** The paths that the log's changing calls name (strace -y shows a descriptor's path) and
    that lie neither below any of the folders nor are devices or anonymous files. */
std::vector<std::string> changedOutside (const std::string& log, const std::vector<fs::path>& folders)
{
    std::vector<std::string> outside;
    const std::regex call (R"(^\d+ +([a-z0-9_]+)\((.*)$)");
    // A call on descriptors names their paths (strace -y); one on paths quotes them. The
    // bytes a write carries are neither.
    const std::regex descriptor (R"re((?:^|, )\d+<(/[^>]*)>)re"), quoted (R"re("(/[^"]*)")re");
    const std::set<std::string> onDescriptors { "write", "pwrite64",  "sendfile",  "copy_file_range",
                                                "fsync", "fdatasync", "ftruncate", "fchmod" };
    std::istringstream lines (log);
    for (std::string text; std::getline (lines, text);)
    {
        std::smatch parts;
        if (! std::regex_match (text, parts, call))
            continue;

        const auto arguments = parts[2].str();
        const auto& pattern = onDescriptors.count (parts[1]) != 0 ? descriptor : quoted;
        for (std::sregex_iterator match (arguments.begin(), arguments.end(), pattern), end; match != end; ++match)
        {
            const auto path = (*match)[1].str();
            // Devices and anonymous files (the probe's private copy of a library) are no
            // place in the file system.
            const bool inside = path.starts_with ("/dev/") || path.starts_with ("/memfd:")
                || std::any_of (folders.begin(), folders.end(), [&] (const fs::path& folder) {
                                    return path == folder.string() || path.starts_with (folder.string() + "/");
                                });
            if (! inside)
                outside.push_back (path);
        }
    }
    return outside;
}

bool hasVerifiedBackup (const LiveSession& live, const juce::String& originalHash)
{
    for (const auto& entry : fs::directory_iterator (live.app))
        if (std::regex_match (entry.path().filename().string(), std::regex (R"(Kick\.so\.[1-9][0-9]*)"))
            && hashOf (entry.path()) == originalHash)
            return true;
    return false;
}
} // namespace

TEST (SessionFaultSweep, EveryVerbStoppedAtEveryChangingCallLeavesTheSoundWholeAndRecovers)
{
    requirePtrace();
    int faultPoints = 0, passed = 0;

    for (const std::string verb : { "install", "restore", "deploy" })
    {
        SCOPED_TRACE (verb);
        SweptSession swept (verb);
        const auto& log = swept.log;

        swept.refresh();
        const auto listing = swept.traced ({ "-e", "trace=" + joined (changingCalls) }, log);
        ASSERT_EQ (listing.exitCode, 0) << listing.output;
        const auto logText = readText (log);
        int publishedCount = 0;
        EXPECT_EQ (publishedWithoutSync (logText, publishedCount), std::vector<std::string>()) << logText;
        // The target, session.json (and, but for restore, the journal; for install also the
        // backup, and both records twice).
        EXPECT_GE (publishedCount, verb == "install" ? 6 : (verb == "deploy" ? 4 : 2)) << logText;
        std::printf ("%s: %d files published\n", verb.c_str(), publishedCount);
        // The host's folder, the workspace, and the per-user folder of the named locks.
        const auto lockFolder = fs::path ("/tmp") / ("vemra-locks-" + std::to_string (::getuid()));
        EXPECT_EQ (changedOutside (logText, { swept.live->app, swept.live->workspace, lockFolder }),
                   std::vector<std::string>())
            << logText;
        const auto counts = countCalls (logText);
        for (const auto& [call, count] : counts)
            std::printf ("%s: %s %d\n", verb.c_str(), call.c_str(), count);

        for (const auto& [call, count] : counts)
            for (int n = 1; n <= count; ++n)
                for (const auto& fault : faults)
                {
                    ++faultPoints;
                    const auto where = call + ":" + fault + ":when=" + std::to_string (n);
                    SCOPED_TRACE (where);
                    swept.refresh();
                    const auto& live = *swept.live;
                    const auto before = hashOf (live.target);
                    const auto faulted = swept.traced ({ "-e", "trace=" + call, "-e", "inject=" + where }, log);

                    const auto after = hashOf (live.target);
                    juce::StringArray allowed { swept.originalHash, swept.proxyHash };
                    if (verb == "deploy")
                        allowed.add (swept.editHash);
                    bool whole = allowed.contains (after);
                    EXPECT_TRUE (whole) << "the target is one of the session's sounds";
                    if (after != swept.originalHash)
                        whole = whole && hasVerifiedBackup (live, swept.originalHash);

                    const bool journalled = fs::exists (live.journal);
                    if (journalled)
                        whole = whole && ToolTests::failureOf ([&] { live.journalRecord(); }) == "<no error>";
                    else
                        whole = whole && (after == before || after == swept.cleanResultHash());
                    EXPECT_TRUE (whole) << faulted.output;

                    const auto recovery = journalled ? live.run ("restore", live.journal) : live.run (verb);
                    const auto expected = journalled ? swept.originalHash : swept.cleanResultHash();
                    const bool recovered = recovery.exitCode == 0 && hashOf (live.target) == expected
                        && fs::status (live.target).permissions() == fs::perms (0750)
                        && temporaryFilesBelow (live.root.path()).empty() && fs::is_empty (swept.temporary());
                    EXPECT_TRUE (recovered) << recovery.standardError;

                    if (whole && recovered)
                        ++passed;
                }
    }

    std::printf ("fault points: %d, passed: %d (%.1f %%)\n", faultPoints, passed,
                 faultPoints > 0 ? 100.0 * passed / faultPoints : 0.0);
    EXPECT_GT (faultPoints, 0);
    EXPECT_EQ (passed, faultPoints);
}

TEST (SessionFaultSweep, ASecondInstallFailsAtOnceWhileTheFirstHoldsTheLock)
{
    requirePtrace();
    SweptSession swept ("install");
    swept.refresh();
    const auto& live = *swept.live;
    const auto& log = swept.log;

    // The first install is held up for 3 s as it enters the rename that publishes the proxy.
    auto first = std::async (std::launch::async, [&] {
        return swept.traced ({ "-e", "inject=renameat2:delay_enter=3000000" }, log);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! fs::exists (live.journal) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_TRUE (fs::exists (live.journal));

    const auto started = std::chrono::steady_clock::now();
    expectFailure (live.run ("install"), "Another process is updating this sound");
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (1500)) << "it does not wait";

    EXPECT_EQ (first.get().exitCode, 0);
    EXPECT_EQ (hashOf (live.target), swept.proxyHash);
}
