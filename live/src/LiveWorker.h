// The live worker's loop: finds the proxy instances the host application has made (one live
// channel file each in the workspace's "instances" folder), loads the user's latest live
// build and answers every instance's request blocks with a DSP instance of it. A rebuild is
// swapped in without closing the channels: each channel's generation grows, so the proxies
// drop answers of the old build.
//
// Runs on the session's worker thread, which alone touches the instances, the module and
// every DSP call; other threads stop the channels through the session's openChannels.
#pragma once

#include "LiveControlQueue.h"
#include "LiveInstance.h"
#include "LivePendingControls.h"

#include <array>
#include <memory>
#include <vector>

class LiveWorker
{
public:
    explicit LiveWorker (BelmorTarpo& owner) : session (owner) { edits.reserve (LiveControlQueue::capacity); }

    /** Every channel stopped and closed, every DSP instance destroyed, the build unloaded. */
    ~LiveWorker();

    LiveWorker (const LiveWorker&) = delete;
    LiveWorker& operator= (const LiveWorker&) = delete;

    /** Serves until the session shuts down or a disconnect ends the connection. */
    void run();

private:
    void serveUntilShutdown();
    void changeBuild (const juce::String& path, const juce::var& metadata);
    void retireDeadInstances();
    bool isDead (const LiveInstance& instance) const;
    void discoverInstances();
    void publishLiveNames();
    /** After a loop that answered nothing: sleeps until a proxy posts a request, at most 1 ms. */
    void waitForRequests();
    int serve (LiveInstance& instance, bool selected);
    bool ensureDsp (LiveInstance& instance, float rate);
    void render (LiveInstance& instance, vemra::Tarpo::Block& block, std::uint32_t frames, std::uint32_t count,
                 std::uint32_t events, bool selected);
    /** Sends the host's control values that changed (but not to a control the user owns) and
        the block's events to the DSP. False when a call into the build faulted: the instance
        is to be silenced. */
    bool applyHostControls (LiveInstance& instance, const vemra::Tarpo::Block& block, std::uint32_t count,
                            std::uint32_t events);
    bool applyHostPreset (LiveInstance& instance, int preset);
    /** Stops the instance's channel and reports the failure. */
    void silence (LiveInstance& instance, const juce::String& text);

    // The live controls (LiveWorkerControls.cpp).
    /** Turns the values and programs the plug-in's host automated since the last loop into
        keyed edits of the selected instance, dropping those meant for controls described anew
        since. */
    void takeHostAutomation();
    /** Applies the user's edits, presets and resets queued for the instance, by key and by
        name. False when a call into the build faulted. */
    bool applyQueuedEdits (LiveInstance& instance);
    /** Describes the selected instance's controls and their values to the session. False
        when a call into the build faulted. */
    bool publishControls (const LiveInstance& instance);
    /** The status bar's one-shot warning, shown in the status line too. */
    void tell (const char* text);

    BelmorTarpo& session;
    std::vector<std::unique_ptr<LiveInstance>> instances;
    std::shared_ptr<BelmorTarpo::Module> current;
    juce::var hostMetadata; // the original's, as the proxies offer it: this loop's copy
    std::array<LivePendingControls::Taken, LivePendingControls::slots + 1> automation;
    std::vector<QueuedEdit> edits; // one instance's, taken out of the queue
    std::array<float, BelmorTarpo::maxLiveControls> shownValues {};
};
