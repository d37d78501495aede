// The one thread of the plug-in that calls libclang. Parsing a source takes over a second;
// on the message thread that would freeze the host's window, so every libclang call, from
// opening the library to disposing a translation unit, runs here, one job after another.
//
// The worker lives while someone holds it (acquire); the last holder's release runs what is
// still queued and joins the thread. The library, once opened, stays open for the rest of
// the process: unloading LLVM's static state is not something it survives reliably.
#pragma once

#include "toolchain/ClangLibrary.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Toolchain
{
class ClangWorker
{
public:
    /** A job runs on the worker with the opened library, or with null when libclang could
        not be opened (the reason went to the log once). */
    using Job = std::function<void (const ClangLibrary*)>;

    /** The plug-in's worker, started when nobody holds one. Message thread. */
    static std::shared_ptr<ClangWorker> acquire();

    ~ClangWorker();

    /** Queues a job; jobs run in the order they were posted. Any thread. */
    void post (Job job);

    /** True on the worker's own thread. */
    bool isWorkerThread() const noexcept { return std::this_thread::get_id() == thread.get_id(); }

    ClangWorker();

private:
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;

    void run();

    ClangWorker (const ClangWorker&) = delete;
    ClangWorker& operator= (const ClangWorker&) = delete;
};
} // namespace Toolchain
