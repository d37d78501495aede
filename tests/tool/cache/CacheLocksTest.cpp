// The named locks of the build tool, held by real processes.
#include "tool/cache/CacheLocks.h"

#include "ForkedChild.h"
#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// Reference values from tests/tool/cache/sound_path_hash.py.
TEST (SoundPathHash, MatchesTheReferenceAndLowerCasesAsciiOnly)
{
    // Hashes come back as decimal strings, and the empty path gives "0".
    const struct
    {
        const char* path;
        const char* hash;
    } cases[] = {
        { "", "0" },
        { "a", "97" },
        { "AB", "9895" },
        { "/home/Ann/Sounds/Kick.so", "205854177658991504" },
        { "/tmp/\xc3\x89t\xc3\xa9/\xf0\x9f\x8e\xb5.so", "3771485485566303609" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tarpo::soundPathHash (juce::String::fromUTF8 (c.path)), c.hash) << c.path;

    // Paths that differ only in ASCII case hash the same. Only ASCII letters are lower-cased, so
    // the two non-ASCII paths that follow must still differ.
    EXPECT_EQ (Tarpo::soundPathHash ("/HOME/ann/sounds/KICK.SO"), Tarpo::soundPathHash ("/home/Ann/Sounds/Kick.so"));
    EXPECT_NE (Tarpo::soundPathHash (juce::String::fromUTF8 ("/\xc3\x89")),
               Tarpo::soundPathHash (juce::String::fromUTF8 ("/\xc3\xa9")));
}

TEST (TargetFilesLock, ASecondProcessFailsAtOnceWhateverItsRuntimeFolder)
{
    TestSupport::TemporaryFolder folder ("tarpo-locks");
    const auto target = asFile (folder.path() / "Host Sounds" / "Kick.so");
    const auto otherRuntime = folder.path() / "runtime";
    std::filesystem::create_directories (otherRuntime);

    // One holder started with a session's runtime folder, the other without one: a host run
    // as a service must still meet a plug-in of the user's session.
    for (const bool holderHasRuntime : { true, false })
    {
        SCOPED_TRACE (holderHasRuntime ? "holder with XDG_RUNTIME_DIR" : "holder without XDG_RUNTIME_DIR");
        // Filled only inside the forked child, so the lock belongs to that process.
        std::optional<Platform::NamedLock> held;
        ToolTests::ForkedChild holder ([&] (int report, const std::function<void()>& waitForParent) {
            if (holderHasRuntime)
                ::setenv ("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
            else
                ::unsetenv ("XDG_RUNTIME_DIR");
            // The lock is taken before "held" is written, so once the parent reads that line the
            // sound is already locked.
            held.emplace (Tarpo::lockTargetFiles (target));
            (void) ::write (report, "held\n", 5);
            waitForParent();
        });
        ASSERT_EQ (holder.readLine (10000), std::optional<std::string> ("held\n"));

        // The parent takes the opposite runtime-folder setting, so the lock must be found whatever
        // XDG_RUNTIME_DIR is.
        if (holderHasRuntime)
            ::unsetenv ("XDG_RUNTIME_DIR");
        else
            ::setenv ("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);

        // failureOf returns the exception's message. The second locker fails at once instead of
        // waiting.
        EXPECT_EQ (failureOf ([&] { (void) Tarpo::lockTargetFiles (target); }),
                   "Another process is updating this sound");
        // Another sound is not held up.
        EXPECT_NO_THROW ((void) Tarpo::lockTargetFiles (asFile (folder.path() / "Host Sounds" / "Snare.so")));

        // Once resumed, the child returns and exits, which releases the lock, so the parent can
        // then take it.
        holder.resume();
        EXPECT_EQ (holder.wait(), 0);
        EXPECT_NO_THROW ((void) Tarpo::lockTargetFiles (target));
        ::unsetenv ("XDG_RUNTIME_DIR");
    }
}

TEST (CacheEntryLock, WaitsForTheProcessThatHoldsTheEntry)
{
    TestSupport::TemporaryFolder folder ("tarpo-locks");
    const auto root = asFile (folder.path() / "cache");
    const auto entry = root.getChildFile ("support-cache/0123.o");
    const auto published = folder.path() / "published";

    ToolTests::ForkedChild holder ([&] (int report, const std::function<void()>& waitForParent) {
        const auto lock = Tarpo::lockCacheEntry (root, entry);
        (void) ::write (report, "held\n", 5);
        waitForParent();
        ::usleep (200 * 1000);
        // Written while the lock is still held: whoever gets the lock next must see it.
        ::close (::open (published.c_str(), O_CREAT | O_WRONLY, 0600));
    });
    ASSERT_EQ (holder.readLine (10000), std::optional<std::string> ("held\n"));

    // A lock of another entry does not wait.
    EXPECT_NO_THROW ((void) Tarpo::lockCacheEntry (root, root.getChildFile ("support-cache/4567.o")));

    holder.resume();
    // Blocks until the child releases the entry. The child does that only after writing published,
    // so the file must exist once this returns.
    const auto lock = Tarpo::lockCacheEntry (root, entry);
    EXPECT_TRUE (std::filesystem::exists (published));
    EXPECT_EQ (holder.wait(), 0);
    // Locking creates a locks folder under the cache root.
    EXPECT_TRUE (root.getChildFile ("locks").isDirectory());
}

TEST (CacheEntryLock, ARootThatCannotHoldLocksIsAnError)
{
    TestSupport::TemporaryFolder folder ("tarpo-locks");
    // The root is a regular file, so no locks folder can be made under it and locking fails with
    // this message.
    const auto root = asFile (folder.write ("cache", "a file, not a folder"));
    EXPECT_EQ (failureOf ([&] { (void) Tarpo::lockCacheEntry (root, root.getChildFile ("sdk/x")); }),
               "Could not lock Tarpo cache entry");
}
} // namespace
