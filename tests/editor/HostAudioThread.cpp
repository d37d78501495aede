/*
 * Runs the plug-in's processReplacing in an endless loop on its own thread, timing each block and
 * reading the kernel's per-thread counters before and after it. The constructor fills the input
 * channels with a tone and starts run. Each block is reported to a watchdog station and tallied in
 * atomics that figures() reads from other threads. The bell rings after each block and once on
 * exit, so threads paced by it wake even after the loop ends. stop() clears running and joins.
 */
#include "HostAudioThread.h"

#include "AudioThreadLockWaits.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>

namespace
{
// What the kernel counts for the calling thread.
struct ThreadCounts
{
    // Voluntary switches mean the thread blocked, involuntary ones that the scheduler preempted
    // it, and page faults count both minor and major ones.
    long voluntarySwitches = 0, involuntarySwitches = 0, pageFaults = 0;
    std::int64_t processorNs = 0;
    std::int64_t recordingNs = 0; // spent recording lock waits, which is the test's own time
};

// RUSAGE_THREAD and CLOCK_THREAD_CPUTIME_ID measure only the calling thread, so this must run on
// the audio thread itself. A clock of 2 s and 5 ns becomes 2000000005 ns.
ThreadCounts countsOfThisThread() noexcept
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    timespec processor {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &processor);
    return { usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt,
             (std::int64_t) processor.tv_sec * 1000000000 + processor.tv_nsec,
             AudioThreadLockWaits::recordingNsOfThisThread() };
}

// Checks only the first frames samples of each channel and stops at the first NaN or infinity.
bool isFinite (const std::vector<float*>& channels, int frames) noexcept
{
    for (const auto* channel : channels)
        for (int i = 0; i < frames; ++i)
            if (! std::isfinite (channel[i]))
                return false;
    return true;
}

} // namespace

HostAudioThread::HostAudioThread (TestSupport::Vst2TestHost& hostToRun, HostWatchdog& watchdog,
                                  const HostWatchdog::Station& besideStation, int blockFrames, double deadline)
    : host (hostToRun), beside (besideStation), frames (blockFrames), deadlineMs (deadline)
{
    // Inputs come first and outputs after in one buffers vector. Their pointers are taken only
    // after assign, so no later reallocation can move them.
    const auto channels = (size_t) (host.numInputs() + host.numOutputs());
    buffers.assign (channels, std::vector<float> ((size_t) frames));
    for (int i = 0; i < host.numInputs(); ++i)
    {
        auto& channel = buffers[(size_t) i];
        // A quiet tone, so the mini-plugin works on real numbers.
        for (size_t n = 0; n < channel.size(); ++n)
            channel[n] = 0.25f * std::sin (0.05f * (float) n + (float) i);
        inputs.push_back (channel.data());
    }
    for (int i = 0; i < host.numOutputs(); ++i)
        outputs.push_back (buffers[(size_t) (host.numInputs() + i)].data());

    // The thread starts only when the buffers and pointers are ready. The watchdog is captured by
    // reference, so it must outlive the thread.
    thread = std::thread ([this, &watchdog] { run (watchdog); });
}

HostAudioThread::~HostAudioThread() { stop(); }

// After the first join, joinable is false, so calling stop again, as the destructor does, only
// clears the flag.
void HostAudioThread::stop()
{
    running.store (false);
    if (thread.joinable())
        thread.join();
}

void HostAudioThread::run (HostWatchdog& watchdog)
{
    // The thread is marked before the first block, so lock waits in that block are counted too.
    AudioThreadLockWaits::markThisThreadAsAudioThread();
    auto& station = watchdog.join ("audio");
    // For example, 64 frames at 48 kHz gives 1.3333 ms, which is 1333333 ns.
    const auto deadlineNs = (std::int64_t) (deadlineMs * 1e6);
    const auto start = HostWatchdog::nowNs();
    const auto count = [] (std::atomic<std::uint64_t>& counter) { counter.fetch_add (1, std::memory_order_relaxed); };

    for (std::uint64_t block = 0; running.load (std::memory_order_relaxed); ++block)
    {
        const auto before = countsOfThisThread();
        const auto t0 = HostWatchdog::nowNs();
        // The station is entered before the call and left after it, so a processReplacing that
        // never returns leaves the watchdog a step that stops moving.
        station.enter ("processReplacing", (std::int64_t) block, t0);

        host.processReplacing (inputs.data(), outputs.data(), frames);

        const auto t1 = HostWatchdog::nowNs();
        station.leave();
        const auto after = countsOfThisThread();

        const auto wall = t1 - t0;
        // A plain load and then store is enough here because only this thread writes these maxima.
        if (wall > worstNs.load (std::memory_order_relaxed))
            worstNs.store (wall, std::memory_order_relaxed);

        const bool slept = after.voluntarySwitches != before.voluntarySwitches;
        if (slept)
            count (sleeping);

        // A preempted block is counted apart and never charged, so it can be neither late nor the
        // worst charged block.
        if (after.involuntarySwitches != before.involuntarySwitches)
        {
            count (interrupted);
        }
        else
        {
            // A virtual processor's thread clock may jump by time it was not running: the
            // wall time bounds it.
            const auto charged = (slept ? wall : std::min (wall, after.processorNs - before.processorNs))
                - (after.recordingNs - before.recordingNs);
            if (charged > deadlineNs)
                count (late);
            if (charged > worstChargedNs.load (std::memory_order_relaxed))
            {
                worstChargedNs.store (charged, std::memory_order_relaxed);
                worstChargedWallNs.store (wall, std::memory_order_relaxed);
                worstChargedFaults.store (after.pageFaults - before.pageFaults, std::memory_order_relaxed);
                // This records the step the other thread was in when this worst block ended.
                worstChargedBeside.store (beside.currentStep(), std::memory_order_relaxed);
            }
        }

        if (! isFinite (outputs, frames))
            count (broken);

        elapsedNs.store (t1 - start, std::memory_order_relaxed);
        // The release increment publishes the block count after this block's tallies are stored.
        finished.fetch_add (1, std::memory_order_release);
        ringBell();
    }

    // The final ring wakes any thread still waiting on the bell once no more blocks will come.
    ringBell();
}

HostAudioThread::Figures HostAudioThread::figures() const
{
    // Each field is loaded separately, so while the thread runs they may come from different
    // blocks.
    Figures f;
    f.blocks = finished.load();
    f.seconds = (double) elapsedNs.load() / 1e9;
    f.worstBlockMs = (double) worstNs.load() / 1e6;
    f.interruptedBlocks = interrupted.load();
    f.sleepingBlocks = sleeping.load();
    f.lateBlocks = late.load();
    f.brokenBlocks = broken.load();
    f.worstChargedMs = (double) worstChargedNs.load() / 1e6;
    f.worstChargedWallMs = (double) worstChargedWallNs.load() / 1e6;
    f.worstChargedFaults = worstChargedFaults.load();
    f.worstChargedBeside = worstChargedBeside.load();
    return f;
}
