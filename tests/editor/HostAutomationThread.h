// A host's automation thread for the concurrency tests: after every block of the audio
// thread it sets each automated parameter with setParameter, to a new value each time (odd
// multiples of 1/1024, exact in any range a power of two wide and never a control's middle).
// It writes continuously, or in bursts the test starts and that end at a time the test
// chooses, so the test can compare what the plug-in holds with the last value written.
#pragma once

#include "HostAudioThread.h"
#include "HostWatchdog.h"
#include "support/Vst2TestHost.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class HostAutomationThread
{
public:
    /** Starts writing the given parameters, continuously until stopped or paused. */
    HostAutomationThread (TestSupport::Vst2TestHost& host, HostAudioThread& audio, HostWatchdog& watchdog,
                          std::vector<int> parameters);
    ~HostAutomationThread();

    HostAutomationThread (const HostAutomationThread&) = delete;
    HostAutomationThread& operator= (const HostAutomationThread&) = delete;

    /** Writes from now until the steady clock reaches untilNs (HostWatchdog::nowNs), then
        pauses; waitUntilPaused() tells when it has. */
    void writeUntil (std::int64_t untilNs);
    /** Blocks until the thread writes no more (after a burst's end). */
    void waitUntilPaused();

    /** The last value written to the n-th automated parameter, and when (steady clock, ns;
        0 before any). Read them while the thread is paused. */
    float lastValue (size_t n) const { return last[n].load(); }
    std::int64_t lastWriteNs() const noexcept { return lastWrite.load(); }

    std::uint64_t writes() const noexcept { return written.load(); }

    void stop();

private:
    void run (HostWatchdog& watchdog);

    TestSupport::Vst2TestHost& host;
    HostAudioThread& audio;
    const std::vector<int> parameters;
    std::vector<std::atomic<float>> last;
    std::atomic<std::int64_t> lastWrite { 0 };
    std::atomic<std::uint64_t> written { 0 };
    std::atomic<std::int64_t> burstEndNs { INT64_MAX };
    std::atomic<bool> paused { false };
    std::atomic<bool> running { true };
    std::thread thread;
};
