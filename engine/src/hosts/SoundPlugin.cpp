#include "engine/hosts/SoundPlugin.h"

#include "engine/hosts/GuardedCall.h"
#include "engine/hosts/MiniPluginFolder.h"
#include "engine/identity/IdentityCache.h"
#include "records/MiniPluginText.h"
#include "hosts/ExportTable.h"
#include "hosts/SoundPluginCall.h"
#include "hosts/LibraryOpening.h"
#include "hosts/SoundParts.h"
#include "hosts/SoundCreation.h"
#include "platform/CrashGuard.h"

#include <vemra/console.h>
#include <vemra/foreigngraph.h>
#include <vemra/graph.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

namespace Engine
{
namespace
{
void clearOutputs (float** outputs, int numSamples)
{
    std::fill_n (outputs[0], numSamples, 0.0f);
    std::fill_n (outputs[1], numSamples, 0.0f);
}
} // namespace

struct SoundPlugin::Candidate
{
    PluginStatus status; // names it for the guarded calls' reports
    Platform::DynamicLibrary library;
    Exports exports;
    MiniPlugin::Handle instance = nullptr;
    MiniPlugin::Parameters* controls = nullptr; // filled by the validation
    int channels = 1;
    std::uint32_t version = 0;
    float rate = 0.0f;         // the rate it was created at
    juce::String controlsName; // whose controls the host holds once it plays
    bool keepValues = false;   // whether the host's values survive the exchange
    bool pictureRead = true;   // false when its picture export faulted
};

SoundPlugin::SoundPlugin (float rate) : spareControls (std::make_unique<MiniPlugin::Parameters>())
{
    status.soundKind = true;
    status.effectKind = true;
    status.loaded = false;
    sending.reserve (ControlChangeQueue::capacity);
    if (isPlayableRate (rate))
        sampleRate = rate;
    identityCache.store (HostIdentity::sound);
    load ("MySound", true);
}

SoundPlugin::~SoundPlugin()
{
    wait (-1);
    unload();
    release();
}

//==============================================================================
bool SoundPlugin::load (const char* nameOrPath, bool quiet)
{
    // The caller keeps the audio thread away (or nothing plays): what was loaded goes first,
    // and the new sound is installed at once, with no block to wait for.
    unload();
    juce::CriticalSection unshared;
    return loadBeside (nameOrPath, quiet, { unshared, 0.0 });
}

bool SoundPlugin::loadBeside (const char* nameOrPath, bool, const SwapMoment& swap)
{
    // A waiting report is printed before the name and the library it speaks of change.
    CrashReport::printPending (status);

    Candidate next;
    next.status.soundKind = true;
    next.status.effectKind = true;
    next.status.shownPath = status.shownPath;
    next.status.setName (LibraryOpening::nameToLoad (nameOrPath, status));
    auto records = std::make_unique<MiniPlugin::Parameters>();
    next.controls = records.get();

    if (const int failure = prepare (next); failure != statusOk)
    {
        refuse (next, failure, swap);
        return false;
    }

    // Everything that allocates or waits is done before the exchange, which the audio thread
    // may make: the name the host's controls will be kept under, and their shape.
    next.controlsName = next.status.getName();
    next.keepValues = keptName == next.controlsName;
    controls.prepare (*next.controls);

    auto described = describe (next);
    const float createdRate = next.rate;

    offer.hand (next, swap, status, [this] (Candidate& candidate) {
        const juce::ScopedLock scope (lock);
        exchange (candidate);
    });
    controls.settle();
    facts = std::move (described);

    // A Sound host used without the processor's load lock may have been given another rate
    // while the sound was being created.
    if (createdRate != sampleRate.load())
    {
        const juce::ScopedLock swapping (swap.lock);
        const juce::ScopedLock scope (lock);
        recreate (sampleRate.load());
    }

    // next now holds the one that played, which the audio thread no longer reaches.
    if (next.instance != nullptr)
        SoundCreation::destroyQuietly (next.exports, next.instance);
    next.instance = nullptr;
    next.library.close();

    return isLoaded();
}

void SoundPlugin::refuse (const Candidate& next, int failure, const SwapMoment& swap)
{
    // A sound that cannot be loaded leaves nothing loaded, under the name it was asked for.
    const juce::ScopedLock scope (swap.lock);
    unload();
    status.setName (next.status.fullPath.isNotEmpty() ? next.status.fullPath : next.status.getName());
    status.code = failure;
    halted = failure == statusCrashed;
    debugCopies.clearConsole();
}

LoadFacts SoundPlugin::describe (Candidate& next)
{
    // What the window shows of it, read before it plays: the window reads this copy and
    // never calls into the sound that plays. A picture that faults halts the sound once it
    // plays, as any failed call does.
    LoadFacts described;
    described.loaded = true;
    described.debugBuild = ((next.version >> 24) & 1) != 0;
    next.pictureRead = SoundParts::readBackground (next.exports, next.status, described.background);
    SoundParts::read (next.exports, next.instance, (int) next.controls->count, described);
    return described;
}

bool SoundPlugin::takeOffer() noexcept
{
    if (! offer.isOffered())
        return false;

    // A message-thread call holding the host's lock (a queue update) leaves the offer to the
    // next block.
    const juce::ScopedTryLock scope (lock);
    if (! scope.isLocked())
        return false;

    return offer.take (status, [this] (Candidate& candidate) { exchange (candidate); });
}

void SoundPlugin::exchange (Candidate& other) noexcept
{
    // The candidate's status was named as setName names the host's, so the two swap whole.
    status.exchangeIdentity (other.status, true);
    library.swap (other.library);
    std::swap (exports, other.exports);
    std::swap (instance, other.instance);
    std::swap (channels, other.channels);
    std::swap (version, other.version);
    keptName.swapWith (other.controlsName);

    queue.clear();
    controls.commit (other.keepValues);
    takeRecords (*other.controls);
    debugCopies.clearConsole();
    faulted = false;
    status.code = other.pictureRead ? statusOk : statusCrashed;
    halted = ! other.pictureRead;
}

int SoundPlugin::prepare (Candidate& next)
{
    auto& named = next.status;
    juce::String path;
    if (LibraryOpening::open (named, next.library, path) != LibraryOpening::Result::opened)
        return statusLoadFailed;

    if (const int refused = SoundCreation::resolveExports (next.library, next.exports, named, path);
        refused != statusOk)
        return refused;

    MiniPlugin::GetVersionFunction getVersion = nullptr;
    ExportTable (next.library).resolve (getVersion, "getVersion");
    std::uint32_t word = 0;
    if (getVersion != nullptr
        && ! guardedRun (named, CallThread::message, "getVersion", entryOf (getVersion), [&] { word = getVersion(); }))
        return statusCrashed;

    next.version = word;
    next.rate = sampleRate.load();
    if (! SoundCreation::create (next.exports, next.rate, named, *next.controls, next.instance, next.channels))
        return named.code == statusCrashed ? statusCrashed : statusCreateFailed;

    return statusOk;
}

void SoundPlugin::unload()
{
    // Before the library the report's frame lies in is freed.
    CrashReport::printPending (status);

    MiniPlugin::Handle doomed = nullptr;
    Exports doomedExports;
    Platform::DynamicLibrary doomedLibrary;

    {
        const juce::ScopedLock scope (lock);
        doomed = instance;
        instance = nullptr;
        doomedExports = exports;
        exports = {};
        doomedLibrary = std::move (library);
        controls.unload();
        controlCount = 0;
        version = 0;
        queue.clear();
        status.loaded = false;
        status.library = nullptr;
        facts = {};
    }

    // Outside the lock: the sound's destructor and the library's may take their time.
    if (doomed != nullptr)
        SoundCreation::destroyQuietly (doomedExports, doomed);

    doomedLibrary.close();
}

void SoundPlugin::listMiniPlugins (juce::StringArray& list) { MiniPluginFolder::list (status, list); }

PluginStatus& SoundPlugin::getStatus()
{
    CrashReport::printPending (status);
    return status;
}

int SoundPlugin::getStatusCode()
{
    CrashReport::printPending (status);
    return status.code;
}

void SoundPlugin::clearStatus()
{
    status.code = statusOk;
    halted = false;
}

//==============================================================================
bool SoundPlugin::recreate (float rate)
{
    // The lock is held. The values go to the new instance wherever its controls still match.
    SoundCreation::destroyQuietly (exports, instance);
    instance = nullptr;

    MiniPlugin::Handle created = nullptr;
    int createdChannels = channels;
    if (! SoundCreation::create (exports, rate, status, *spareControls, created, createdChannels))
    {
        const int code = status.code;
        unload();
        status.code = code == statusCrashed ? statusCrashed : statusCreateFailed;
        if (code == statusCrashed)
            halted = true;
        return false;
    }

    instance = created;
    adopt (*spareControls, true);
    channels = createdChannels;
    faulted = false;
    sendChangedValues (CallThread::message);
    SoundParts::read (exports, instance, controlCount, facts);
    return true;
}

void SoundPlugin::setSampleRate (float rate)
{
    if (! isPlayableRate (rate) || rate == sampleRate.load())
        return;

    const juce::ScopedLock scope (lock);
    sampleRate = rate;
    if (instance != nullptr)
        recreate (rate);
}

//==============================================================================
bool SoundPlugin::process (const float** inputs, float** outputs, int numSamples)
{
    if (numSamples == 0)
        return true;

    if (numSamples < 0 || outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
        return false;

    // The debugger is attaching or detaching: this block is silent.
    if (! wait (0))
    {
        clearOutputs (outputs, numSamples);
        return true;
    }

    // A message-thread call holding the host's lock (a queue or record update) makes this
    // block silent rather than wait, as the processor does when its own lock is busy.
    const juce::ScopedTryLock scope (lock);
    if (! scope.isLocked())
    {
        clearOutputs (outputs, numSamples);
        release();
        return true;
    }

    bool ok = true;

    if (isAttached())
    {
        flushQueue();
        ok = runRoundTrip ({ inputs, outputs, numSamples, (double) sampleRate.load(), Debug::EventKind::process },
                           *this);
    }
    else if (instance == nullptr || halted.load())
    {
        // A halted sound is not called until its status is cleared. What was queued for it
        // meanwhile is still in the host's copy, whose differences from what the sound was
        // last sent go out with the first block it plays again.
        queue.clear();
        clearOutputs (outputs, numSamples);
    }
    else
    {
        if (exports.processWithInput == nullptr)
            clearOutputs (outputs, numSamples);

        ok = runSound (inputs, outputs, numSamples);
    }

    release();
    return ok;
}

bool SoundPlugin::runSound (const float** inputs, float** outputs, int numSamples)
{
    faulted = false;
    flushQueue();
    sendChangedValues (CallThread::audio);

    std::int32_t result = 0;
    if (! faulted)
    {
        const auto& from = exports;
        auto* sound = instance;
        if (from.processWithInput != nullptr)
            faulted = ! callSound (CallThread::audio, "MySound::process", entryOf (from.processWithInput),
                                   [&] { result = from.processWithInput (sound, inputs, outputs, numSamples); });
        else
            faulted = ! callSound (CallThread::audio, "MySound::process", entryOf (from.process),
                                   [&] { result = from.process (sound, outputs, numSamples); });
    }

    bool failed = faulted;
    if (! failed && result != 0)
    {
        CrashReport::postText (status, "Sound processing failed\n");
        failed = true;
    }

    for (int channel = 0; channel < channels && ! failed; ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (outputs[channel][i]))
            {
                CrashReport::postText (status, "Invalid Sound output\n");
                failed = true;
                break;
            }

    if (! failed)
    {
        if (channels == 1)
            std::copy_n (outputs[0], numSamples, outputs[1]);

        readBack (CallThread::audio);
        failed = faulted;
    }

    if (failed)
    {
        clearOutputs (outputs, numSamples);
        status.code = statusCrashed;
        halted = true;
        return false;
    }

    return true;
}

//==============================================================================
void SoundPlugin::getBackground (juce::MemoryBlock& picture)
{
    if (! SoundParts::readBackground (exports, status, picture))
        halted = true;
}

int SoundPlugin::getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console)
{
    DebugCopies::Request request (debugAudio, graph != nullptr ? &graph->graph : nullptr,
                                  graph != nullptr ? &graph->written : nullptr, console);
    auto* shared = getBlock();
    debugCopies.takeShared (shared != nullptr ? shared->get() : nullptr, request);

    // The audio thread asks for these after every block: a busy host lock skips the export,
    // and a halted sound is not called.
    const juce::ScopedTryLock scope (lock);
    if (! scope.isLocked() || request.isComplete() || instance == nullptr || halted.load()
        || exports.getDebugData == nullptr)
        return request.count;

    const auto& from = exports;
    auto* sound = instance;
    const float* foreignAudio = nullptr;
    std::int32_t foreignCount = 0;
    vemra::Graph* foreignGraph = nullptr;
    vemra::Console* foreignConsole = nullptr;

    // What the pointers lead to is copied into this host's own buffers (a changed graph
    // straight into the caller's destination) inside the guard. The block path asks after
    // every block, so a failure here is the audio thread's.
    if (! callSound (CallThread::audio, "getDebugData", entryOf (from.getDebugData), [&] {
            from.getDebugData (sound, &foreignAudio, &foreignCount, &foreignGraph, &foreignConsole);
            debugCopies.takeForeign (request, foreignAudio, foreignCount, foreignGraph, foreignConsole);
        }))
        return request.count;

    return debugCopies.finish (request);
}
} // namespace Engine
