// A host's audio thread for the concurrency tests: processReplacing in blocks of a fixed
// size, one after the other at full speed, on buffers made before it starts, as a host
// that renders ahead does. The thread is marked for AudioThreadLockWaits, reports each
// block to the watchdog, and checks each block's output for samples that are not finite
// (what a block of freed or half-built state gives).
//
// Every block is timed, and its time is charged to the plug-in only where it is the
// plug-in's: a block in which the scheduler took the core away (an involuntary context
// switch) is counted apart; in a block in which the thread went to sleep (it waited on
// something) the whole time counts; otherwise only the processor time the thread had (at
// most the wall time), since wall time beyond it is time the machine's virtual processor was
// taken away, which no context switch shows. A block whose charged time exceeds the deadline
// is late.
#pragma once

#include "HostWatchdog.h"
#include "support/Vst2TestHost.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class HostAudioThread
{
public:
    struct Figures
    {
        std::uint64_t blocks = 0;
        double seconds = 0.0;
        double worstBlockMs = 0.0;           // wall time, of all blocks
        std::uint64_t interruptedBlocks = 0; // blocks with an involuntary context switch
        std::uint64_t sleepingBlocks = 0;    // blocks in which the thread went to sleep
        std::uint64_t lateBlocks = 0;        // blocks whose charged time exceeds the deadline
        std::uint64_t brokenBlocks = 0;      // blocks with an output sample that is not finite
        // The block of the longest charged time: that time, its wall time, its page faults,
        // and the step the other thread was in meanwhile.
        double worstChargedMs = 0.0, worstChargedWallMs = 0.0;
        long worstChargedFaults = 0;
        const char* worstChargedBeside = "";
    };

    /** Starts the thread; the host must be resumed with a block size of at least
        blockFrames. deadlineMs is the time a block may take (its frames at the rate).
        beside is the station of the thread whose step the figures name for the worst block
        (the host's GUI thread). */
    HostAudioThread (TestSupport::Vst2TestHost& host, HostWatchdog& watchdog, const HostWatchdog::Station& beside,
                     int blockFrames, double deadlineMs);
    /** Stops the thread if stop() was not called. */
    ~HostAudioThread();

    HostAudioThread (const HostAudioThread&) = delete;
    HostAudioThread& operator= (const HostAudioThread&) = delete;

    /** Ends the block loop and waits for the thread; figures() is final afterwards. */
    void stop();

    /** Rings after every block (and when the thread stops): other threads wait on it for
        the next block. */
    const std::atomic<int>& blockBell() const noexcept { return bell; }
    /** Wakes the threads waiting on the bell without a block (for a thread that stops). */
    void ringBell() noexcept
    {
        bell.fetch_add (1, std::memory_order_release);
        bell.notify_all();
    }

    /** The figures so far (exact once stopped). */
    Figures figures() const;

private:
    void run (HostWatchdog& watchdog);

    TestSupport::Vst2TestHost& host;
    const HostWatchdog::Station& beside;
    const int frames;
    const double deadlineMs;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> inputs, outputs;
    std::atomic<bool> running { true };
    std::atomic<int> bell { 0 };

    // Written by the thread alone, read by others.
    std::atomic<std::uint64_t> finished { 0 }, interrupted { 0 }, sleeping { 0 }, late { 0 }, broken { 0 };
    std::atomic<std::int64_t> elapsedNs { 0 }, worstNs { 0 }, worstChargedNs { 0 }, worstChargedWallNs { 0 };
    std::atomic<long> worstChargedFaults { 0 };
    std::atomic<const char*> worstChargedBeside { "" };
    std::thread thread;
};
