/*
 * Runs jobs handed over by start on a thread of its own. Each job runs inside a watchdog step that
 * the thread reports on its station, and the thread marks itself idle when the job ends.
 */
#include "HostWorkerThread.h"

#include <stdexcept>

HostWorkerThread::HostWorkerThread (HostWatchdog& watchdog)
{
    // The thread joins the watchdog itself, since a station belongs to the thread that calls join.
    thread = std::thread ([this, &watchdog] { run (watchdog); });
}

HostWorkerThread::~HostWorkerThread()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void HostWorkerThread::start (const char* step, std::int64_t round, std::function<void()> job)
{
    if (! idle.load())
        throw std::logic_error ("the worker's previous job has not finished");

    {
        const std::lock_guard<std::mutex> guard (lock);
        pending = std::move (job);
        pendingStep = step;
        pendingRound = round;
        // Cleared under the lock before start returns, so isIdle is false from then until this job
        // has finished.
        idle.store (false);
    }
    wake.notify_all();
}

void HostWorkerThread::run (HostWatchdog& watchdog)
{
    auto& station = watchdog.join ("host worker");
    for (;;)
    {
        std::function<void()> job;
        const char* step = "";
        std::int64_t round = 0;
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return stopping || pending != nullptr; });
            // The pending job is taken before stopping is checked, so a job started just before
            // destruction still runs; only an empty pending ends the thread.
            if (pending == nullptr)
                return;
            job = std::move (pending);
            pending = nullptr;
            step = pendingStep;
            round = pendingRound;
        }

        station.enter (step, round);
        job();
        station.leave();
        // Set only after leave, so an idle worker's station is always between steps.
        idle.store (true);
    }
}
