/*
 * Checks that Log::write, called from many threads on standard output or standard error, delivers
 * each message whole, keeps each thread's messages in order and puts them after text the C library
 * still held in its buffer. writtenByChild forks a child that points the stream's descriptor at a
 * pipe and leaves one line in the FILE buffer. The child then runs eight writers of a hundred
 * messages each, over 5000 bytes apiece, while the parent reads the pipe to end of file. The
 * parameterized test parses those lines and runs once per stream.
 */
#include "ForkedBody.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int numThreads = 8;
constexpr int messagesPerThread = 100;
constexpr std::size_t bodySize = 5000; // larger than a pipe writes at once

struct StreamCase
{
    const char* name;
    Platform::Log::Stream stream;
    int descriptor;
    FILE* file;
};

// Runs writers in a forked child whose stream is the write end of a pipe, and returns
// everything the child wrote there.
std::string writtenByChild (const StreamCase& streamCase, int& exitCode)
{
    int ends[2];
    if (::pipe (ends) != 0)
        return {};

    // In the child, the pipe's write end replaces the stream's descriptor, so both the C library
    // and the log write into the pipe.
    const pid_t child = PlatformTests::startForked ([&] {
        ::close (ends[0]);
        ::dup2 (ends[1], streamCase.descriptor);
        // Buffered by the C library, not yet written: the log must not overtake it.
        std::fputs ("buffered first\n", streamCase.file);

        std::vector<std::thread> writers;
        for (int t = 0; t < numThreads; ++t)
            writers.emplace_back ([t, &streamCase] {
                for (int m = 0; m < messagesPerThread; ++m)
                    Platform::Log::write (streamCase.stream,
                                          "thread " + std::to_string (t) + " message " + std::to_string (m) + " "
                                              + std::string (bodySize, 'x') + "\n");
            });
        for (auto& writer : writers)
            writer.join();
        // The child leaves through _exit, which skips the C library's flushing at exit; "buffered
        // first" must still arrive before every log line.
        return 0;
    });
    ::close (ends[1]);

    std::string output;
    char buffer[65536];
    for (;;)
    {
        const auto got = ::read (ends[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file comes once every write end is closed: the parent's was closed above, and the
        // child's closes when it exits.
        if (got <= 0)
            break;
        output.append (buffer, (std::size_t) got);
    }
    ::close (ends[0]);
    exitCode = PlatformTests::waitForForked (child);
    return output;
}

class LogStreamTest : public testing::TestWithParam<StreamCase>
{};

TEST_P (LogStreamTest, MessagesFromManyThreadsArriveWholeInOrderAfterWhatTheCLibraryHeld)
{
    int exitCode = -1;
    std::istringstream lines (writtenByChild (GetParam(), exitCode));
    ASSERT_EQ (exitCode, 0);

    std::string line;
    ASSERT_TRUE (std::getline (lines, line));
    EXPECT_EQ (line, "buffered first");

    std::map<int, int> nextOfThread;
    int count = 0;
    while (std::getline (lines, line))
    {
        int thread = -1, message = -1;
        char tail[2] {};
        // %1c needs at least one character after the message number, the start of the body, so a
        // header with nothing after it fails.
        ASSERT_EQ (std::sscanf (line.c_str(), "thread %d message %d %1c", &thread, &message, tail), 3)
            << line.substr (0, 60);
        // The body starts at the first 'x'. Anything spliced into it from another message makes it
        // differ from 5000 'x's.
        const auto body = line.substr (line.find ('x'));
        ASSERT_EQ (body, std::string (bodySize, 'x')) << "a message was cut into by another";
        // Each thread's counter starts at 0 in the map and must step by one, message by message.
        EXPECT_EQ (message, nextOfThread[thread]++) << "thread " << thread;
        ++count;
    }
    EXPECT_EQ (count, numThreads * messagesPerThread);
}

INSTANTIATE_TEST_SUITE_P (Streams, LogStreamTest,
                          testing::Values (StreamCase { "Output", Platform::Log::Stream::output, STDOUT_FILENO,
                                                        stdout },
                                           StreamCase { "Error", Platform::Log::Stream::error, STDERR_FILENO, stderr }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
