// The mini-plugin host used while no ABI-specific host is available for a mode: it never
// loads anything, passes audio through and answers every query with its neutral value.
// Test hosts derive from it and override only what they exercise.
#pragma once

#include "engine/hosts/IPlugin.h"

namespace Engine
{
class NullPlugin : public IPlugin
{
public:
    /** defaultName is the mini-plugin the host would look for; soundKind and effectKind
        describe the host kind for the build-folder list. */
    NullPlugin (const juce::String& defaultName, bool soundKind, bool effectKind);

    bool isSynth() override { return false; }
    bool isLegacy() override { return false; }
    bool process (const float** inputs, float** outputs, int numSamples) override;
    void onControl (int, float) override {}
    void onPreset (int) override {}
    bool copyControls (MiniPlugin::Parameters&) override { return false; }
    std::uint32_t getControlsGeneration() override { return 0; }
    int getNumControls() override { return 0; }
    float getControlValue (int, bool) override { return 0.0f; }
    void setControlValue (int, float, bool) override {}
    juce::String getControlName (int) override { return {}; }
    juce::String getControlText (int) override { return {}; }
    PluginStatus& getStatus() override { return status; }
    bool isLoaded() override { return false; }
    bool load (const char* nameOrPath, bool quiet) override;
    void unload() override {}
    bool reload() override { return load (nullptr, false); }
    void listMiniPlugins (juce::StringArray& list) override { list.clear(); }
    void clearStatus() override { status.code = statusOk; }
    int getStatusCode() override { return status.code; }
    int getNumPresets() override { return 0; }
    void selectPreset (int) override {}
    juce::String getPresetName (int) override { return {}; }
    void getPresetNames (juce::StringArray& list) override { list.clear(); }
    void setSampleRate (float) override {}
    void getBackground (juce::MemoryBlock& picture) override;
    MiniPlugin::Effect* getEffect() override { return nullptr; }
    const MiniPlugin::Effect* getEffect() const override { return nullptr; }
    MiniPlugin::Synth* getSynth() override { return nullptr; }
    const MiniPlugin::Synth* getSynth() const override { return nullptr; }
    bool isDebugBuild() override { return false; }
    int getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console) override;

private:
    PluginStatus status;
};
} // namespace Engine
