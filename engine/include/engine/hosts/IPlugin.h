// The processor's view of one loaded mini-plugin, whatever its ABI. The processor owns
// exactly one IPlugin for its mode and never talks to a mini-plugin library directly.
//
// Threads: load, unload, reload, onControl, presets, status, background and lists come
// from the message thread (the processor keeps the audio thread away meanwhile), describeLoad
// from whichever thread holds the processor's load lock; process,
// setSampleRate, getDebugData and takeOffer (a load's exchange) from the audio thread; the
// control values, names and counts from any thread (the host's parameter calls), and those
// never wait for a lock.
// On the audio thread implementations never allocate, block or throw.
#pragma once

#include "engine/hosts/LoadFacts.h"
#include "engine/hosts/PluginStatus.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace MiniPlugin
{
struct Parameters;
class Effect;
class Synth;
} // namespace MiniPlugin

namespace vemra
{
struct Graph;
struct Console;
} // namespace vemra

namespace Engine
{
class IPlugin
{
public:
    virtual ~IPlugin() = default;

    virtual bool isSynth() = 0;
    virtual bool isLegacy() = 0;

    /** Runs one block. outputs holds three channel pointers: left, right and a spare scratch
        channel. Returns false when the mini-plugin failed. */
    virtual bool process (const float** inputs, float** outputs, int numSamples) = 0;

    virtual void onControl (int index, float value) = 0;
    virtual void onPreset (int index) = 0;

    /** Copies the loaded mini-plugin's control records, with their current values, into
        `into`; false when nothing is loaded. The copy is the caller's:
        nothing it holds can be freed by a later load. Any thread. */
    virtual bool copyControls (MiniPlugin::Parameters& into) = 0;
    /** Changes with every load and unload: a copy taken before is out of date. Any thread. */
    virtual std::uint32_t getControlsGeneration() = 0;
    virtual int getNumControls() = 0;

    /** Normalised values map [min, max] to [0, 1]; when min equals max the raw value is
        clamped to [0, 1]. Reading outside the control count gives 0. */
    virtual float getControlValue (int index, bool normalised) = 0;
    /** Writing a raw value clamps it to [min, max]; a normalised one sets min + range x value. */
    virtual void setControlValue (int index, float value, bool normalised) = 0;
    /** Empty outside the control count. */
    virtual juce::String getControlName (int index) = 0;
    /** The raw value with two decimals. */
    virtual juce::String getControlText (int index) = 0;

    virtual PluginStatus& getStatus() = 0;
    virtual bool isLoaded() = 0;

    /** Loads a mini-plugin by name or absolute path; null reloads the current name. */
    virtual bool load (const char* nameOrPath, bool quiet) = 0;
    /** How a load may exchange the sound that plays: `lock` is the one the audio thread
        tries before every block. A host that can make the new mini-plugin ready beside the
        loaded one offers it, and the audio thread, holding the lock at the start of a block,
        takes it (takeOffer); a load that no block takes within waitMs milliseconds (nothing
        plays, the host stopped) withdraws the offer under the lock and makes the exchange
        itself. With waitMs 0 the caller keeps the audio thread away already, and the load
        exchanges at once. */
    struct SwapMoment
    {
        juce::CriticalSection& lock;
        double waitMs = 0.0;
        /** Called by the loading thread, still holding the lock, right after it made the
            exchange itself (a block that takes the offer calls nothing: its caller knows
            from takeOffer). */
        std::function<void()> exchangedByLoad = {};
    };

    /** The same load for a caller whose audio thread plays under `swap.lock`: a host that can
        make the new mini-plugin ready while the loaded one keeps playing hands the exchange
        to the audio thread (see SwapMoment); by default the whole load holds the lock.
        Message thread, or a host's thread restoring a state; loads never overlap. */
    virtual bool loadBeside (const char* nameOrPath, bool quiet, const SwapMoment& swap)
    {
        const juce::ScopedLock lock (swap.lock);
        const bool loaded = load (nameOrPath, quiet);
        if (loaded && swap.exchangedByLoad)
            swap.exchangedByLoad();
        return loaded;
    }

    /** Audio thread, at the start of a block, holding the SwapMoment's lock: makes the
        mini-plugin a load offers the one that plays, allocating, waiting for and printing
        nothing. Returns whether it did. */
    virtual bool takeOffer() noexcept { return false; }
    virtual void unload() = 0;
    virtual bool reload() = 0;

    /** Fills the list with the names (no extension) of the build folder's mini-plugins this
        host kind can load. */
    virtual void listMiniPlugins (juce::StringArray& list) = 0;

    virtual void clearStatus() = 0;
    virtual int getStatusCode() = 0;

    virtual int getNumPresets() = 0;
    virtual void selectPreset (int index) = 0;
    virtual juce::String getPresetName (int index) = 0;
    virtual void getPresetNames (juce::StringArray& list) = 0;

    /** A rate that is not a finite positive number (a host playing before it prepared the
        plug-in, a corrupt value) is ignored: the mini-plugin keeps the rate it has. */
    virtual void setSampleRate (float rate) = 0;
    /** Whether a mini-plugin may be given this rate. */
    static bool isPlayableRate (float rate) noexcept { return std::isfinite (rate) && rate > 0.0f; }
    virtual void getBackground (juce::MemoryBlock& picture) = 0;

    /** What the window shows of what is loaded, as the last load, unload or rate change left
        it: a copy, taken where loads are serialised (the processor's load lock), never read
        from the mini-plugin while it plays. By default only whether one is loaded and
        whether it is a debug build. */
    virtual LoadFacts describeLoad()
    {
        LoadFacts facts;
        facts.loaded = isLoaded();
        facts.debugBuild = facts.loaded && isDebugBuild();
        return facts;
    }

    virtual MiniPlugin::Effect* getEffect() = 0;
    virtual const MiniPlugin::Effect* getEffect() const = 0;
    virtual MiniPlugin::Synth* getSynth() = 0;
    virtual const MiniPlugin::Synth* getSynth() const = 0;

    /** Bit 0 of the flags byte (the fourth) of the mini-plugin's version word. */
    virtual bool isDebugBuild() = 0;

    /** Where getDebugData writes the graph: a graph of the caller's (the window's mailbox
        slot), written only when the mini-plugin's graph (or the attached debugger's) is
        active and changed since it was last written; `written` says that it holds it, whole. */
    struct GraphDestination
    {
        vemra::Graph& graph;
        bool written = false;
    };

    /** Fills only the outputs that are not null; returns the number of debug audio samples
        (0 when there are none). A null graph destination leaves the mini-plugin's graph
        unread, still dirty if it was. */
    virtual int getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console) = 0;
};
} // namespace Engine
