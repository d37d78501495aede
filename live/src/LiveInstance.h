// One proxy instance as the worker serves it: its live channel and at most one DSP instance
// of the live build, created lazily by the first valid block at that block's sample rate.
// It remembers the values the user gave the live controls by key, so that a rebuild, a new
// sample rate or an unload and load recreate the DSP instance with them.
// The worker's thread alone touches it.
#pragma once

#include "LiveModule.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct LiveInstance
{
    /** The remembered lists and the description of the controls hold at most this many
        entries; they are reserved once, so that serving allocates for them only when a DSP
        instance is described. */
    static constexpr int maxControls = 128;

    explicit LiveInstance (std::string fileName);
    ~LiveInstance() { destroyDsp(); }

    LiveInstance (const LiveInstance&) = delete;
    LiveInstance& operator= (const LiveInstance&) = delete;

    vemra::Tarpo::Shared& shared() const { return *channel.data; }

    void forgetHostValues();

    /** Remembers the controls' values, then destroys the DSP instance, when there is one;
        the next valid block makes another. Every host control is then unmatched and its next
        value sent again, and the controls are described anew. False when a call faulted (the
        handle is gone all the same; after a fault in the reading of the values it was not
        destroyed, only abandoned). */
    bool destroyDsp();

    /** Forgets a DSP instance whose call faulted without calling the build again, not even
        to destroy it: its state is unknown, and what it holds is left to leak. */
    void abandonDsp();

    /** Matches each host control (the original's, as the proxy offers them) to the live
        control it drives: by key when both sides carry keys, else by a name that is unique on
        both sides; the types must agree. False when a call into the build faulted (the
        mapping is then incomplete). */
    bool mapHostControls (const juce::Array<juce::var>& hostControls);

    /** Describes the first count controls of the new DSP instance: key, scope, identity,
        canonical index and whether it is an input, from the build's key metadata where it
        carries it, else from the module's metadata and the host mapping (so after
        mapHostControls). False when a call into the build faulted. */
    bool describeControls (int count);

    /** Remembers the value of every editable control (all, or only control's canonical group:
        the control and its aliases) under its key. False when a call faulted. */
    bool rememberControls();
    bool rememberControlGroup (int control);

    /** Sends each remembered value whose control (same key, same type, not an input) the new
        DSP instance still has, clamped to its range; the others are forgotten. False when a
        call faulted. */
    bool reapplyRememberedControls();

    /** Whether the user owns live control index's value: it is not an input and some control
        of its canonical group has a remembered value. The host's value then does not reach it. */
    bool userOwns (int index) const;

    struct Remembered
    {
        std::string name; // the control's key
        int type = 0;     // MiniPlugin::Parameter::Type
        float value = 0.0f;
    };

    struct Control
    {
        std::string name; // the control's key; empty when it has none
        int type = 0;
        float minimum = 0.0f, maximum = 0.0f;
        bool input = false;
    };

    std::vector<Remembered> remembered;
    std::vector<Control> schema;    // per control of the DSP instance
    std::vector<juce::String> keys; // identity: the key, or "@<createCount>/<index>" without one
    std::vector<juce::String> scopes;
    std::vector<std::string> keyBytes; // the identities as queued edits carry them
    int createCount = 0;               // DSP instances made so far
    std::vector<int> scopeStarts, scopeSizes, canonicalIndices;

    std::string name; // the channel file's name
    vemra::Tarpo::Mapping channel;
    std::shared_ptr<BelmorTarpo::Module> module;
    MiniPlugin::Handle dsp = nullptr;
    float rate = 0.0f;                                    // that the DSP instance was made for; 0 when none
    double load = 0.0;                                    // smoothed share of each block's duration spent computing it
    std::array<int, vemra::Tarpo::parameters> hostToLive; // -1: unmatched
    std::array<float, vemra::Tarpo::parameters> lastHostValue; // NaN: none sent yet

private:
    void clearControls();
    /** Drops the handle (destroyed or abandoned) and what was known of its controls. */
    void forgetDsp();
    bool remember (int group); // -1: every control

    std::vector<Remembered> kept; // reapplyRememberedControls' new list, swapped in
    bool settled = false;         // the DSP instance got the remembered values
};
