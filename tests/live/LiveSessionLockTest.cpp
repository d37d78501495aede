// The session lock: one live session per target, however the target is spelled, across
// sessions of one host and of other processes.
#include "live/BelmorTarpo.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace
{
constexpr const char* targetVariable = "VEMRA_LIVE_LOCK_TARGET";

juce::File fileOf (const fs::path& path) { return juce::File (juce::String (path.string())); }

std::unique_ptr<BelmorTarpo> sessionFor (const fs::path& target)
{
    // The tool is never started by the lock: a path that does not exist shows it.
    auto session = std::make_unique<BelmorTarpo> (juce::File ("/nonexistent/vemra-tarpo"));
    session->setTarget (fileOf (target));
    return session;
}

// What a session of another process answers for the target named in the variable.
std::string lockInAnotherProcess (const fs::path& target)
{
    ::setenv (targetVariable, target.c_str(), 1);
    const auto run = TestSupport::runTool (
        { fs::read_symlink ("/proc/self/exe").string(), "--gtest_filter=LiveSessionLockHelper.*" });
    ::unsetenv (targetVariable);

    for (const auto* answer : { "taken", "refused" })
        if (run.output.find (std::string ("lock ") + answer + "\n") != std::string::npos)
            return answer;
    return "no answer: " + run.output;
}
} // namespace

// Run by lockInAnotherProcess in a copy of this program.
TEST (LiveSessionLockHelper, TakesTheLockOfTheTargetInTheVariable)
{
    const char* target = std::getenv (targetVariable);
    ASSERT_NE (target, nullptr);
    const auto session = sessionFor (target);
    const bool taken = session->lockLiveSession();
    std::printf ("lock %s\n", taken ? "taken" : "refused");
    if (! taken)
        std::printf ("status %s\n", session->getStatusText().toRawUTF8());
}

TEST (LiveSessionLock, TheNameHashesTheLowerCasedCanonicalPath)
{
    TestSupport::TemporaryFolder folder;
    const auto target = folder.write ("Games/Sound.so", "sound");
    fs::create_symlink (target, folder.path() / "Link.so");

    struct Case
    {
        const char* what;
        fs::path spelled;
        fs::path canonical;
    };
    const Case cases[] = {
        { "the path itself", target, target },
        { "through \"..\"", folder.path() / "Games/../Games/Sound.so", target },
        { "through a symbolic link", folder.path() / "Link.so", target },
        { "a missing file", folder.path() / "Missing/Ünïcode.so", folder.path() / "Missing/Ünïcode.so" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // JUCE's own 64-bit text hash is the reference the name was specified by.
        const auto lowered = juce::String (juce::CharPointer_UTF8 (c.canonical.c_str())).toLowerCase();
        const auto expected = "Vemra.Tarpo.Session." + juce::String ((juce::int64) lowered.hashCode64());
        EXPECT_EQ (BelmorTarpo::lockNameFor (fileOf (c.spelled)), expected);
    }

    // Another letter case is the same lock: the name is lower-cased.
    EXPECT_EQ (BelmorTarpo::lockNameFor (fileOf (folder.path() / "GAMES/SOUND.SO")),
               BelmorTarpo::lockNameFor (fileOf (target)));
    EXPECT_NE (BelmorTarpo::lockNameFor (fileOf (folder.path() / "Games/Other.so")),
               BelmorTarpo::lockNameFor (fileOf (target)));

    // Negative hashes print with their sign: some path of this folder's tree gives one (a
    // character that far from the end reaches the top bits).
    bool sawNegative = false;
    for (int i = 0; i < 64 && ! sawNegative; ++i)
        sawNegative = BelmorTarpo::lockNameFor (fileOf (folder.path() / std::to_string (i) / "far-from-the-end.so"))
                          .startsWith ("Vemra.Tarpo.Session.-");
    EXPECT_TRUE (sawNegative);
}

TEST (LiveSessionLock, ASecondSessionOfTheTargetIsRefusedHoweverItNamesItUntilTheFirstEnds)
{
    TestSupport::TemporaryFolder folder;
    const auto target = folder.write ("Games/Sound.so", "sound");
    folder.write ("Games/SOUND.so", "another file, differing only in letter case");
    fs::create_symlink (target, folder.path() / "Link.so");

    const fs::path spellings[] = { target, folder.path() / "Link.so", folder.path() / "Games/SOUND.so" };
    for (const auto& second : spellings)
    {
        SCOPED_TRACE (second.string());
        auto first = sessionFor (target);
        ASSERT_TRUE (first->lockLiveSession());
        EXPECT_TRUE (first->holdsSessionLock());

        const auto refused = sessionFor (second);
        EXPECT_FALSE (refused->lockLiveSession());
        EXPECT_FALSE (refused->holdsSessionLock());
        EXPECT_EQ (refused->getStatusText(), BelmorTarpo::lockRefusedText);
        EXPECT_EQ (lockInAnotherProcess (second), "refused");

        // Taking it again keeps it: the old lock object goes before the new one tries.
        EXPECT_TRUE (first->lockLiveSession());
        EXPECT_TRUE (first->getStatusText().isEmpty()) << "the first session is unaffected";

        first.reset();
        EXPECT_EQ (lockInAnotherProcess (second), "taken");
        EXPECT_TRUE (refused->lockLiveSession());
        EXPECT_EQ (lockInAnotherProcess (target), "refused");
    }
}
