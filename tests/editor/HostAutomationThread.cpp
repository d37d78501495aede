/*
 * Sets the automated parameters once per audio block on its own thread, paced by HostAudioThread's
 * bell, and pauses once the steady clock passes the burst end set by writeUntil. paused is both a
 * state and a wait point: run blocks on it while it is true, writeUntil and stop clear it and
 * notify, and run sets and notifies it so waitUntilPaused returns.
 */
#include "HostAutomationThread.h"

HostAutomationThread::HostAutomationThread (TestSupport::Vst2TestHost& hostToAutomate, HostAudioThread& audioThread,
                                            HostWatchdog& watchdog, std::vector<int> automated)
    : host (hostToAutomate), audio (audioThread), parameters (std::move (automated)), last (parameters.size())
{
    thread = std::thread ([this, &watchdog] { run (watchdog); });
}

HostAutomationThread::~HostAutomationThread() { stop(); }

void HostAutomationThread::stop()
{
    // Woken whether it waits for a block (which a stopped audio thread never plays) or for
    // a burst.
    running.store (false);
    // Ringing the bell wakes a wait for a block; clearing paused wakes a wait in the paused state.
    audio.ringBell();
    paused.store (false);
    paused.notify_all();
    if (thread.joinable())
        thread.join();
}

void HostAutomationThread::writeUntil (std::int64_t untilNs)
{
    burstEndNs.store (untilNs);
    paused.store (false);
    paused.notify_all();
}

void HostAutomationThread::waitUntilPaused()
{
    while (! paused.load())
        paused.wait (false);
}

void HostAutomationThread::run (HostWatchdog& watchdog)
{
    auto& station = watchdog.join ("automation");
    // Starting from the current bell value makes the first write wait for the next block.
    int seenBlock = audio.blockBell().load();

    for (std::uint64_t write = 0; running.load();)
    {
        if (paused.load())
        {
            paused.wait (true);
            continue;
        }

        // One write per block: wait for the next one (the audio thread rings after each).
        audio.blockBell().wait (seenBlock);
        seenBlock = audio.blockBell().load();
        if (! running.load())
            break;

        const auto now = HostWatchdog::nowNs();
        // burstEndNs starts at INT64_MAX, so writing is continuous until writeUntil sets an end.
        if (now >= burstEndNs.load())
        {
            paused.store (true);
            paused.notify_all();
            continue;
        }

        station.enter ("setParameter", (std::int64_t) write, now);
        for (size_t n = 0; n < parameters.size(); ++n)
        {
            // Example: write 3, parameter 1 gives (3 + 97) % 512 = 100, so the value is 201/1024.
            const float value = (float) (2 * ((write + n * 97) % 512) + 1) / 1024.0f;
            host.setParameter (parameters[n], value);
            last[n].store (value);
        }
        station.leave();
        lastWrite.store (now);
        written.fetch_add (1);
        ++write;
    }
}
