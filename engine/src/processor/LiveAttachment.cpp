// A live session attached to the processor and detached again: the message thread's side.
// The block path sees only the flag, the host's parameter and program calls a raw pointer
// inside a gate; the shared pointer itself never reaches the audio thread.
#include "engine/processor/LiveLink.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "engine/processor/PluginGate.h"

namespace Engine
{
void PluginAudioProcessor::pointHostCallsAt (LiveLink* session)
{
    // The host's parameter calls may be on any of its threads, the audio thread included,
    // which must never hold the last pointer: they read the raw one inside the gate, and
    // every call that may still read the old one has left it when the closure ends. Outside
    // the plug-in lock: the closure may wait for a call that reads a name under the session's
    // own lock, and meanwhile the block path, which only tries the plug-in lock, would go out
    // as passed.
    const PluginGate::Closure closure (liveGate);
    liveLink.store (session, std::memory_order_release);
}

void PluginAudioProcessor::setLiveSession (std::shared_ptr<LiveLink> session)
{
    // Only this thread writes the pointer, so it is read here without the lock.
    if (session == liveSession)
        return;

    // The old session's input source calls into this processor's test source: it goes before
    // the block path may render that source again. Outside the plug-in lock, as the source
    // setter waits for a call under way.
    if (liveSession != nullptr)
        liveSession->setInputSource ({});

    pointHostCallsAt (session.get());

    std::shared_ptr<LiveLink> previous;
    {
        const juce::ScopedLock lock (pluginLock);
        previous = std::move (liveSession);
        liveSession = std::move (session);
        // Set under the plug-in lock: a block that holds the lock sees it as it was when it
        // took the lock, and the next block sees the new value.
        liveAttached.store (liveSession != nullptr, std::memory_order_release);
    }

    if (liveSession == nullptr)
    {
        // Outside the plug-in lock: the transport's stop waits for a block to fade out, and the
        // block path only tries that lock.
        transportPlaying = false;
        testSource.stop();
        const double rate = getSampleRate();
        if (rate > 0.0)
            testSource.prepare (juce::jmax (1, getBlockSize()), rate);
    }

    // The last pointer may be this one: its teardown restores the original and joins the
    // session's threads, so it runs here, with no lock of the processor's held.
    previous.reset();
}

void PluginAudioProcessor::releaseLiveSession()
{
    // A session outliving the processor must not call back into it: its input source goes
    // and its worker stops before the processor lets it go.
    pointHostCallsAt (nullptr);

    std::shared_ptr<LiveLink> session;
    {
        const juce::ScopedLock lock (pluginLock);
        session = std::move (liveSession);
        liveAttached.store (false, std::memory_order_release);
    }
    if (session != nullptr)
    {
        session->setInputSource ({});
        session->shutdownLive();
        session.reset();
    }
}
} // namespace Engine
