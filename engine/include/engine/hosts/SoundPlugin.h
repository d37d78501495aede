// The host of a Sound mini-plugin: a plain C export set around an opaque instance (the
// Sound ABI), run as the processor's IPlugin in Sound mode. Unlike the effect host it keeps
// its own copy of the sound's controls, checks that copy against the per-control exports
// before it accepts a sound, queues control changes from the window and the host and sends
// them on the audio thread before each block, and treats any failed call as a crash.
//
// Locking: `lock` guards the loaded library, instance and exports. The audio thread holds it
// for a whole block (it only tries it); the message thread only for short updates
// (installing or taking away a loaded sound, taking the queued changes). The control
// values, names and counts and the change queue take no lock (HostControls,
// ControlChangeQueue): a host asks for its parameters from any thread, and such a call
// never waits, not even while the message thread re-creates a sound.
// Everything that can take long there (opening the library, creating, validating and
// destroying a sound) runs outside it, so the audio thread never waits behind it.
// Calls from the message thread that reach into the sound itself (load, unload, onControl,
// onPreset, selectPreset, the preset and background queries) must be made where the audio
// thread is kept away, as the processor's plug-in lock does (the audio thread only tries it).
// loadBeside is the exception: it makes the new sound ready while the loaded one plays, and
// the audio thread exchanges the two at a block's start (LoadOffer), as the effect host does.
#pragma once

#include "engine/hosts/CrashReport.h"
#include "engine/debug/DebugCopies.h"
#include "engine/feed/ControlChangeQueue.h"
#include "engine/debug/DebugInstance.h"
#include "engine/hosts/HostControls.h"
#include "engine/hosts/IPlugin.h"
#include "engine/hosts/LoadOffer.h"
#include "platform/DynamicLibrary.h"

#include <miniplugin.h>
#include <plugin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine
{
class SoundPlugin final : public IPlugin, public Debug::Instance, private Debug::Instance::Host
{
public:
    static constexpr int maxControls = (int) MiniPlugin::MAX_PARAMETERS;
    static constexpr int maxQueued = (int) ControlChangeQueue::capacity;
    static constexpr int maxPresets = 128;

    /** The entry points of a loaded sound, null until found. */
    struct Exports
    {
        MiniPlugin::Sound::CreateFunction create = nullptr;
        MiniPlugin::Sound::DestroyFunction destroy = nullptr;
        MiniPlugin::Sound::OnControlFunction onControl = nullptr;
        MiniPlugin::Sound::OnPresetFunction onPreset = nullptr;
        MiniPlugin::Sound::ProcessFunction process = nullptr;
        MiniPlugin::GetControlsFunction getControls = nullptr;
        MiniPlugin::Sound::GetNumControlsFunction getNumControls = nullptr;
        MiniPlugin::Sound::GetNumChannelsFunction getNumChannels = nullptr;
        MiniPlugin::Sound::GetControlValueFunction getControlValue = nullptr;
        MiniPlugin::Sound::GetControlNameFunction getControlName = nullptr;
        MiniPlugin::Sound::GetControlTypeFunction getControlType = nullptr;
        MiniPlugin::Sound::GetControlMinFunction getControlMin = nullptr;
        MiniPlugin::Sound::GetControlMaxFunction getControlMax = nullptr;
        MiniPlugin::Sound::GetControlDefaultFunction getControlDefault = nullptr;

        MiniPlugin::Sound::ProcessWithInputFunction processWithInput = nullptr;
        MiniPlugin::Sound::GetNumPresetsFunction getNumPresets = nullptr;
        MiniPlugin::Sound::GetPresetNameFunction getPresetName = nullptr;
        MiniPlugin::Sound::GetMetadataVersionFunction getControlMetadataVersion = nullptr;
        MiniPlugin::Sound::GetControlScopeFunction getControlScope = nullptr;
        MiniPlugin::Sound::GetControlScopeStartFunction getControlScopeStart = nullptr;
        MiniPlugin::Sound::GetControlScopeSizeFunction getControlScopeSize = nullptr;
        MiniPlugin::Sound::IsControlInputFunction isControlInput = nullptr;
        std::int32_t (*getDebugData) (MiniPlugin::Handle, const float**, std::int32_t*, vemra::Graph**,
                                      vemra::Console**) = nullptr;
        MiniPlugin::GetBackgroundFunction getBackground = nullptr;
    };

    /** Marks the module's identity as a Sound host and loads "MySound" at the given rate, so
        a host that is already playing never has it re-created for its own rate. */
    explicit SoundPlugin (float rate = 44100.0f);

    /** Waits for a running block, then destroys the instance and frees the library. */
    ~SoundPlugin() override;

    bool isSynth() override { return false; }
    bool isLegacy() override { return false; }

    /** Audio thread. Sends the queued changes, then runs the sound (with the input when it
        takes one) and checks every sample it wrote; a mono sound's output is copied to the
        right channel. A non-zero result, a non-finite sample or a fault silences both
        outputs for the block, sets status 9 and halts the sound: the blocks after it are
        silent without calling it (and drop the queue, whose values stay in the host's copy)
        until the status is cleared or a sound is loaded. What went wrong is only recorded
        here, and printed by the next status call. Without an instance both outputs are
        silent. False for a failed block and for bad arguments (a negative count, a missing
        output channel). */
    bool process (const float** inputs, float** outputs, int numSamples) override;

    /** Stores the value clamped to the control's range, sends what is queued, then sends
        it to the sound (status 6 when the sound refuses it). Nothing for an index outside
        the controls or a non-finite value. */
    void onControl (int index, float value) override;

    /** Sends what is queued, then selects the preset in the sound (status 6 when it refuses
        it, 9 when the call fails) and takes the control values back from it. */
    void onPreset (int index) override;

    bool copyControls (MiniPlugin::Parameters& into) override;
    std::uint32_t getControlsGeneration() override { return controls.getGeneration(); }
    int getNumControls() override;
    float getControlValue (int index, bool normalised) override;

    /** Stores the new value and queues it for the audio thread; nothing is sent here. A
        change that would be the 4,097th waiting one is dropped with status 6. Any thread;
        never waits. */
    void setControlValue (int index, float value, bool normalised) override;
    juce::String getControlName (int index) override;
    juce::String getControlText (int index) override;

    /** Message thread: also prints the report of a failure the audio thread recorded. */
    PluginStatus& getStatus() override;
    int getStatusCode() override;

    /** Sets status 0, which lets a halted sound play again. */
    void clearStatus() override;
    bool isLoaded() override { return instance != nullptr; }

    /** Unloads, then loads "<build folder>/<name>.so" (or the given absolute path):
        status 3 when it is missing or cannot be opened, 10 when its ABI version is not 1 or
        a required export is missing, 4 when it creates no sound or hands out controls that
        disagree with its exports, 9 when creating it failed. quiet has no effect: the Sound
        host shows no alert. */
    bool load (const char* nameOrPath, bool quiet) override;

    /** The same load beside the sound that plays: the new one is opened, created, checked
        and described without swap.lock while the loaded one keeps playing, then offered to
        the audio thread, which exchanges the two at the start of its next block (only when
        none takes it within swap.waitMs does the load make the exchange, under swap.lock).
        The control values are carried over as load carries them; the sound replaced is
        destroyed afterwards, on the loading thread. A load that fails leaves nothing loaded,
        with the status load gives. */
    bool loadBeside (const char* nameOrPath, bool quiet, const SwapMoment& swap) override;

    /** Audio thread, under the processor's lock at a block's start: makes the offered sound
        the one that plays. Leaves the offer while the host's lock is busy, or while a report
        of the one that plays waits (which the load prints first). */
    bool takeOffer() noexcept override;
    void unload() override;
    bool reload() override { return load (nullptr, false); }
    void listMiniPlugins (juce::StringArray& list) override;

    int getNumPresets() override;
    void selectPreset (int index) override;
    juce::String getPresetName (int index) override;
    void getPresetNames (juce::StringArray& list) override;

    /** Re-creates the instance at a new rate (finite, above 0, different) and re-applies the
        control values it had; status 4 and nothing loaded when the new one is refused. Runs
        the sound's constructor, so it belongs on the message thread under the processor's
        plug-in lock (prepareToPlay, a mode switch), never on the block path. */
    void setSampleRate (float rate) override;

    /** The decoded picture the sound exports, or an empty block. */
    void getBackground (juce::MemoryBlock& picture) override;

    /** What the last load found, read from the sound before it played (its picture and
        parts; the parts again from an instance a new rate re-created), or nothing loaded. */
    LoadFacts describeLoad() override { return facts; }

    MiniPlugin::Effect* getEffect() override { return nullptr; }
    const MiniPlugin::Effect* getEffect() const override { return nullptr; }
    MiniPlugin::Synth* getSynth() override { return nullptr; }
    const MiniPlugin::Synth* getSynth() const override { return nullptr; }
    bool isDebugBuild() override { return ((version >> 24) & 1) != 0; }

    /** From the attached debugger first, then from the sound's export; everything handed
        out is a copy in this host's buffers, valid until the next call. */
    int getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console) override;

    /** The instance and the exports, for tests: read them only while the processor's plug-in
        lock is held. The window reads describeLoad's copy instead. */
    MiniPlugin::Handle getInstance() const noexcept { return instance; }
    const Exports& getExports() const noexcept { return exports; }
    int getNumChannels() const noexcept { return channels; }
    std::uint32_t getVersion() const noexcept { return version; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** How many changes wait for the audio thread. */
    int getNumQueued();

private:
    /** What load and setSampleRate build outside the lock before it is installed. */
    struct Candidate;

    float getDebugControl (int index) override;
    void setDebugControl (int index, float value) override;

    /** Opens, creates and checks the candidate's sound; a status code, 0 when it is ready. */
    int prepare (Candidate& next);
    /** A load that failed: nothing stays loaded, under the name the load was asked for. */
    void refuse (const Candidate& next, int failure, const SwapMoment& swap);
    /** What the window will show of the candidate, read before it plays. */
    LoadFacts describe (Candidate& next);
    /** The exchange, on the audio thread or under the swap lock: other, prepared, becomes
        what plays, and what played goes into other. Swaps only: nothing is allocated, freed,
        formatted or waited for. */
    void exchange (Candidate& other) noexcept;
    /** Re-creates the instance at rate and re-applies the values; the lock is held. */
    bool recreate (float rate);
    bool runSound (const float** inputs, float** outputs, int numSamples);
    /** Runs function() under a crash guard; a fault is reported as the thread's (see
        CrashReport), sets status 9 and halts the sound. False when it faulted. */
    template <typename Function>
    bool callSound (CallThread thread, const char* label, const void* entry, Function&& function);
    // thread: the caller's; the block path says audio.
    void sendToSound (int index, float value, CallThread thread = CallThread::message);
    void flushQueue();
    /** Sends the queued changes from the message thread; returns the last one sent (index -1
        when none was). */
    ControlChange flushQueueFromMessageThread();
    void sendChangedValues (CallThread thread);
    void readBack (CallThread thread = CallThread::message);
    void adopt (const MiniPlugin::Parameters& accepted, bool keepValues);
    /** What was last sent to the sound and how many controls it has, from its records. */
    void takeRecords (const MiniPlugin::Parameters& accepted) noexcept;

    PluginStatus status;
    Platform::DynamicLibrary library;
    Exports exports;
    MiniPlugin::Handle instance = nullptr;
    HostControls controls;
    juce::String keptName;                                 // the sound whose controls `controls` holds
    std::unique_ptr<MiniPlugin::Parameters> spareControls; // filled by a re-creation
    int controlCount = 0;                                  // the loaded sound's controls
    std::array<float, maxControls> lastSent {};            // what the sound was last given
    ControlChangeQueue queue;
    std::vector<ControlChange> sending; // the message thread's copy of the queue it sends
    juce::CriticalSection lock;
    std::atomic<float> sampleRate { 44100.0f }; // the audio thread sets it while a load reads it
    int channels = 1;
    bool faulted = false; // a call into the sound failed during the current operation
    // Set with status 9 by a failed call or block; the audio thread does not call the sound
    // while it is set. Cleared by clearStatus and by a load.
    std::atomic<bool> halted { false };
    std::uint32_t version = 0;
    // What the window shows of the loaded sound; written by loads, unloads and re-creations,
    // which the processor's load lock serialises with describeLoad.
    LoadFacts facts;

    DebugCopies debugCopies; // what getDebugData hands out

    // A load's prepared sound, until the audio thread or the load itself exchanges it.
    LoadOffer<Candidate> offer;
};
} // namespace Engine
