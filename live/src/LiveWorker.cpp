#include "LiveWorker.h"

#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using vemra::Tarpo;

// The folder scan and the liveness checks run every this many loops only.
constexpr std::uint64_t scanPeriod = 30;
constexpr int blocksPerLoop = 8;

/** A float of the shared file, read once whatever the compiler would like to do. */
float readOnce (const float& value)
{
    float read = 0.0f;
    __atomic_load (&value, &read, __ATOMIC_RELAXED);
    return read;
}

// What the user reads when the live sound faulted or threw something other than a standard
// exception.
const char* const silencedText = "Live DSP exception. The instance has been silenced.";

void clearOutput (Tarpo::Block& block, std::uint32_t frames)
{
    for (auto& channel : block.output)
        std::fill (channel, channel + frames, 0.0f);
}
} // namespace

LiveWorker::~LiveWorker()
{
    for (auto& instance : instances)
    {
        instance->shared().running.store (0, std::memory_order_release);
        instance->shared().generation.fetch_add (1);
    }
    {
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        session.openChannels.clear();
    }
    instances.clear(); // each DSP instance before the build it came from
    current.reset();
    session.buildLoaded = false;
    {
        // No instance is served any more: the window must not list the ones that were.
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        session.liveInstanceNames.clear();
    }
}

void LiveWorker::run()
{
    // Nothing may leave this thread: the host would end in std::terminate. The channels stop
    // when the worker goes, and the user learns why.
    try
    {
        serveUntilShutdown();
    }
    catch (const std::exception& e)
    {
        Platform::Log::error (std::string ("Live worker: ") + e.what() + "\n");
        session.reportFailure ("Live audio stopped: " + juce::String::fromUTF8 (e.what()));
    }
    catch (...)
    {
        Platform::Log::error ("Live worker: unknown exception\n");
        session.reportFailure ("Live audio stopped after an unexpected error.");
    }
}

void LiveWorker::serveUntilShutdown()
{
    // A disconnect ends the session's service: the worker unloads the build and lets the
    // channels go rather than poll a workspace no proxy uses any more.
    for (std::uint64_t loop = 0; ! session.shuttingDown.load() && session.connected.load(); ++loop)
    {
        session.requestRebuild();

        juce::String buildPath, selected;
        juce::var metadata;
        bool unload = false;
        {
            const std::lock_guard<std::mutex> lock (session.messagesLock);
            buildPath = std::exchange (session.pendingBuildPath, {});
            metadata = session.editableMetadata;
            unload = session.unloadRequested.exchange (false);
            selected = session.selectedInstance;
            hostMetadata = session.sessionMetadata;
        }
        takeHostAutomation();

        if (unload)
            changeBuild ({}, {});
        else if (buildPath.isNotEmpty())
            changeBuild (buildPath, metadata);

        if (loop % scanPeriod == 0 && session.workspace.isDirectory())
        {
            retireDeadInstances();
            discoverInstances();
            publishLiveNames();
        }

        int answered = 0;
        for (auto& instance : instances)
            answered += serve (*instance, selected.isNotEmpty() && instance->name == selected.toStdString());

        if (answered == 0)
            waitForRequests();
    }
}

void LiveWorker::changeBuild (const juce::String& path, const juce::var& metadata)
{
    std::shared_ptr<BelmorTarpo::Module> next;
    if (path.isNotEmpty())
    {
        next = std::make_shared<BelmorTarpo::Module> (metadata);
        std::string reason;
        if (! next->bind (path, reason))
        {
            // The build that serves now keeps serving.
            Platform::Log::error ("Live build " + path.toStdString() + ": " + reason + "\n");
            session.reportFailure ("Could not load live build; retaining previous implementation.");
            return;
        }
    }

    if (next == current)
        return;

    std::vector<LiveInstance*> faulted;
    for (auto& instance : instances)
    {
        if (! instance->destroyDsp())
            faulted.push_back (instance.get());
        instance->module = next;
        instance->shared().generation.fetch_add (1);
    }
    current = std::move (next);
    session.buildLoaded = current != nullptr;
    if (current != nullptr)
    {
        // The window and the host see the new build's controls from its metadata until the
        // worker describes a DSP instance of it.
        const std::lock_guard<std::mutex> lock (session.messagesLock);
        session.applyControlSchema (current->metadata);
    }
    session.setChannelsRunning (true, false);
    // After the channels were started: an instance whose old DSP faulted as it went stays
    // silent, as its status says, until Start or the next build.
    for (auto* instance : faulted)
        silence (*instance, silencedText);
}

int LiveWorker::serve (LiveInstance& instance, bool selected)
{
    auto& shared = instance.shared();
    const bool serving = session.channelsMayRun() && shared.running.load (std::memory_order_acquire) != 0;
    shared.serverBeat.store (Tarpo::tick(), std::memory_order_release);

    int answered = 0;
    for (; answered < blocksPerLoop; ++answered)
    {
        // The oldest request first; among equal positions the first block.
        Tarpo::Block* request = nullptr;
        for (auto& block : shared.blocks)
            if (block.state.load (std::memory_order_acquire) == Tarpo::stateRequest
                && (request == nullptr || block.position < request->position))
                request = &block;
        if (request == nullptr)
            break;

        auto& block = *request;
        block.state.store (Tarpo::stateProcessing, std::memory_order_relaxed);

        // Each field is read once (atomically, so the compiler cannot read it again): the
        // other side is another process, and what was checked must be what is used.
        const auto frames = __atomic_load_n (&block.frames, __ATOMIC_RELAXED);
        const auto rate = readOnce (block.rate);
        const auto count = __atomic_load_n (&block.count, __ATOMIC_RELAXED);
        const auto events = __atomic_load_n (&block.events, __ATOMIC_RELAXED);
        const auto generation = __atomic_load_n (&block.generation, __ATOMIC_RELAXED);
        if (frames != 0)
            clearOutput (block, std::min (frames, Tarpo::quantum));

        const bool valid = serving && session.channelsMayRun() && shared.running.load (std::memory_order_acquire) != 0
            && std::isfinite (rate) && rate > 0.0f && frames <= Tarpo::quantum && count <= Tarpo::parameters
            && events <= Tarpo::eventCapacity && shared.generation.load (std::memory_order_acquire) == generation;

        if (valid && ensureDsp (instance, rate))
            render (instance, block, frames, count, events, selected);

        block.state.store (Tarpo::stateResponse, std::memory_order_release);
        Tarpo::Mapping::signal (block);
    }
    return answered;
}

bool LiveWorker::ensureDsp (LiveInstance& instance, float rate)
{
    if (instance.dsp != nullptr && instance.rate == rate)
        return true;

    if (! instance.destroyDsp())
    {
        silence (instance, silencedText);
        return false;
    }
    instance.module = current;
    auto& module = *current;
    MiniPlugin::Handle made = nullptr;
    const bool created = module.guarded ("soundCreate", Engine::entryOf (module.create),
                                         [&] { made = module.create (rate); });
    instance.dsp = made;
    instance.rate = instance.dsp != nullptr ? rate : 0.0f;
    ++instance.createCount;

    if (instance.dsp == nullptr)
    {
        silence (instance,
                 created ? "Could not create live DSP instance. Build/Load a working implementation "
                           "before restarting."
                         : silencedText);
        return false;
    }

    // A DSP instance that faulted before it served is not kept: the next valid block after
    // Start makes another.
    int controls = 0;
    if (! module.guarded ("soundGetNumControls", Engine::entryOf (module.getNumControls),
                          [&] { controls = module.getNumControls (instance.dsp); }))
    {
        instance.abandonDsp();
        silence (instance, silencedText);
        return false;
    }
    if (controls > (int) Tarpo::parameters || controls != module.metadataControlCount())
    {
        instance.destroyDsp();
        silence (instance, "The live control schema differs at the host sample rate; the instance was silenced.");
        return false;
    }

    // The values the user set come back once the controls are known by key (and after the
    // mapping, which tells which controls the host drives).
    const auto* hostControls = hostMetadata.getProperty ("controls", {}).getArray();
    if ((hostControls != nullptr && ! instance.mapHostControls (*hostControls))
        || ! instance.describeControls (controls) || ! instance.reapplyRememberedControls())
    {
        instance.abandonDsp();
        silence (instance, silencedText);
        return false;
    }
    session.liveControlCount = std::min (controls, BelmorTarpo::maxLiveControls);
    return true;
}

bool LiveWorker::applyHostControls (LiveInstance& instance, const Tarpo::Block& block, std::uint32_t count,
                                    std::uint32_t events)
{
    auto& module = *instance.module;
    bool intact = true;
    const auto sendControl = [&] (int index, float value) {
        intact = intact && module.guarded ("soundOnControl", Engine::entryOf (module.onControl), [&] {
            module.onControl (instance.dsp, index, value);
        });
    };
    const auto* hostControls = hostMetadata.getProperty ("controls", {}).getArray();
    const auto hostType = [&] (std::uint32_t c) {
        return hostControls != nullptr && (int) c < hostControls->size()
            ? (int) hostControls->getReference ((int) c)["type"]
            : 0;
    };

    // A control that an event changes in this block takes the event's value, after the others.
    std::array<bool, Tarpo::parameters> touched {};
    for (std::uint32_t e = 0; e < events; ++e)
        if (const auto index = __atomic_load_n (&block.event[e].index, __ATOMIC_RELAXED);
            __atomic_load_n (&block.event[e].kind, __ATOMIC_RELAXED) == Tarpo::controlChange && index >= 0
            && index < (int) Tarpo::parameters)
            touched[(size_t) index] = true;

    for (std::uint32_t c = 0; c < count; ++c)
    {
        const auto live = instance.hostToLive[c];
        const auto type = hostType (c);
        const auto value = readOnce (block.controls[c]);
        // Buttons and meters are the sound's to set; a value already sent is not sent again;
        // a control the user set in the plug-in is the user's, until it is an input.
        if (live >= 0 && ! touched[c] && type != MiniPlugin::Parameter::BUTTON && type != MiniPlugin::Parameter::METER
            && value != instance.lastHostValue[c] && ! instance.userOwns (live))
            sendControl (live, value);
        instance.lastHostValue[c] = value;
    }

    for (std::uint32_t e = 0; e < events; ++e)
    {
        const Tarpo::Event event { __atomic_load_n (&block.event[e].index, __ATOMIC_RELAXED),
                                   readOnce (block.event[e].value),
                                   __atomic_load_n (&block.event[e].kind, __ATOMIC_RELAXED) };
        if (event.kind == Tarpo::presetSelection)
            intact = intact && applyHostPreset (instance, event.index);
        else if (event.index >= 0 && event.index < (int) Tarpo::parameters
                 && instance.hostToLive[(size_t) event.index] >= 0)
            sendControl (instance.hostToLive[(size_t) event.index], event.value);
    }
    // After a fault the values past it never reached the sound: all are sent again once the
    // instance serves again.
    if (! intact)
        instance.lastHostValue.fill (std::numeric_limits<float>::quiet_NaN());
    return intact;
}

bool LiveWorker::applyHostPreset (LiveInstance& instance, int preset)
{
    // Presets are matched by name: the live build may have reordered them.
    const auto namesOf = [] (const juce::var& metadata) {
        juce::StringArray names;
        if (const auto* presets = metadata.getProperty ("presets", {}).getArray())
            for (const auto& entry : *presets)
                names.add (entry["name"].toString());
        return names;
    };
    const auto hostNames = namesOf (hostMetadata);
    const auto liveNames = namesOf (instance.module->metadata);
    const auto name = preset >= 0 && preset < hostNames.size() ? hostNames[preset] : juce::String();
    const auto count = [] (const juce::StringArray& names, const juce::String& n) {
        return (int) std::count (names.begin(), names.end(), n);
    };

    if (name.isNotEmpty() && count (hostNames, name) == 1 && count (liveNames, name) == 1)
    {
        auto& module = *instance.module;
        int result = 1;
        return module.guarded ("soundOnPreset", Engine::entryOf (module.onPreset), [&] {
            result = module.onPreset (instance.dsp, liveNames.indexOf (name));
        }) && (result != 0 || instance.rememberControls());
    }

    const juce::String text ("A game preset changed, was removed, or lacks saved metadata; it was not applied.");
    const std::lock_guard<std::mutex> lock (session.messagesLock);
    session.notice = text;
    session.statusText = text;
    return true;
}

void LiveWorker::render (LiveInstance& instance, Tarpo::Block& block, std::uint32_t frames, std::uint32_t count,
                         std::uint32_t events, bool selected)
{
    const bool controlsApplied = applyHostControls (instance, block, count, events) && applyQueuedEdits (instance);

    // The plug-in's own test source may stand in for the selected instance's input.
    if (selected)
    {
        const std::lock_guard<std::mutex> lock (session.inputSourceLock);
        if (session.inputSource)
        {
            float* input[] = { block.input[0], block.input[1] };
            session.inputSource (input, (int) frames, instance.rate);
        }
    }

    auto& module = *instance.module;
    float* outputs[] = { block.output[0], block.output[1] };
    const float* inputs[] = { block.input[0], block.input[1] };

    // The library's exports catch whatever the sound throws and return non-zero: that is
    // the usual way a DSP exception arrives here. A fault (or an exception the export let
    // through) is caught by the crash guard: the instance is silenced, the host lives on.
    const auto started = std::chrono::high_resolution_clock::now();
    // A DSP instance whose call faulted is abandoned at the end of the block: never called again.
    bool faulted = ! controlsApplied;
    juce::String failure = controlsApplied ? juce::String() : juce::String (silencedText);
    const char* const exportName = module.processWithInput != nullptr ? "soundProcessWithInput" : "soundProcess";
    const auto* entry = module.processWithInput != nullptr ? Engine::entryOf (module.processWithInput)
                                                           : Engine::entryOf (module.process);
    if (failure.isEmpty() && ! module.guarded (exportName, entry, [&] {
            try
            {
                if ((module.processWithInput != nullptr
                         ? module.processWithInput (instance.dsp, inputs, outputs, (std::int32_t) frames)
                         : module.process (instance.dsp, outputs, (std::int32_t) frames))
                    != 0)
                    failure = silencedText;
            }
            catch (const std::exception& e)
            {
                failure = "Live DSP exception: " + juce::String::fromUTF8 (e.what());
            }
        }))
    {
        failure = silencedText;
        faulted = true;
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::high_resolution_clock::now() - started;

    const auto share = frames != 0 ? instance.rate * spent.count() / (frames * 1000.0) : 0.0;
    instance.load += 0.2 * (share - instance.load);

    if (failure.isNotEmpty())
    {
        clearOutput (block, frames);
        silence (instance, failure);
    }

    // The proxy takes back only its meters; the others go back as the live sound has them
    // (not asked of a sound that failed).
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float value = block.controls[c];
        if (failure.isEmpty() && instance.hostToLive[c] >= 0
            && ! module.guarded ("soundGetControlValue", Engine::entryOf (module.getControlValue),
                                 [&] { value = module.getControlValue (instance.dsp, instance.hostToLive[c]); }))
        {
            failure = silencedText;
            faulted = true;
            clearOutput (block, frames);
            silence (instance, failure);
            value = block.controls[c];
        }
        block.returnedControls[c] = value;
    }

    if (selected)
    {
        auto& shared = instance.shared();
        session.load = std::clamp (instance.load, 0.0, 1.0);
        session.lastServed = Tarpo::tick();
        session.underruns = shared.underruns.load (std::memory_order_relaxed);
        session.latency = shared.latency.load (std::memory_order_relaxed);
        session.hostRate = instance.rate;
        if (failure.isEmpty() && ! publishControls (instance))
        {
            clearOutput (block, frames);
            silence (instance, silencedText);
            faulted = true;
        }
    }

    if (faulted)
        instance.abandonDsp();
}

void LiveWorker::silence (LiveInstance& instance, const juce::String& text)
{
    instance.shared().running.store (0, std::memory_order_release);
    session.reportFailure (text);
}
