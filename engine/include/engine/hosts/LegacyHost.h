// What the effect and the synth hosts do alike around their mini-plugin's object: the block,
// control and preset calls (under the crash guard, or queued for the step debugger's harness
// while one is attached), the status calls, the picture and the debug data, the rate told to
// the object, the exports' resolving and what a failed load leaves. The two differ there only
// in names (exports, report labels, the debugger's event kinds, alert texts), which
// LegacyKind gives per object type.
//
// Loading and creating the object stay in each host, since they really differ: the effect
// readies a new object beside the one that plays and hands it to the audio thread, the
// synth replaces its object in place together with its voices' note objects, and each
// creates its object with its own checks and texts; both destroy it through destroyObject.
//
// Threads: process on the audio thread, which it neither allocates nor locks on; controls,
// presets, status, picture and loads on the message thread; getDebugData after every block.
#pragma once

#include "engine/debug/DebugCopies.h"
#include "engine/debug/DebugInstance.h"
#include "engine/hosts/LegacyExports.h"
#include "engine/hosts/LoadFacts.h"
#include "engine/hosts/Plugin.h"

#include <atomic>

namespace Engine
{
template <typename Object, typename Exports = LegacyExports<Object>>
class LegacyHost : public Plugin<Object>, public Debug::Instance, private Debug::Instance::Host
{
public:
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

    /** Message thread: also prints the report of a failure the audio thread recorded. */
    PluginStatus& getStatus() override;
    int getStatusCode() override;

    bool isDebugBuild() override { return ((version >> 24) & 1) != 0; }

    /** What the last load found (its picture read before it played), or nothing loaded: the
        window reads this copy and never calls into the mini-plugin that plays. */
    LoadFacts describeLoad() override { return facts; }

    /** Refreshes the cached picture from the mini-plugin and copies it into picture when
        there is one; status 1 without a library, 5 when the export is missing. */
    void getBackground (juce::MemoryBlock& picture) override;

    /** Takes each wanted output from the attached debugger where it has one, and the rest
        from the mini-plugin; either way copied into this host's own buffers (valid until
        the next call) under a guard: the debug audio, the graph when it is active (copied
        again only when it changed), and the console's text, which is moved out of the
        mini-plugin's console and added to what the caller has not drained from the copy
        yet. A fault in the mini-plugin halts it (status 9); its report waits for the next
        status call, since the block path calls this after every block (the load says that
        the export is missing). Returns the number of debug audio samples. */
    int getDebugData (const float** debugAudio, IPlugin::GraphDestination* graph, vemra::Console** console) override;

protected:
    /** Opens the library the status names, reads its version and resolves the exports every
        legacy host has; a status code, 0 when the object may be created. */
    static int openAndResolve (PluginStatus& status, Platform::DynamicLibrary& library, Exports& found,
                               std::uint32_t& version, juce::String& path, bool quiet);

    /** A load's first step: prints a waiting report before the name and the library it
        speaks of change, then names the new one's status as the host's own is named. */
    void nameCandidate (PluginStatus& next, const char* nameOrPath);

    /** Destroys an object under a guard, reporting against reportTo; with markFailure a
        missing export or a fault sets status 7. */
    static void destroyObject (PluginStatus& reportTo, const Exports& with, Object* doomed, bool markFailure);

    /** What the window will show of a prepared object, read while it does not play yet. */
    static LoadFacts readFacts (const Exports& found, std::uint32_t version, PluginStatus& status);

    /** A load failed while an object plays: that one keeps playing, and a fault while the
        new one started does not halt it. Only the status changes, an atomic. */
    void keepPlayingAfter (int failure) noexcept;

    /** A load failed with nothing playing: the host takes the name it was asked for, as a
        load always has, and holds no library. A file that is missing or no library is said
        by the warning and the error line; the status code speaks of mini-plugins that were
        loaded. */
    void forgetFailedLoad (int failure, const PluginStatus& asked);

    /** Said once per load, rather than by the block path, which asks for debug data after
        every block and may not print. */
    void noteMissingDebugData();

    /** Tells the object a rate that differs from the one it has, under a guard; a crashed
        one is told once it may run. The block path sets the rate before every block, so a
        failure here is reported as the audio thread's, whichever thread called. */
    void tellRate (float rate);

    bool canCall() const noexcept { return this->object != nullptr && this->status.code != statusCrashed; }

    std::uint32_t version = 0;
    std::atomic<double> hostRate { 44100.0 }; // set on the audio thread, read by loads
    float objectRate = 0.0f;                  // the rate the object was created with or last told
    Exports exports;

    // What getDebugData hands out from the debugger's block, never the block itself.
    DebugCopies debugCopies;

    // What the window shows of the one that plays; only loads and unloads, which never
    // overlap, write and read it.
    LoadFacts facts;

private:
    float getDebugControl (int index) override { return this->getControlValue (index, false); }
    void setDebugControl (int index, float value) override { this->controls.set (index, value, false); }
};

// Built once, in LegacyHost.cpp, for each host's object.
extern template class LegacyHost<MiniPlugin::Effect>;
} // namespace Engine
