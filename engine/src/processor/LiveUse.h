#pragma once

#include "engine/processor/LiveLink.h"
#include "engine/processor/PluginAudioProcessor.h"

namespace Engine
{
/** A host's parameter or program call (from any of its threads, the audio thread included)
    inside the gate that setLiveSession and releaseLiveSession close before they let a session
    go: the session read here lives until the call ends. Only a call that finds no session
    goes on to the mini-plugin; one turned away while a session is replaced gives a neutral
    answer or drops its value, since it cannot know which sound it was meant for. */
class PluginAudioProcessor::LiveUse
{
public:
    explicit LiveUse (PluginAudioProcessor& processor) noexcept
        : pass (processor.liveGate),
          session (pass.isInside() ? processor.liveLink.load (std::memory_order_acquire) : nullptr)
    {}

    /** Whether the call stays here: a session answers it (get() not null) or it was turned
        away (get() null). False only when no session is attached. */
    bool takesCall() const noexcept { return session != nullptr || ! pass.isInside(); }

    LiveLink* get() const noexcept { return session; }

private:
    const PluginGate::Pass pass;
    LiveLink* const session;
};
} // namespace Engine
