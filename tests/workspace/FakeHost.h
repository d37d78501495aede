// A stand-in for the plug-in window as the code workspace sees it: it forwards loads and
// unloads to a real processor (or none), keeps the control set it was last given, and logs
// every call in order so a test can check what the workspace asked of the window.
#pragma once

#include "engine/PluginAudioProcessor.h"
#include "workspace/Host.h"

class FakeHost : public Code::Host
{
public:
    explicit FakeHost (PluginAudioProcessor* processorToUse = nullptr) : processor (processorToUse) {}

    bool isPluginLoaded() override
    {
        calls.add ("isPluginLoaded");
        auto* plugin = processor != nullptr ? processor->getPlugin() : nullptr;
        return plugin != nullptr && plugin->isLoaded();
    }

    PluginAudioProcessor* getProcessor() override
    {
        calls.add ("getProcessor");
        return processor;
    }

    MiniPlugin::Parameters* getControls() override
    {
        calls.add ("getControls");
        return controls;
    }

    void setControls (MiniPlugin::Parameters* newControls) override
    {
        calls.add (newControls == nullptr ? "setControls null" : "setControls");
        controls = newControls;
    }

    bool loadPlugin (const juce::String& nameOrPath, bool quiet) override
    {
        calls.add ("loadPlugin " + nameOrPath + (quiet ? " quiet" : ""));

        if (processor == nullptr || processor->getPlugin() == nullptr)
            return false;

        setControls (nullptr);
        const bool loaded = processor->loadPlugin (nameOrPath.toRawUTF8(), quiet);
        setControls (processor->getPlugin()->getControls());
        return loaded;
    }

    void unloadPlugin() override
    {
        calls.add ("unloadPlugin");
        setControls (nullptr);

        if (processor != nullptr)
            processor->unloadPlugin();
    }

    PluginAudioProcessor* processor = nullptr;
    MiniPlugin::Parameters* controls = nullptr;
    juce::StringArray calls;
};
