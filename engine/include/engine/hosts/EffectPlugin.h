// The host of an effect mini-plugin: loads <name>.so from the build folder (or a given
// path), creates its effect object and runs it as the processor's IPlugin in effect mode.
// Every call into the mini-plugin runs under a crash guard; processing is serialised
// against the step debugger's attach and detach by the Debug::Instance semaphore, and while
// the debugger is attached blocks, controls and presets go to its harness instead.
#pragma once

#include "engine/hosts/LegacyHost.h"
#include "engine/hosts/LoadOffer.h"

namespace Engine
{
class EffectPlugin final : public LegacyHost<MiniPlugin::Effect>
{
public:
    /** Marks the module's identity as an effect host and loads the named effect quietly;
        null loads nothing (an exported plug-in's shell, whose scan must run no other code of
        the user's than its own sound). */
    explicit EffectPlugin (const char* initialName = "MyEffect");

    /** Waits for a running block, then destroys the object and frees the library. */
    ~EffectPlugin() override;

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

    /** True for version words of 0.7.2 and later, the first whose objects this host can run. */
    static bool isSupportedVersion (std::uint32_t word);

    std::uint32_t getVersion() const noexcept { return version; }

private:
    /** A library with its object, being made ready or just replaced; its status names it
        for the guarded calls' reports. */
    struct Candidate
    {
        PluginStatus status;
        Platform::DynamicLibrary library;
        LegacyExports<MiniPlugin::Effect> exports;
        std::uint32_t version = 0;
        MiniPlugin::Effect* object = nullptr;
        MiniPlugin::Synth* synth = nullptr;
        float objectRate = 0.0f;
        juce::String controlsName; // whose controls the host holds once it plays
        bool keepValues = false;   // whether the host's values survive the exchange
    };

    /** Opens, starts and checks the candidate's library; a status code, 0 when it is ready. */
    int prepare (Candidate& next, bool quiet);
    int createObject (Candidate& next, const juce::File& file);
    /** The exchange, on the audio thread or under the swap lock: other, prepared, becomes
        what plays, and what played goes into other. Swaps only: nothing is allocated, freed,
        formatted or waited for. */
    void exchange (Candidate& other) noexcept;
    /** Destroys the candidate's object under a guard; its library closes with it. */
    static void destroy (Candidate& gone);

    // A load's prepared candidate, until the audio thread or the load itself exchanges it.
    LoadOffer<Candidate> offer;
};
} // namespace Engine
