#include "engine/hosts/LoadFactsCopy.h"

#include "engine/hosts/IPlugin.h"

namespace Engine
{
void LoadFactsCopy::publish (IPlugin* host)
{
    auto next = std::make_shared<const LoadFacts> (host != nullptr ? host->describeLoad() : LoadFacts());
    const juce::ScopedLock scope (lock);
    std::swap (facts, next);
}

std::shared_ptr<const LoadFacts> LoadFactsCopy::get() const
{
    // A host may restore a state (a load) on a thread of its own while the window asks: the
    // window gets the copy that load made, never the mini-plugin the blocks play.
    const juce::ScopedLock scope (lock);
    return facts;
}
} // namespace Engine
