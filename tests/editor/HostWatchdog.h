// Turns a stuck thread of a concurrency test into a failure instead of a hung program.
// Each thread the test starts (and the test's own) has a station where it says which step
// it is in; a thread that stays in one step longer than the limit is reported with the
// steps of all the others, the figures the test adds, and the call stack of every station's
// thread, and the program then ends with status 124. A lock cycle thus fails within the
// limit, naming the threads and the code they wait in. An abort (the C library's own end
// for a lock cycle the kernel detects between priority-inheriting mutexes, or a failed
// assertion) is reported the same way before the program ends.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

class HostWatchdog
{
public:
    static constexpr int maxStations = 4;

    /** One thread's place: set from that thread only. */
    class Station
    {
    public:
        /** Starts a step (round is the test's own count, for the report); nowNs is the
            steady clock's time in nanoseconds, 0 to read it here. */
        void enter (const char* step, std::int64_t round, std::int64_t nowNs = 0) noexcept;
        /** Ends the step: the thread is between steps. */
        void leave() noexcept { startedNs.store (0, std::memory_order_release); }
        /** The step the thread is in, "between steps" when none (from any thread). */
        const char* currentStep() const noexcept
        {
            return startedNs.load (std::memory_order_acquire) != 0 ? step.load (std::memory_order_relaxed)
                                                                   : "between steps";
        }

    private:
        friend class HostWatchdog;
        const char* name = "";
        pthread_t thread {};
        std::atomic<const char*> step { "" };
        std::atomic<std::int64_t> round { 0 };
        std::atomic<std::int64_t> startedNs { 0 };
    };

    /** Starts watching: a step longer than stallSeconds ends the program. A report adds
        what extra returns (figures such as the audio thread's lock waits); it is called on
        the watchdog's thread. */
    explicit HostWatchdog (double stallSeconds, std::function<std::string()> extra = {});
    ~HostWatchdog();

    HostWatchdog (const HostWatchdog&) = delete;
    HostWatchdog& operator= (const HostWatchdog&) = delete;

    /** A station for the calling thread, named in reports; at most maxStations. */
    Station& join (const char* threadName);

    static std::int64_t nowNs() noexcept;

private:
    void watch();
    [[noreturn]] void reportStall (const Station& stuck, double seconds);
    [[noreturn]] void reportAbort();
    void reportStations (std::int64_t now);
    void printStacks();

    const std::int64_t limitNs;
    std::array<Station, maxStations> stations;
    std::atomic<int> stationCount { 0 };
    const std::function<std::string()> reportExtra;
    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread watcher;
};
