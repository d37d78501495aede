// The hand-over of a load's prepared mini-plugin to the audio thread, which the effect and
// the Sound hosts share: the loading thread prepares a candidate beside the one that plays,
// offers it, and the audio thread takes it at the start of a block (IPlugin::SwapMoment).
// Whoever takes the offer out makes the exchange, so it is made exactly once: by the audio
// thread, or by the load under the swap lock when no block came in time.
//
// A report of the one that plays (a failure the audio thread recorded) is printed first,
// under its name and while its library is loaded: the audio thread leaves the offer while
// one waits, and the load then makes the exchange itself once it has printed it.
#pragma once

#include "engine/hosts/CrashReport.h"
#include "engine/hosts/IPlugin.h"
#include "engine/hosts/PluginStatus.h"

#include <atomic>
#include <thread>

namespace Engine
{
template <typename Candidate>
class LoadOffer
{
public:
    /** Loading thread: offers next to the audio thread and returns once it plays, with what
        played in next. When no block takes it within swap.waitMs (or a report of what plays
        waits), calls exchangeLocked (next) itself, holding swap.lock, after printing the
        report, and then swap.exchangedByLoad. With waitMs 0 the exchange is made at once. */
    template <typename ExchangeLocked>
    void hand (Candidate& next, const IPlugin::SwapMoment& swap, PluginStatus& playing, ExchangeLocked&& exchangeLocked)
    {
        if (swap.waitMs > 0.0)
        {
            offered.store (&next);

            // The next block takes the offer at its start; when none comes within the bound
            // (nothing plays, the host stopped), this thread makes the exchange.
            const auto limit = juce::Time::getMillisecondCounterHiRes() + swap.waitMs;
            while (! taken.load() && ! playing.pendingReport.isPending()
                   && juce::Time::getMillisecondCounterHiRes() < limit)
                std::this_thread::yield();

            if (taken.exchange (false))
                return;
        }

        const juce::ScopedLock lock (swap.lock);

        // A block that took the offer since we looked has made the exchange under the lock
        // we now hold.
        auto* expected = &next;
        if (swap.waitMs > 0.0 && ! offered.compare_exchange_strong (expected, nullptr))
        {
            taken.store (false);
            return;
        }

        CrashReport::printPending (playing);
        exchangeLocked (next);
        if (swap.exchangedByLoad)
            swap.exchangedByLoad();
    }

    /** Whether a load waits for a block to take its candidate. Any thread. */
    bool isOffered() const noexcept { return offered.load() != nullptr; }

    /** Audio thread, at a block's start under the swap lock: takes the offered candidate out
        and calls exchange (candidate), unless nothing is offered or a report of what plays
        waits to be printed. Returns whether it did. */
    template <typename Exchange>
    bool take (const PluginStatus& playing, Exchange&& exchange) noexcept
    {
        auto* candidate = offered.load();
        if (candidate == nullptr || playing.pendingReport.isPending())
            return false;

        if (! offered.compare_exchange_strong (candidate, nullptr))
            return false;

        exchange (*candidate);
        taken.store (true);
        return true;
    }

private:
    // A load's prepared candidate, on the loading thread's stack, until the audio thread or
    // the load itself takes it out; taken tells the load that the audio thread has.
    std::atomic<Candidate*> offered { nullptr };
    std::atomic<bool> taken { false };
};
} // namespace Engine
