// The host of an effect mini-plugin: loads <name>.so from the build folder (or a given
// path), creates its effect object and runs it as the processor's IPlugin in effect mode.
// Every call into the mini-plugin runs under a crash guard; processing is serialised
// against the step debugger's attach and detach by the Debug::Instance semaphore, and while
// the debugger is attached blocks, controls and presets go to its harness instead.
#pragma once

#include "engine/debug/DebugCopies.h"
#include "engine/debug/DebugInstance.h"
#include "engine/hosts/LoadOffer.h"
#include "engine/hosts/Plugin.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Engine
{
class EffectPlugin final : public Plugin<MiniPlugin::Effect>, public Debug::Instance, private Debug::Instance::Host
{
public:
    /** Marks the module's identity as an effect host and loads "MyEffect" quietly. */
    EffectPlugin();

    /** Waits for a running block, then destroys the object and frees the library. */
    ~EffectPlugin() override;

    /** Audio thread. Runs the block through the debugger's harness while one is attached,
        else through the mini-plugin; without an object, or after it crashed, passes inputs
        0 and 1 through. Returns true at once, touching nothing, while the debugger holds the
        semaphore; false when the mini-plugin failed. A failure is only recorded here and
        reported by the next status call. */
    bool process (const float** inputs, float** outputs, int numSamples) override;

    /** While the debugger is attached, queues the event for its harness (dropped when 128
        are queued); otherwise tells the mini-plugin, unless it crashed. */
    void onControl (int index, float value) override;
    void onPreset (int index) override;

    /** Loads the named mini-plugin (null: the current name) beside the loaded one, which
        it then replaces. Returns false when it is missing, cannot be loaded, is older than
        0.7.2 (status 10), creates no object or faults while starting (status 4)
        or hands out bad control records (status 4); what was loaded then stays loaded and
        keeps playing. A load that is not quiet shows a warning when the file is missing or
        cannot be loaded. A loaded effect without getDebugData is said to lack it. */
    bool load (const char* nameOrPath, bool quiet) override;

    /** The same load, where the new mini-plugin is opened, started, checked and given its
        controls without swap.lock while the loaded one keeps playing. Then it is offered to
        the audio thread, which exchanges the two at the start of its next block; only when no
        block takes it within swap.waitMs (or a report of the one that plays waits to be
        printed first) does the load make the exchange itself, under swap.lock. The one
        replaced is destroyed afterwards, outside the lock. */
    bool loadBeside (const char* nameOrPath, bool quiet, const SwapMoment& swap) override;

    /** Audio thread, under the processor's lock at a block's start: makes the offered
        mini-plugin the one that plays. Leaves the offer while a report of the one that plays
        waits, which the load prints first. */
    bool takeOffer() noexcept override;

    /** Destroys the object (status 7 when that fails) and frees the library. */
    void unload() override;

    /** Keeps the rate for the next load and tells the mini-plugin, under a guard, when it
        differs from the rate the mini-plugin has; a crashed one is told once it may run.
        The block path calls it before every block: a failure is reported by the next
        status call, as one in process is. */
    void setSampleRate (float rate) override;

    /** Refreshes the cached picture from the mini-plugin and copies it into picture when
        there is one; status 1 without a library, 5 when the export is missing. */
    void getBackground (juce::MemoryBlock& picture) override;

    /** What the last load found (its picture read before it played), or nothing loaded. */
    LoadFacts describeLoad() override { return facts; }

    /** Message thread: also prints the report of a failure the audio thread recorded. */
    PluginStatus& getStatus() override;
    int getStatusCode() override;

    bool isDebugBuild() override { return ((version >> 24) & 1) != 0; }

    /** Takes each wanted output from the attached debugger where it has one, and the rest
        from the mini-plugin; either way copied into this host's own buffers (valid until
        the next call) under a guard: the debug audio, the graph when it is active (copied
        again only when it changed), and the console's text, which is moved out of the
        mini-plugin's console and added to what the caller has not drained from the copy
        yet. A fault in the mini-plugin halts it (status 9); its report waits for the next
        status call, since the block path calls this after every block (the load says that
        the export is missing). Returns the number of debug audio samples. */
    int getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console) override;

    /** True for version words of 0.7.2 and later, the first whose objects this host can run. */
    static bool isSupportedVersion (std::uint32_t word);

    std::uint32_t getVersion() const noexcept { return version; }

private:
    struct Exports
    {
        MiniPlugin::Effect::CreateFunction create = nullptr;
        MiniPlugin::Effect::DestroyFunction destroy = nullptr;
        MiniPlugin::Effect::ProcessFunction process = nullptr;
        MiniPlugin::Effect::OnControlFunction onControl = nullptr;
        MiniPlugin::Effect::OnPresetFunction onPreset = nullptr;
        MiniPlugin::GetVersionFunction getVersion = nullptr;
        MiniPlugin::GetBackgroundFunction getBackground = nullptr;
        MiniPlugin::GetDebugDataFunction getDebugData = nullptr;
    };

    /** A library with its object, being made ready or just replaced; its status names it
        for the guarded calls' reports. */
    struct Candidate
    {
        PluginStatus status;
        Platform::DynamicLibrary library;
        Exports exports;
        std::uint32_t version = 0;
        MiniPlugin::Effect* object = nullptr;
        MiniPlugin::Synth* synth = nullptr;
        float objectRate = 0.0f;
        juce::String controlsName; // whose controls the host holds once it plays
        bool keepValues = false;   // whether the host's values survive the exchange
    };

    float getDebugControl (int index) override;
    void setDebugControl (int index, float value) override;

    /** Opens, starts and checks the candidate's library; a status code, 0 when it is ready. */
    int prepare (Candidate& next, bool quiet);
    int createObject (Candidate& next, const juce::File& file);
    /** The exchange, on the audio thread or under the swap lock: other, prepared, becomes
        what plays, and what played goes into other. Swaps only: nothing is allocated, freed,
        formatted or waited for. */
    void exchange (Candidate& other) noexcept;
    /** Destroys the candidate's object under a guard; its library closes with it. */
    static void destroy (Candidate& gone);
    bool canCall() const noexcept { return object != nullptr && status.code != statusCrashed; }

    std::uint32_t version = 0;
    std::atomic<double> sampleRate { 44100.0 }; // set on the audio thread, read by loads
    float objectRate = 0.0f;                    // the rate the object was created with or last told
    Exports exports;

    // What getDebugData hands out from the debugger's block, never the block itself.
    DebugCopies debugCopies;

    // What the window shows of the one that plays; only loads and unloads, which never
    // overlap, write and read it.
    LoadFacts facts;

    // A load's prepared candidate, until the audio thread or the load itself exchanges it.
    LoadOffer<Candidate> offer;
};
} // namespace Engine
