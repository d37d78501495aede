// The host of a synth mini-plugin in the instrument build: it loads <name>.so from the build
// folder (or a given path), creates its synth object, and is at the same time JUCE's
// synthesiser with 32 voices, each driving one of the synth's note objects. JUCE's voice
// allocation turns a block's MIDI into note starts and stops; the summed voices become the
// input of the synth object's own process. Without a synth the voices play a sine per note.
//
// Every call into the mini-plugin runs under a crash guard; the host and each voice keep the
// step debugger's attach out of a running block with their own semaphore, and while the
// debugger is attached the calls go to its harness as events instead.
//
// Threads: load, unload, controls, presets and prepareVoices on the message thread while the
// processor keeps the audio thread away (its plug-in lock); process, the synthesiser's
// render and the voices' note calls on the audio thread, which allocate nothing.
#pragma once

#include "engine/hosts/LegacyHost.h"
#include "engine/hosts/SynthExports.h"
#include "engine/hosts/SynthPluginVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace Engine
{
extern template class LegacyHost<MiniPlugin::Synth, SynthExports>;

class SynthPlugin final : public juce::Synthesiser, public LegacyHost<MiniPlugin::Synth, SynthExports>
{
public:
    static constexpr int numVoices = 32;
    static constexpr int numWaveFiles = 16;

    /** Marks the module's identity as a synth host, adds the 32 voices (at 44,100 Hz until a
        rate is set) and loads the named synth quietly; null loads nothing (an exported
        plug-in's shell). */
    explicit SynthPlugin (const char* initialName = "MySynth");
    ~SynthPlugin() override;

    /** Loads the named synth (null: the current name) in place of the loaded one. Returns
        false when it is missing, cannot be loaded, is older than 0.7.2 (status 10), lacks
        synthCreate or creates nothing or faults while starting or hands out bad control
        records (status 4); what was loaded then stays loaded. During synthCreate the 16
        wave files stand in the private temporary folder, empty; they are removed after it,
        even when it faults. */
    bool load (const char* nameOrPath, bool quiet) override;

    /** Destroys the object (status 7 when that fails) and frees the library; the voices
        fall back to their sine. */
    void unload() override;

    /** Tells a changed rate to the synth object (under a guard) and to the synthesiser. */
    void setSampleRate (float rate) override;

    /** Attaches the block to the host and to each of the 32 voices. */
    void attach (Debug::SharedMemory<Debug::State>* sharedBlock) override;

    /** JUCE's behaviour, then every voice is killed at once, 31 down to 0. */
    void allNotesOff (int midiChannel, bool allowTailOff) override;

    /** Sizes every voice's render buffer for blocks of up to maxSamples on maxChannels, so
        that no block grows one. Message thread, while no block renders. */
    void prepareVoices (int maxSamples, int maxChannels);

    /** Resets voices 31 down to 0, then all notes off without tail. Audio thread, or while
        the processor keeps it away. */
    void resetVoices();

    /** The window's wheels: to each of the 32 voices, sounding or not; while the debugger
        is attached, only to the voices that sound. */
    void sendPitchWheel (int value);
    void sendController (int controller, int value);

    SynthPluginVoice& getPluginVoice (int index) { return *hostVoices[(size_t) index]; }

protected:
    /** The voice a note takes when all 32 sound, chosen as JUCE chooses it (the oldest, but
        the lowest and the highest held notes are kept; first one of the same pitch, then one
        released, then one only held by a pedal), without JUCE's list of candidates, which
        frees and grows its memory on every steal. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    struct Candidate;

    void endVoice (int voice) override;

    int prepare (Candidate& next, bool quiet);
    int createObject (Candidate& next, const juce::File& file);
    static bool reachesVoice (const SynthPluginVoice& voice) noexcept;

    std::array<SynthPluginVoice*, numVoices> hostVoices {};
};
} // namespace Engine
