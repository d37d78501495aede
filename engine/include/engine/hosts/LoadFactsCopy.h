// The window's copy of what is loaded: an immutable LoadFacts that each load, unload, mode
// switch and rate change replaces, so the window never reads the mini-plugin that plays.
#pragma once

#include "engine/hosts/LoadFacts.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Engine
{
class IPlugin;

class LoadFactsCopy
{
public:
    /** Makes what the host says of its load (nothing for no host) the copy; the caller holds
        the load lock (or no other thread knows the processor yet). */
    void publish (IPlugin* host);
    /** A copy that no later load frees, never null. Any thread but the audio thread: it takes
        only a lock of its own, never one the audio thread plays under. */
    std::shared_ptr<const LoadFacts> get() const;

private:
    mutable juce::CriticalSection lock; // never taken on the audio thread
    std::shared_ptr<const LoadFacts> facts = std::make_shared<const LoadFacts>();
};
} // namespace Engine
