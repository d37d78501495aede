/*
 * Checks Platform::readRegularFile, which reads a whole file only when it is a regular file no
 * larger than the given limit, and otherwise returns an error whose text gives the reason. A FIFO,
 * a folder, a device and a missing path are all refused without being read. An alarm ends the
 * process if opening the FIFO blocks waiting for a writer.
 */
#include "platform/RegularFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (RegularFile, OnlyRegularFilesWithinTheLimitAreReadAndNothingElseIsWaitedFor)
{
    TestSupport::TemporaryFolder folder ("regular-file");
    const auto fifo = folder.path() / "waiting.so";
    // A FIFO named like a library, so nothing but the file's type shows it is not regular.
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto text = folder.write ("text.txt", "twelve bytes");

    struct Case
    {
        std::string path;
        std::size_t limit;
        bool read;
        std::string bytesOrError; // the bytes when read, else a part of the error
    };

    // The limit includes its end: a 12-byte file is read with a limit of 12 and refused with a
    // limit of 11.
    const Case cases[] = {
        { text.string(), 100, true, "twelve bytes" },
        { text.string(), 12, true, "twelve bytes" },
        { text.string(), 11, false, "larger than 11 bytes" },
        { fifo.string(), 100, false, "is not a regular file" },
        { folder.path().string(), 100, false, "is not a regular file" },
        { "/dev/zero", 100, false, "is not a regular file" },
        { (folder.path() / "missing").string(), 100, false, "No such file or directory" },
    };

    // A wait for a FIFO's writer would hold the test here; the alarm ends it instead.
    ::alarm (20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto bytes = Platform::readRegularFile (c.path, c.limit);
        EXPECT_EQ (static_cast<bool> (bytes), c.read) << bytes.error();

        // Contents are compared only when both sides expect a read, because a mismatch in success
        // has already been reported above.
        if (c.read && bytes)
        {
            EXPECT_EQ (bytes.value(), c.bytesOrError);
        }
        else if (! c.read)
        {
            EXPECT_NE (bytes.error().find (c.bytesOrError), std::string::npos) << bytes.error();
        }
    }
    ::alarm (0);
}
