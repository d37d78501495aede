// One proxy instance as the worker serves it: its live channel and at most one DSP instance
// of the live build, created lazily by the first valid block at that block's sample rate.
// The worker's thread alone touches it.
#pragma once

#include "LiveModule.h"

#include <memory>
#include <string>

struct LiveInstance
{
    explicit LiveInstance (std::string fileName) : name (std::move (fileName)) {}
    ~LiveInstance() { destroyDsp(); }

    LiveInstance (const LiveInstance&) = delete;
    LiveInstance& operator= (const LiveInstance&) = delete;

    vemra::Tarpo::Shared& shared() const { return *channel.data; }

    /** Destroys the DSP instance, when there is one; the next valid block makes another. */
    void destroyDsp();

    std::string name; // the channel file's name
    vemra::Tarpo::Mapping channel;
    std::shared_ptr<BelmorTarpo::Module> module;
    MiniPlugin::Handle dsp = nullptr;
    float rate = 0.0f; // that the DSP instance was made for; 0 when none
    double load = 0.0; // smoothed share of each block's duration spent computing it
    int createCount = 0;
};
