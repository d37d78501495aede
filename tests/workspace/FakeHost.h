// A stand-in for the plug-in window as the code workspace sees it: it forwards loads and
// unloads to a real processor (or none) and keeps the control set it was last given; after
// a load, its own copy of the loaded controls, as the window keeps.
#pragma once

#include "engine/processor/PluginAudioProcessor.h"
#include "workspace/Host.h"

#include <miniplugin.h>

#include <memory>

class FakeHost : public Code::Host
{
public:
    explicit FakeHost (Engine::PluginAudioProcessor* processorToUse = nullptr) : processor (processorToUse) {}

    bool isPluginLoaded() override
    {
        auto* plugin = processor != nullptr ? processor->getPlugin() : nullptr;
        return plugin != nullptr && plugin->isLoaded();
    }

    Engine::PluginAudioProcessor* getProcessor() override { return processor; }

    MiniPlugin::Parameters* getControls() override { return controls; }

    void setControls (MiniPlugin::Parameters* newControls) override { controls = newControls; }

    bool loadPlugin (const juce::String& nameOrPath, bool quiet) override
    {
        if (processor == nullptr || processor->getPlugin() == nullptr)
            return false;

        setControls (nullptr);
        const bool loaded = processor->loadPlugin (nameOrPath.toRawUTF8(), quiet);
        setControls (processor->getPlugin()->copyControls (*shown) ? shown.get() : nullptr);
        return loaded;
    }

    void unloadPlugin() override
    {
        setControls (nullptr);

        if (processor != nullptr)
            processor->unloadPlugin();
    }

    Engine::PluginAudioProcessor* processor = nullptr;
    MiniPlugin::Parameters* controls = nullptr;
    std::unique_ptr<MiniPlugin::Parameters> shown = std::make_unique<MiniPlugin::Parameters>();
};
