// The libclang thread and the process's one libclang binding.
#include "toolchain/ClangWorker.h"

#include "platform/CrashGuard.h"
#include "platform/Log.h"

#include <pthread.h>

namespace Toolchain
{
namespace
{
// Opened on the first job that needs it and never closed (see the header).
const ClangLibrary* openLibrary()
{
    // The static is initialised once, even with concurrent callers. A library that fails to open
    // is logged once and gives null to every later job, and it is never tried again.
    static const ClangLibrary* const library = []() -> const ClangLibrary* {
        auto* opened = new ClangLibrary();
        if (! opened->open())
        {
            Platform::Log::out ("Code completion is not available: " + opened->getError() + "\n");
            delete opened;
            return nullptr;
        }
        return opened;
    }();
    return library;
}

std::mutex holderLock;
// The weak_ptr lets the worker live only while some caller holds it. Once the last holder releases
// it, the next acquire() makes a new worker and thread.
std::weak_ptr<ClangWorker> holder;
} // namespace

std::shared_ptr<ClangWorker> ClangWorker::acquire()
{
    // The lock makes concurrent callers share one worker instead of each making its own.
    const std::lock_guard<std::mutex> hold (holderLock);
    auto worker = holder.lock();
    if (worker == nullptr)
    {
        worker = std::make_shared<ClangWorker>();
        holder = worker;
    }
    return worker;
}

ClangWorker::ClangWorker() : thread ([this] { run(); }) {}

ClangWorker::~ClangWorker()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // stopping is set under the lock, so run()'s wait predicate cannot miss it between its
        // check and its sleep.
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void ClangWorker::post (Job job)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        jobs.push_back (std::move (job));
    }
    wake.notify_one();
}

void ClangWorker::run()
{
    ::pthread_setname_np (::pthread_self(), "Code Completion");

    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> hold (lock);
            wake.wait (hold, [this] { return stopping || ! jobs.empty(); });
            // This returns only when the queue is empty, so jobs posted before destruction still
            // run before join() returns.
            if (jobs.empty())
                return;
            job = std::move (jobs.front());
            jobs.pop_front();
        }

        // The job runs outside the lock, so post() never waits for a job to finish. It receives
        // null when libclang is unavailable.
        job (openLibrary());
    }
}
} // namespace Toolchain
