// One proxy instance as the worker serves it: its live channel and at most one DSP instance
// of the live build, created lazily by the first valid block at that block's sample rate.
// The worker's thread alone touches it.
#pragma once

#include "LiveModule.h"

#include <array>
#include <memory>
#include <string>

struct LiveInstance
{
    explicit LiveInstance (std::string fileName) : name (std::move (fileName)) { forgetHostValues(); }
    ~LiveInstance() { destroyDsp(); }

    LiveInstance (const LiveInstance&) = delete;
    LiveInstance& operator= (const LiveInstance&) = delete;

    vemra::Tarpo::Shared& shared() const { return *channel.data; }

    void forgetHostValues();

    /** Destroys the DSP instance, when there is one; the next valid block makes another.
        Every host control is then unmatched and its next value sent again. False when the
        destroy faulted (the handle is gone all the same). */
    bool destroyDsp();

    /** Forgets a DSP instance whose call faulted without calling the build again, not even
        to destroy it: its state is unknown, and what it holds is left to leak. */
    void abandonDsp();

    /** Matches each host control (the original's, as the proxy offers them) to the live
        control it drives: by key when both sides carry keys, else by a name that is unique on
        both sides; the types must agree. */
    /** False when a call into the build faulted (the mapping is then incomplete). */
    bool mapHostControls (const juce::Array<juce::var>& hostControls);

    std::string name; // the channel file's name
    vemra::Tarpo::Mapping channel;
    std::shared_ptr<BelmorTarpo::Module> module;
    MiniPlugin::Handle dsp = nullptr;
    float rate = 0.0f;                                    // that the DSP instance was made for; 0 when none
    double load = 0.0;                                    // smoothed share of each block's duration spent computing it
    std::array<int, vemra::Tarpo::parameters> hostToLive; // -1: unmatched
    std::array<float, vemra::Tarpo::parameters> lastHostValue; // NaN: none sent yet
};
