// The processor of an exported plug-in: one built sound, taken out of the shell's own file,
// played by the engine's effect or synth host (with its crash guards, probe and private
// copy), with the sound's controls as the host's parameters and its presets as programs.
// It has no window, test source, recorder or song: the sound is all it plays, and its host
// loads nothing else, so a host scanning the plug-in runs no other code of the user's.
//
// Threads: the parameters from any thread (the host's values never wait for a lock);
// setting a program or a state, and prepareToPlay, on the host's thread, holding the plug-in
// lock that the audio thread only tries (the programs' count and names, taken when the sound
// loads, need no lock); processBlock on the audio thread, which allocates nothing.
#pragma once

#include "PluginIdentity.h"
#include "engine/hosts/IPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace Engine
{
class SynthPlugin;
}

class ShellProcessor final : public juce::AudioProcessor
{
public:
    /** Builds the host of the record's kind (a synth host for a synth shell) and loads the
        sound at soundPath into it; isSoundLoaded() tells whether that worked. What the host
        says of the sound names exportFile, the file the user knows, not soundPath. */
    ShellProcessor (const VemraPluginIdentity::Footer& record, const std::string& soundPath,
                    const std::string& exportFile, bool synth);
    ~ShellProcessor() override;

    bool isSoundLoaded() const noexcept { return soundLoaded; }
    /** Why the sound did not load, from the loader's status; empty when it loaded. */
    const std::string& getLoadFailure() const noexcept { return loadFailure; }
    const VemraPluginIdentity::Footer& getRecord() const noexcept { return identity; }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The sound's controls as normalised values; their count is fixed when the sound loads.
    int getNumParameters() override { return numControls; }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    /** Non-finite values are ignored; others are held to [0, 1]. */
    void setParameter (int index, float value) override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** "VEMRAEXPORT": the record's id, the program and every control's normalised value. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Restores a state of this export (same id, same control count); anything else
        changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    void playEffectChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void playSynthChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int numSamples);

    VemraPluginIdentity::Footer identity;
    juce::CriticalSection pluginLock;
    std::unique_ptr<Engine::IPlugin> host;
    Engine::SynthPlugin* synthHost = nullptr; // the same object as host, for a synth
    bool soundLoaded = false;
    std::string loadFailure;
    int numControls = 0;
    juce::StringArray programNames; // the sound's presets, fixed once it loads
    int currentProgram = 0;
    juce::AudioBuffer<float> scratch; // the sound's two inputs (or the voices) and its spare channel
    juce::MidiBuffer chunkMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};
