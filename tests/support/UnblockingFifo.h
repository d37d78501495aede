// A FIFO for tests of code that must refuse it at once. Opening a FIFO for reading waits for
// a writer, so code that does would hang its test; here a watchdog opens the writing end
// when the call has not returned in time, which lets the call go on, and the test fails.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
class UnblockingFifo
{
public:
    explicit UnblockingFifo (std::filesystem::path where) : path (std::move (where))
    {
        created = ::mkfifo (path.c_str(), 0600) == 0;
    }

    ~UnblockingFifo() { std::filesystem::remove (path); }

    bool wasCreated() const noexcept { return created; }
    const std::filesystem::path& getPath() const noexcept { return path; }

    /** Runs call and says whether it returned before the limit without a writer's help. */
    template <typename Call>
    bool returnsWithoutWaiting (Call&& call, std::chrono::seconds limit = std::chrono::seconds (20))
    {
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false, helped = false;

        std::thread watchdog ([&] {
            std::unique_lock lock (mutex);
            if (returned.wait_for (lock, limit, [&] { return done; }))
                return;

            helped = true;
            // A writer that comes and goes ends the reader's wait in open and its read.
            while (! returned.wait_for (lock, std::chrono::milliseconds (50), [&] { return done; }))
                if (const int writer = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                    ::close (writer);
        });

        call();
        {
            const std::lock_guard lock (mutex);
            done = true;
        }
        returned.notify_all();
        watchdog.join();
        return ! helped;
    }

private:
    std::filesystem::path path;
    bool created = false;
};
} // namespace TestSupport
