/*
 * Checks Platform::createNumberedFile, which is given a folder, a stem and an extension and
 * returns a Result holding either the path of a newly made file or an error message with its
 * errno. The tests cover the order of names in the series, the skipping of a name already taken,
 * the size and mode of each new file, a symlink sitting at a name, many threads asking at the same
 * moment, and a folder that does not exist. Each test works inside its own
 * TestSupport::TemporaryFolder.
 */
#include "platform/NumberedFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST (NumberedFile, TheFirstFreeNameOfTheSeriesIsCreatedEmptyAndPrivate)
{
    TestSupport::TemporaryFolder folder ("numbered-file");
    const auto folderPath = folder.path().string();
    // A file placed at the third name in advance, so the series has to step over it.
    folder.write ("Take (3).wav", "someone else's");

    // The first, the second, the taken third skipped, the fourth.
    for (const char* expected : { "Take.wav", "Take (2).wav", "Take (4).wav" })
    {
        const auto made = Platform::createNumberedFile (folderPath, "Take", ".wav");
        ASSERT_TRUE (made) << made.error();
        EXPECT_EQ (made.value(), (folder.path() / expected).string());
        EXPECT_EQ (fs::file_size (made.value()), 0u);
        struct stat info = {};
        ASSERT_EQ (::stat (made.value().c_str(), &info), 0);
        // Only the permission bits are compared, so owner read and write with nothing for group or
        // others is exactly 0600.
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }

    // The taken file still holds its old contents, so it was neither truncated nor reopened.
    std::ifstream kept (folder.path() / "Take (3).wav");
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (kept), {}), "someone else's");

    // A name given back is free again.
    fs::remove (folder.path() / "Take.wav");
    EXPECT_EQ (Platform::createNumberedFile (folderPath, "Take", ".wav").value(),
               (folder.path() / "Take.wav").string());
}

TEST (NumberedFile, ALinkAtANameCountsAsTakenAndIsNotFollowed)
{
    TestSupport::TemporaryFolder folder ("numbered-file");
    const auto target = folder.path() / "elsewhere.wav";
    // The link dangles, because its target is never made, so a check that followed links would
    // find nothing at this name.
    fs::create_symlink (target, folder.path() / "Take.wav");

    const auto made = Platform::createNumberedFile (folder.path().string(), "Take", ".wav");
    ASSERT_TRUE (made) << made.error();
    EXPECT_EQ (made.value(), (folder.path() / "Take (2).wav").string());
    // The target still does not exist, so no file was created through the link.
    EXPECT_FALSE (fs::exists (target));
}

TEST (NumberedFile, ThreadsAskingAtOnceEachGetAFileOfTheirOwn)
{
    TestSupport::TemporaryFolder folder ("numbered-file");
    // Eight threads each ask 25 times, which gives 200 files.
    constexpr int threads = 8, each = 25;
    std::vector<std::vector<std::string>> made (threads);
    // The threads spin on this flag so that all of them start together and their calls overlap as
    // much as possible.
    std::atomic<bool> go { false };

    std::vector<std::thread> askers;
    for (int t = 0; t < threads; ++t)
        askers.emplace_back ([&, t] {
            while (! go)
                std::this_thread::yield();
            for (int i = 0; i < each; ++i)
                if (auto file = Platform::createNumberedFile (folder.path().string(), "Take", ".wav"))
                    made[(size_t) t].push_back (file.value());
        });
    go = true;
    for (auto& asker : askers)
        asker.join();

    std::set<std::string> distinct;
    for (const auto& files : made)
    {
        // The if in the loop above drops failed calls without a word, so a short list here is
        // where a failure shows.
        EXPECT_EQ (files.size(), (size_t) each);
        distinct.insert (files.begin(), files.end());
    }
    EXPECT_EQ (distinct.size(), (size_t) (threads * each));
    // The first file is Take.wav and the next ones are Take (2) onwards, so 200 distinct names
    // that include Take (200).wav can only be 1 through 200 with none missing.
    EXPECT_TRUE (distinct.count ((folder.path() / ("Take (" + std::to_string (threads * each) + ").wav")).string()))
        << "the series has no gaps";
}

TEST (NumberedFile, AFolderThatCannotTakeTheFileIsNamedWithTheReason)
{
    TestSupport::TemporaryFolder folder ("numbered-file");
    const auto missing = (folder.path() / "missing").string();

    const auto made = Platform::createNumberedFile (missing, "Take", ".wav");
    ASSERT_FALSE (made);
    // The message is "Could not create ", then the full path, then the system's text for the
    // errno.
    EXPECT_EQ (made.error(), "Could not create " + missing + "/Take.wav: No such file or directory");
    EXPECT_EQ (made.errorNumber(), ENOENT);
}
