#pragma once

#include "engine/processor/PluginAudioProcessor.h"

namespace Engine
{
/** A host's parameter call (from its audio or automation thread) inside the gate a mode switch
    closes while it replaces the mini-plugin's host: get() is null for a call turned away,
    which then gives a neutral answer or drops its value. */
class PluginAudioProcessor::PluginUse
{
public:
    explicit PluginUse (PluginAudioProcessor& processor) noexcept : owner (processor), pass (processor.pluginGate) {}

    IPlugin* get() const noexcept { return pass.isInside() ? owner.plugin.get() : nullptr; }

private:
    PluginAudioProcessor& owner;
    const PluginGate::Pass pass;
};
} // namespace Engine
