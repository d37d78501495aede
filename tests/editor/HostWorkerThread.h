// A host's worker thread for the concurrency tests: some hosts restore a project's state on
// a thread of their own while their GUI thread goes on driving the open window. Jobs run one
// at a time, in order, each reported to the watchdog.
#pragma once

#include "HostWatchdog.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HostWorkerThread
{
public:
    explicit HostWorkerThread (HostWatchdog& watchdog);
    /** Finishes the job under way, then stops. */
    ~HostWorkerThread();

    HostWorkerThread (const HostWorkerThread&) = delete;
    HostWorkerThread& operator= (const HostWorkerThread&) = delete;

    /** Starts a job (step names it for the watchdog); the previous one must have finished. */
    void start (const char* step, std::int64_t round, std::function<void()> job);
    /** True once the job last started has finished. */
    bool isIdle() const noexcept { return idle.load(); }

private:
    void run (HostWatchdog& watchdog);

    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> pending;
    const char* pendingStep = "";
    std::int64_t pendingRound = 0;
    bool stopping = false;
    std::atomic<bool> idle { true };
    std::thread thread;
};
