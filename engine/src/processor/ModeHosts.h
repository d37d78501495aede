// The mini-plugin host each mode plays through: the effect host, the Sound host or the synth
// host; or the one a test supplies.
#pragma once

#include "engine/hosts/IPlugin.h"

#include <functional>
#include <memory>

namespace Engine
{
class ModeHosts
{
public:
    using Factory = std::function<std::unique_ptr<IPlugin> (const juce::String& defaultName)>;

    /** The name a mode's host loads when nothing else is named. */
    static juce::String defaultNameFor (int mode);
    /** Builds the host of the mode (or the factory's, when it has one) with its default
        loaded quietly; a Sound is created at rate. */
    static std::unique_ptr<IPlugin> make (int mode, float rate, const Factory& factory);
};
} // namespace Engine
