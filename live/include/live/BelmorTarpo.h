// The plug-in's side of one live session: the build tool turns the workspace around another
// application's sound (the target) into a live session and puts a proxy in its place. The
// session runs the tool's session verbs as child processes and turns their progress lines
// into a progress value and text, and it holds the system-wide session lock, so that one
// plug-in instance alone serves a target. Once connected, its worker thread serves every
// proxy instance's live channel with the user's latest live build, swapped in after each
// rebuild without closing the channels.
//
// Shared by the code panel and the processor (std::shared_ptr; the processor sees it as its
// Engine::LiveLink); the texts are guarded by
// messagesLock, the flags, counters and the progress are atomics that any thread reads. The
// last owner's destructor restores and joins threads: the audio thread must never drop the
// last pointer.
#pragma once

#include "engine/processor/LiveLink.h"
#include "platform/ChildProcess.h"
#include "platform/NamedLock.h"

#include <juce_core/juce_core.h>
#include <vemra/tarpo.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LiveControlQueue;
class LivePendingControls;
class LiveWorker;

class BelmorTarpo : public Engine::LiveLink
{
public:
    /** "This sound is already connected in another Belmor session." */
    static const char* const lockRefusedText;
    /** "Could not launch Vemra Tarpo helper." */
    static const char* const launchFailedText;
    /** How many characters of a run's error text are kept: later lines are dropped. */
    static constexpr int errorTextCap = 0x200000;

    explicit BelmorTarpo (juce::File toolPath);

    /** Tears the session down: a running verb other than restore and deploy is killed (its
        process group, compilers too), a running restore or deploy is waited for; then, when this session
        holds the lock and the proxy is (or may be) installed, the original is restored on
        this thread. */
    ~BelmorTarpo() override;

    BelmorTarpo (const BelmorTarpo&) = delete;
    BelmorTarpo& operator= (const BelmorTarpo&) = delete;

    /** Message thread, before the session is locked or started. */
    void setTarget (const juce::File& file) { target = file; }
    void setWorkspace (const juce::File& folder) { workspace = folder; }
    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getWorkspace() const noexcept { return workspace; }
    const juce::File& getToolPath() const noexcept { return toolPath; }

    /** "Vemra.Tarpo.Session." and the signed decimal 64-bit text hash (h = h * 101 + code
        point) of the target's canonical path in lower case: two spellings of one file (a
        symbolic link, "..", another letter case) give one name. */
    static juce::String lockNameFor (const juce::File& target);

    /** Takes the session lock for the target without waiting, replacing (and so releasing)
        any lock the session held. When another session (of this process or another) holds
        it, sets the status text to lockRefusedText, holds nothing and returns false.
        Message thread. */
    bool lockLiveSession();

    /** True while this session holds its target's lock. */
    bool holdsSessionLock() const;

    /** Runs the tool with the verb and the arguments (none: the workspace) and waits for it,
        turning its progress lines into the progress value and text and collecting every
        other line as its error text. Returns true when it exits with 0; otherwise sets
        failed and the status text (the error text, or launchFailedText when it cannot be
        started). While the session shuts down only "restore" runs. Operation threads. */
    bool runLinkTool (const juce::String& verb, const juce::StringArray& arguments = {});

    /** Starts the connect operation: prepare (target, workspace, compiler driver, adapter
        folder, channel header, buffered, optimisation), then install. Dropped (false) while
        another operation runs. Message thread. */
    bool startConnect (const juce::String& title, const juce::File& compilerDriver, const juce::File& adapterFolder,
                       const juce::File& channelHeader, const juce::String& optimisation);

    /** Starts the restore operation with the recovery journal. Dropped (false) while another
        operation runs. Message thread. */
    bool startRestore (const juce::String& title, const juce::File& journal);

    /** Starts the disconnect operation: when deploying, rebuild with the optimisation option
        and, when that succeeds, deploy; otherwise restore. Clears the progress text. Dropped
        (false) while another operation runs. */
    bool startDisconnect (const juce::String& title, bool deploy, const juce::String& optimisation);

    /** The panel's disconnect command: ignored unless this session holds its lock and is
        connected. Stops live audio and drops a rebuild that waits; while another operation
        runs, the disconnect waits for it and the worker starts it before any rebuild. */
    void requestDisconnect (bool deploy, const juce::String& optimisation);

    /** Starts the rebuild operation for the edits up to `generation`: rebuild with the
        optimisation option; when newer edits were saved meanwhile it reports "Waiting to
        build latest saved changes." (the next requestRebuild builds them), otherwise a
        successful build is handed to the worker. Dropped (false) while another operation
        runs. */
    bool startRebuild (const juce::String& title, const juce::String& optimisation, std::uint64_t generation);

    /** The panel's Build while a session is attached (after saving): records the option and
        a new edit generation and asks for a rebuild. Ignored unless this session holds its
        lock and is connected. Message thread. */
    void queueRebuild (const juce::String& optimisation);

    /** Starts the disconnect that waits or else the rebuild that waits, when there is one
        and no operation runs; a request made while one runs stays pending. Message thread and
        the worker. */
    void requestRebuild();

    /** Drops a rebuild that waits; one already running reports its build as outdated. Any
        thread. */
    void cancelPendingRebuild();

    /** Reads the workspace's session.json: the original's metadata and the editable
        build's; with loadBuild the editable build is handed to the worker to load. */
    void loadSessionMetadata (bool loadBuild);

    /** The window's Start and Stop. Turning on is ignored unless this session holds its lock
        and is connected. Every open channel then runs (when a build is loaded) or plays
        silence at once, its queued answers discarded. Message thread. */
    void setActive (bool on);

    /** The panel's load button: with a build loaded it stops live audio and has the worker
        unload it; otherwise (when this session holds its lock and is connected) it hands the
        editable build to the worker again. Message thread. */
    void loadOrUnload();

    /** Stops live audio and joins the worker; after it no verb but restore runs. Message
        thread (never the worker). */
    void shutdownLive() override;

    /** What may replace the selected instance's input before each block: the two input
        channels, the block's frames and its sample rate. */
    using InputSource = Engine::LiveLink::InputSource;

    /** Replaces the input source (an empty function removes it); waits for a call of the old
        one that runs. The message thread (never the audio thread, which must not wait on the
        worker; nor the worker itself). */
    void setInputSource (InputSource source) override;

    /** The proxy instances whose host played within the last five seconds. */
    juce::StringArray getLiveInstanceNames() const;
    juce::String getSelectedInstance() const;
    /** The window's instance choice: the instance whose controls are shown and edited.
        Raises changeCounter when the choice changed. Message thread. */
    void selectInstance (const juce::String& name);
    /** A one-shot warning for the status bar: returned once, then cleared. */
    juce::String takeNotice();

    void setStatusText (const juce::String& text);
    /** Sets the status text, then failed: whoever sees failed reads this text. */
    void reportFailure (const juce::String& text);
    juce::String getStatusText() const;
    /** The running operation's title and the tool's last progress text. */
    juce::String getProgressText() const;
    /** Sets the title the progress text starts with (an operation's start does). */
    void setOperationTitle (const juce::String& title);

    double getProgress() const noexcept { return progress.load(); }
    bool hasFailed() const noexcept { return failed.load(); }
    bool isBusy() const noexcept { return busy.load(); }
    bool isConnected() const noexcept { return connected.load(); }
    bool isActive() const noexcept { return active.load(); }
    bool isRebuildPending() const noexcept { return rebuildPending.load(); }
    bool isBuildLoaded() const noexcept { return buildLoaded.load(); }
    int getBuildCounter() const noexcept { return buildCounter.load(); }
    int getChangeCounter() const noexcept { return changeCounter.load(); }
    std::uint32_t getUnderruns() const noexcept { return underruns.load(); }
    std::uint32_t getLatency() const noexcept { return latency.load(); }
    float getHostRate() const noexcept { return hostRate.load(); }
    double getLoad() const noexcept { return load.load(); }
    std::uint32_t getLastServed() const noexcept { return lastServed.load(); }
    /** The selected instance's host controls that drive no live control (meters and
        controls without a type not counted). */
    int getUnmatchedControls() const noexcept { return unmatchedControls.load(); }
    /** The selected instance's live controls the user may edit: neither inputs nor meters. */
    int getEditableControls() const noexcept { return editableControls.load(); }

    /** One loaded live build, shared by the worker and every instance it serves. */
    struct Module;

    // The live controls: what the widgets and the host's parameters show and edit while the
    // session is attached. Indexes are the selected instance's live control indexes.
    static constexpr int maxLiveControls = 128;

    /** The key a control has when its build gives none: "root/", the names of the groups
        around it, each with "/", its name, "/" and how many controls before it share that
        name. Empty outside the metadata's controls. */
    static juce::String makeControlKey (const juce::var& metadata, int index);

    /** The widgets' edit: control index gets value, clamped to its range, on the selected
        instance, and every control sharing its canonical index shows it at once. False
        (nothing queued, silently) for an input, an index outside the controls, a non-finite
        value, no selected instance or no key; false with the queue-full notice when 512
        records wait. Message thread. */
    bool queueLiveControl (int index, float value);

    /** The widgets' preset menu: preset index of the schema (-1: every editable control
        back to its initial value) on the selected instance, sent by name. A name that is
        empty or not unique, or a full queue, gives a notice instead. Message thread. */
    void queueLivePreset (int index);

    juce::StringArray getLivePresetNames() const;
    /** A deep copy of the schema the controls were last described from. */
    juce::var getControlSchema() const;

    /** Any thread, without a lock. */
    float getControlValue (int index) const noexcept;
    float getControlMinimum (int index) const noexcept;
    float getControlMaximum (int index) const noexcept;
    bool isControlInput (int index) const noexcept;
    /** Under messagesLock: the control's key, type, scope ("root" when none) and
        canonical index. */
    juce::String getControlKey (int index) const;
    int getControlType (int index) const;
    juce::String getControlScope (int index) const;
    int getCanonicalIndex (int index) const;

    // Engine::LiveLink: the host's parameters and programs.
    int getLiveControlCount() const noexcept override { return liveControlCount.load(); }
    float getNormalisedLiveControl (int index) const noexcept override;
    void setNormalisedLiveControl (int index, float normalised) noexcept override;
    juce::String getLiveControlName (int index) const override;
    int getLivePresetCount() const noexcept override { return livePresetCount.load(); }
    juce::String getLivePresetName (int index) const override;
    void selectLivePreset (int index) noexcept override;

private:
    friend class LiveWorker;
    friend class LiveControlsProbe; // tests read what waits for a worker they do not run

    /** Describes the live controls from metadata (a build's "controls", "groups" and
        "presets"): ranges, initial values, keys, scopes, canonical indexes, and "input" (true
        where the metadata says nothing, until the worker describes the live build's own);
        a value waiting in the queue for the selected instance is shown instead of the
        initial one. Raises changeCounter. The caller holds messagesLock. */
    void applyControlSchema (const juce::var& metadata);
    /** queueLiveControl and queueLivePreset for a caller that holds messagesLock (the worker,
        turning the host's automation into edits). */
    bool queueControlEdit (int index, float value);
    void queuePreset (int index);

    void startWorker();
    void joinEndedWorker();
    /** Starts the disconnect that waits when no operation runs; true while one waits or was
        just started, so that no rebuild starts before it. */
    bool startPendingDisconnect();
    /** Every open channel plays silence and discards its queued answers. */
    void stopChannels();
    /** Whether a channel may run: live audio is on and a build is loaded. */
    bool channelsMayRun() const noexcept { return active.load() && buildLoaded.load(); }
    /** Under messagesLock: every open channel runs when it may, live audio is on and a build
        is loaded, else plays silence; with newGeneration it also gets a new generation (the
        proxies then drop every answer queued before it). */
    void setChannelsRunning (bool mayRun, bool newGeneration);
    bool startOperation (const juce::String& title, bool clearProgressText, std::function<void()> body);
    void joinOperation();
    bool mayBeInstalled() const;
    void handleToolLine (const char* begin, const char* end, std::string& errorText, int& errorLength);
    void takeProgress (const std::string& rest);

    juce::File workspace;
    juce::File target;
    const juce::File toolPath;

    std::atomic<bool> active { false };
    std::atomic<bool> busy { false };
    std::atomic<bool> connected { false };
    std::atomic<int> changeCounter { 0 };
    std::atomic<int> buildCounter { 0 };
    std::atomic<bool> rebuildPending { false };
    std::atomic<std::uint32_t> underruns { 0 };
    std::atomic<std::uint32_t> latency { 0 };
    std::atomic<float> hostRate { 48000.0f };
    std::atomic<bool> failed { false };
    std::atomic<double> progress { 0.0 };
    std::atomic<double> load { 0.0 };
    std::atomic<std::uint32_t> lastServed { 0 };
    std::atomic<int> unmatchedControls { 0 };
    std::atomic<int> editableControls { 0 };

    mutable std::mutex messagesLock;
    std::mutex toolRunLock;
    std::mutex rebuildLock;
    juce::String rebuildOption;       // under rebuildLock
    std::uint64_t editGeneration = 0; // under rebuildLock
    bool disconnectPending = false;   // under rebuildLock
    bool disconnectDeploys = false;   // under rebuildLock
    juce::String disconnectOption;    // under rebuildLock

    std::unique_ptr<Platform::ChildProcess> toolProcess;
    juce::String toolVerb; // of the run in toolProcess, under toolRunLock
    std::optional<Platform::NamedLock> sessionLock;
    std::mutex operationLock; // the starters and the teardown store and join operationThread under it
    std::thread operationThread;
    std::mutex workerLock; // the connect operation starts the worker, shutdownLive joins it
    std::thread workerThread;
    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> buildLoaded { false };
    std::atomic<bool> unloadRequested { false };
    std::mutex inputSourceLock; // the worker holds it while it calls the source
    InputSource inputSource;

    juce::String statusText;
    juce::String notice;
    juce::String pendingBuildPath;
    juce::String selectedInstance;
    juce::String operationTitle;
    juce::String progressText;
    juce::StringArray liveInstanceNames;
    juce::var sessionMetadata;
    juce::var editableMetadata;
    std::vector<vemra::Tarpo::Shared*> openChannels; // the worker's channels, for other threads to stop

    // The control tables: the atomics are read without a lock by the audio thread and the
    // window; the rest is guarded by messagesLock.
    std::array<std::atomic<float>, maxLiveControls> controlValues {};
    std::array<std::atomic<float>, maxLiveControls> controlMinimum {};
    std::array<std::atomic<float>, maxLiveControls> controlMaximum {};
    std::array<std::atomic<bool>, maxLiveControls> inputFlags {};
    std::atomic<int> liveControlCount { 0 };
    std::atomic<int> livePresetCount { 0 };
    /** Raised whenever the tables describe other controls: a pending host value stamped
        with an older one is dropped. */
    std::atomic<std::uint32_t> schemaCounter { 0 };
    std::array<juce::String, maxLiveControls> controlKeys;
    std::array<juce::String, maxLiveControls> controlScopes;
    std::array<juce::String, maxLiveControls> controlNames;
    std::array<int, maxLiveControls> controlTypes {};
    std::array<int, maxLiveControls> scopeStarts {};
    std::array<int, maxLiveControls> scopeSizes {};
    std::array<int, maxLiveControls> canonicalIndices {};
    juce::var controlSchema;
    std::unique_ptr<LiveControlQueue> controlQueue;       // under messagesLock
    std::unique_ptr<LivePendingControls> pendingControls; // lock-free; the worker drains it
};
