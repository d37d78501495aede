// Reads what a session's live controls left for its worker, for tests that run no worker:
// the keyed records waiting in the queue, and the host's values waiting in the slots with
// the schema counter the worker compares their stamps with.
#pragma once

#include "LiveControlQueue.h"
#include "LivePendingControls.h"
#include "live/BelmorTarpo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class LiveControlsProbe
{
public:
    /** Takes the instance's waiting records out, oldest first, as the worker does. */
    static std::vector<QueuedEdit> takeQueued (BelmorTarpo& session, const juce::String& instance)
    {
        std::vector<QueuedEdit> taken;
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        session.controlQueue->takeFor (instance.toStdString(), taken);
        return taken;
    }

    static std::size_t queuedCount (BelmorTarpo& session)
    {
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        return session.controlQueue->size();
    }

    struct Pending
    {
        std::vector<LivePendingControls::Taken> values; // oldest first
        std::uint32_t currentSchema = 0;                // a stamp that differs is dropped
    };

    static Pending takePending (BelmorTarpo& session)
    {
        std::array<LivePendingControls::Taken, LivePendingControls::slots + 1> taken;
        const int count = session.pendingControls->take (taken);
        return { { taken.begin(), taken.begin() + count }, session.schemaCounter.load() };
    }
};
