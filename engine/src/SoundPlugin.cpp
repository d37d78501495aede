#include "engine/SoundPlugin.h"

#include "engine/GuardedCall.h"
#include "engine/IdentityCache.h"
#include "engine/MiniPluginFolder.h"
#include "engine/MiniPluginText.h"
#include "SoundParts.h"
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

namespace
{
// Longer paths are not looked for.
constexpr int maxPathLength = 1024;

template <typename Function>
const void* entryOf (Function* function)
{
    return reinterpret_cast<const void*> (function);
}

void clearOutputs (float** outputs, int numSamples)
{
    std::fill_n (outputs[0], numSamples, 0.0f);
    std::fill_n (outputs[1], numSamples, 0.0f);
}

template <std::uint32_t Size>
bool isTerminated (const MiniPlugin::Text<Size>& text)
{
    return std::memchr (text.string, 0, sizeof (text.string)) != nullptr;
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

template <typename Function>
bool SoundPlugin::callSound (CallThread thread, const char* label, const void* entry, Function&& function)
{
    if (guardedRun (status, thread, label, entry, std::forward<Function> (function)))
        return true;

    halted = true;
    return false;
}

SoundPlugin::SoundPlugin (float rate) : spareControls (std::make_unique<MiniPlugin::Parameters>())
{
    status.soundKind = true;
    status.effectKind = true;
    status.loaded = false;
    sending.reserve (ControlChangeQueue::capacity);
    identityCache.store (HostIdentity::sound, std::memory_order_relaxed);
    if (std::isfinite (rate) && rate > 0.0f)
        sampleRate = rate;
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
    next.status.setName (nameOrPath != nullptr              ? juce::String::fromUTF8 (nameOrPath)
                             : status.fullPath.isNotEmpty() ? status.fullPath
                                                            : status.getName());
    auto records = std::make_unique<MiniPlugin::Parameters>();
    next.controls = records.get();

    if (const int failure = prepare (next); failure != statusOk)
    {
        // A sound that cannot be loaded leaves nothing loaded, under the name it was asked for.
        const juce::ScopedLock scope (swap.lock);
        unload();
        status.setName (next.status.fullPath.isNotEmpty() ? next.status.fullPath : next.status.getName());
        status.code = failure;
        halted = failure == statusCrashed;
        debugCopies.clearConsole();
        return false;
    }

    // Everything that allocates or waits is done before the exchange, which the audio thread
    // may make: the name the host's controls will be kept under, and their shape.
    next.controlsName = next.status.getName();
    next.keepValues = keptName == next.controlsName;
    controls.prepare (*next.controls);

    // What the window shows of it, read before it plays: the window reads this copy and
    // never calls into the sound that plays. A picture that faults halts the sound once it
    // plays, as any failed call does.
    LoadFacts described;
    described.loaded = true;
    described.debugBuild = ((next.version >> 24) & 1) != 0;
    next.pictureRead = readBackground (next.exports, next.status, described.background);
    SoundParts::read (next.exports, next.instance, (int) next.controls->count, described);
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
        destroyQuietly (next.exports, next.instance);
    next.instance = nullptr;
    next.library.close();

    return isLoaded();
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
    std::swap (status.name, other.status.name);
    status.fullPath.swapWith (other.status.fullPath);
    std::swap (status.library, other.status.library);
    other.status.loaded = std::exchange (status.loaded, true);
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
    juce::File file;
    if (named.fullPath.isNotEmpty())
    {
        if (named.fullPath.length() < maxPathLength)
            file = juce::File (named.fullPath);
    }
    else
    {
        file = MiniPluginFolder::getLibraryFile (named.getName());
    }

    if (file == juce::File() || ! file.existsAsFile())
        return statusLoadFailed;

    // The loader's own words for a library of another machine are "No such file", so the
    // file is checked first, which also keeps files that are no library away from it.
    const auto path = file.getFullPathName();
    std::vector<std::string> exportNames;
    std::string notLoadable;
    if (! MiniPluginFolder::readExports (file, exportNames, &notLoadable))
    {
        std::cerr << "Could not load library (" << path << "): Error " << notLoadable << std::endl;
        return statusLoadFailed;
    }

    auto& opened = next.library;
    if (! opened.open (path.toStdString()))
        return statusLoadFailed;

    named.library = opened.getNativeHandle();

    // Resolved once here: the audio thread never looks a name up.
    auto& found = next.exports;
    bool complete = true;
    const auto resolve = [&opened] (auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (opened.getFunction (name));
        return function != nullptr;
    };
    const auto require = [&] (auto& function, const char* name) { complete = resolve (function, name) && complete; };

    MiniPlugin::GetABIVersionFunction getABIVersion = nullptr;
    require (getABIVersion, "getMiniPluginABIVersion");
    require (found.create, "soundCreate");
    require (found.destroy, "soundDestroy");
    require (found.onControl, "soundOnControl");
    require (found.onPreset, "soundOnPreset");
    require (found.process, "soundProcess");
    require (found.getControls, "getControls");
    require (found.getNumControls, "soundGetNumControls");
    require (found.getNumChannels, "soundGetNumChannels");
    require (found.getControlValue, "soundGetControlValue");
    require (found.getControlName, "soundGetControlName");
    require (found.getControlType, "soundGetControlType");
    require (found.getControlMin, "soundGetControlMin");
    require (found.getControlMax, "soundGetControlMax");
    require (found.getControlDefault, "soundGetControlDefault");

    std::uint32_t abi = 0;
    if (getABIVersion != nullptr
        && ! guardedRun (named, CallThread::message, "getMiniPluginABIVersion", entryOf (getABIVersion),
                         [&] { abi = getABIVersion(); }))
        return statusCrashed;

    if (! complete || abi != MiniPlugin::ABI_VERSION)
    {
        std::cout << "Refused mini plugin (" << path << "): it does not offer Sound ABI version 1" << std::endl;
        return statusOutdated;
    }

    resolve (found.processWithInput, "soundProcessWithInput");
    resolve (found.getNumPresets, "soundGetNumPresets");
    resolve (found.getPresetName, "soundGetPresetName");
    resolve (found.getControlMetadataVersion, "soundGetControlMetadataVersion");
    resolve (found.getControlScope, "soundGetControlScope");
    resolve (found.getControlScopeStart, "soundGetControlScopeStart");
    resolve (found.getControlScopeSize, "soundGetControlScopeSize");
    resolve (found.isControlInput, "soundIsControlInput");
    resolve (found.getDebugData, "getDebugData");
    resolve (found.getBackground, "getBackground");

    MiniPlugin::GetVersionFunction getVersion = nullptr;
    resolve (getVersion, "getVersion");
    std::uint32_t word = 0;
    if (getVersion != nullptr
        && ! guardedRun (named, CallThread::message, "getVersion", entryOf (getVersion), [&] { word = getVersion(); }))
        return statusCrashed;

    next.version = word;
    next.rate = sampleRate.load();
    if (! createAndValidate (next, next.rate, named))
        return named.code == statusCrashed ? statusCrashed : statusCreateFailed;

    return statusOk;
}

bool SoundPlugin::createAndValidate (Candidate& candidate, float rate, PluginStatus& callStatus)
{
    const auto& from = candidate.exports;
    MiniPlugin::Handle created = nullptr;

    if (! guardedRun (callStatus, CallThread::message, "soundCreate", entryOf (from.create),
                      [&] { created = from.create (rate); }))
        return false;

    if (created == nullptr)
    {
        callStatus.code = statusCreateFailed;
        return false;
    }

    candidate.instance = created;
    juce::String problem;
    if (! guardedRun (callStatus, CallThread::message, "soundCreate", entryOf (from.create),
                      [&] { problem = validate (candidate); }))
    {
        destroyQuietly (from, created);
        candidate.instance = nullptr;
        callStatus.code = statusCrashed;
        return false;
    }

    if (problem.isNotEmpty())
    {
        std::cout << "Refused mini plugin (" << callStatus.name << "): " << problem << std::endl;
        destroyQuietly (from, created);
        candidate.instance = nullptr;
        callStatus.code = statusCreateFailed;
        return false;
    }

    return true;
}

juce::String SoundPlugin::validate (Candidate& candidate)
{
    // Runs under a crash guard: every pointer here comes from the sound.
    const auto& from = candidate.exports;
    auto* sound = candidate.instance;
    const auto* record = from.getControls (sound);
    const int count = from.getNumControls (sound);
    const int soundChannels = from.getNumChannels (sound);

    if (record == nullptr)
        return "it hands out no controls";
    if (count < 0 || count > maxControls || (std::uint32_t) count != record->count)
        return "it counts " + juce::String (count) + " controls, its record " + juce::String (record->count);
    if (soundChannels != 1 && soundChannels != 2)
        return "it has " + juce::String (soundChannels) + " channels";
    if (record->groups.count > MiniPlugin::MAX_GROUPS)
        return "it declares " + juce::String (record->groups.count) + " control groups (at most "
            + juce::String (MiniPlugin::MAX_GROUPS) + ")";

    for (int i = 0; i < count; ++i)
    {
        const auto& control = record->items[i];
        const auto which = "control " + juce::String (i);

        if (control.type > MiniPlugin::Parameter::WHEEL)
            return which + " has an unknown type";
        if (control.options.count > MiniPlugin::MAX_OPTIONS)
            return which + " has too many options";
        if (! std::isfinite (control.min) || ! std::isfinite (control.max) || ! std::isfinite (control.initial))
            return which + " has a range or default that is not finite";
        if (control.min > control.max)
            return which + " has a range that runs downwards";
        if (! isTerminated (control.name))
            return which + " has an unterminated name";

        const char* name = from.getControlName (sound, i);
        if (name == nullptr || ! (control.name == name))
            return which + " is named differently by its export";
        if (from.getControlType (sound, i) != control.type)
            return which + " has another type in its export";
        if (from.getControlMin (sound, i) != control.min || from.getControlMax (sound, i) != control.max)
            return which + " has another range in its exports";
        if (from.getControlDefault (sound, i) != control.initial)
            return which + " has another default in its export";

        for (std::uint32_t option = 0; option < control.options.count; ++option)
            if (! isTerminated (control.options.items[option]))
                return which + " has an unterminated option " + juce::String (option);
    }

    // The window prints the group names; a group that is not terminated is not read.
    for (std::uint32_t group = 0; group < record->groups.count; ++group)
        if (! isTerminated (record->groups.items[group].name))
            return "control group " + juce::String (group) + " has an unterminated name";

    auto& copy = *candidate.controls;
    std::copy_n (record->items, count, copy.items);
    copy.count = (std::uint32_t) count;
    copy.groups.count = record->groups.count;
    std::copy_n (record->groups.items, record->groups.count, copy.groups.items);
    candidate.channels = soundChannels;

    for (int i = 0; i < count; ++i)
        if (const float value = from.getControlValue (sound, i); std::isfinite (value))
            copy.items[i].value = value;

    return {};
}

void SoundPlugin::destroyQuietly (const Exports& from, MiniPlugin::Handle sound)
{
    // A failing destroy is ignored: the sound is forgotten either way.
    Platform::Fault fault;
    Platform::CrashGuard::call ([&] { from.destroy (sound); }, fault);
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
        destroyQuietly (doomedExports, doomed);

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
    destroyQuietly (exports, instance);
    instance = nullptr;

    Candidate candidate;
    candidate.exports = exports;
    candidate.controls = spareControls.get();
    if (! createAndValidate (candidate, rate, status))
    {
        const int code = status.code;
        unload();
        status.code = code == statusCrashed ? statusCrashed : statusCreateFailed;
        if (code == statusCrashed)
            halted = true;
        return false;
    }

    instance = candidate.instance;
    adopt (*spareControls, true);
    channels = candidate.channels;
    faulted = false;
    sendChangedValues (CallThread::message);
    SoundParts::read (exports, instance, controlCount, facts);
    return true;
}

void SoundPlugin::setSampleRate (float rate)
{
    if (! std::isfinite (rate) || rate <= 0.0f || rate == sampleRate.load())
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
void SoundPlugin::sendToSound (int index, float value, CallThread thread)
{
    lastSent[(size_t) index] = value;

    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Debug::EventKind::control, (std::uint32_t) index, Debug::floatWord (value)));
        return;
    }

    const auto& from = exports;
    auto* sound = instance;
    std::int32_t result = 0;
    if (! callSound (thread, "MySound::onControl", entryOf (from.onControl),
                     [&] { result = from.onControl (sound, (std::int32_t) index, value); }))
        faulted = true;
    else if (result != 0)
        status.code = statusExportMissing;
}

void SoundPlugin::flushQueue()
{
    // The lock is held (the audio thread, or a re-creation).
    ControlChange change;
    while (queue.pop (change))
        sendToSound (change.index, controls.clamp (change.index, change.value), CallThread::audio);
}

void SoundPlugin::sendChangedValues (CallThread thread)
{
    // A value that changed without passing through the queue (a load that kept it, a full
    // queue) still reaches the sound before it runs.
    for (int i = 0; i < controlCount && ! faulted; ++i)
        if (const float stored = controls.valueAt (i); stored != lastSent[(size_t) i])
            sendToSound (i, controls.clamp (i, stored), thread);
}

ControlChange SoundPlugin::flushQueueFromMessageThread()
{
    ControlChange change, last { -1, 0.0f };
    {
        const juce::ScopedLock scope (lock);
        while (queue.pop (change))
            sending.push_back (change);
    }

    // Sent without the lock: the caller keeps the audio thread away from the sound.
    for (auto& waiting : sending)
    {
        last = { waiting.index, controls.clamp (waiting.index, waiting.value) };
        sendToSound (last.index, last.value);
    }
    sending.clear();
    return last;
}

void SoundPlugin::readBack (CallThread thread)
{
    if (instance == nullptr)
        return;

    std::array<float, maxControls> values {};
    const int count = controlCount;
    const auto& from = exports;
    auto* sound = instance;

    if (! callSound (thread, "MySound::getControlValue", entryOf (from.getControlValue), [&] {
            for (int i = 0; i < count; ++i)
                values[(size_t) i] = from.getControlValue (sound, i);
        }))
    {
        faulted = true;
        return;
    }

    // A value the sound changed itself comes back, unless a newer one arrived meanwhile
    // (that one is queued and reaches the sound before its next block).
    for (int i = 0; i < count; ++i)
    {
        const float value = values[(size_t) i];
        if (! std::isfinite (value) || value == lastSent[(size_t) i])
            continue;

        controls.replaceIfUnchanged (i, lastSent[(size_t) i], value);
        lastSent[(size_t) i] = value;
    }
}

//==============================================================================
void SoundPlugin::onControl (int index, float value)
{
    if (instance == nullptr || index < 0 || index >= controlCount || ! std::isfinite (value))
        return;

    controls.set (index, value, false);
    const float stored = controls.valueAt (index);
    const auto lastSentChange = flushQueueFromMessageThread();

    if (lastSentChange.index != index || lastSentChange.value != stored)
        sendToSound (index, stored);
}

void SoundPlugin::setControlValue (int index, float value, bool normalised)
{
    // Clamped either way: a host's state may hold any number, and the copy shown to the
    // window and the host never leaves the control's range.
    float stored = 0.0f, previous = 0.0f;
    if (! controls.set (index, value, normalised, &stored, &previous))
        return;

    // A change that finds the queue full is dropped: the value goes back to what it was,
    // unless a newer change arrived meanwhile.
    if (! queue.push ({ index, stored }))
    {
        controls.replaceIfUnchanged (index, stored, previous);
        status.code = statusExportMissing;
    }
}

int SoundPlugin::getNumQueued() { return queue.size(); }

void SoundPlugin::onPreset (int index)
{
    if (instance == nullptr || index < 0)
        return;

    faulted = false;
    flushQueueFromMessageThread();

    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Debug::EventKind::preset, (std::uint32_t) index));
        return;
    }

    const auto& from = exports;
    auto* sound = instance;
    std::int32_t result = 0;
    if (! callSound (CallThread::message, "MySound::onPreset", entryOf (from.onPreset),
                     [&] { result = from.onPreset (sound, (std::int32_t) index); }))
        return;

    if (result != 0)
        status.code = statusExportMissing;

    readBack();
}

void SoundPlugin::selectPreset (int index)
{
    if (index >= 0 && index < getNumPresets())
        onPreset (index);
}

int SoundPlugin::getNumPresets()
{
    if (instance == nullptr || exports.getNumPresets == nullptr)
        return 0;

    const auto& from = exports;
    auto* sound = instance;
    std::int32_t count = 0;
    if (! callSound (CallThread::message, "MySound::getNumPresets", entryOf (from.getNumPresets),
                     [&] { count = from.getNumPresets (sound); }))
        return 0;

    return std::clamp<int> (count, 0, maxPresets);
}

juce::String SoundPlugin::getPresetName (int index)
{
    if (instance == nullptr || exports.getPresetName == nullptr || index < 0 || index >= getNumPresets())
        return {};

    const auto& from = exports;
    auto* sound = instance;
    char copy[MiniPlugin::CAPTION_LENGTH + 1] {};
    if (! callSound (CallThread::message, "MySound::getPresetName", entryOf (from.getPresetName), [&] {
            if (const char* name = from.getPresetName (sound, (std::int32_t) index); name != nullptr)
                std::memcpy (copy, name, strnlen (name, MiniPlugin::CAPTION_LENGTH));
        }))
        return {};

    return MiniPluginText::toString (copy, sizeof (copy));
}

void SoundPlugin::getPresetNames (juce::StringArray& list)
{
    list.clear();

    for (int i = 0; i < getNumPresets(); ++i)
        list.add (getPresetName (i));
}

//==============================================================================
bool SoundPlugin::copyControls (MiniPlugin::Parameters& into) { return controls.copyTo (into); }

void SoundPlugin::adopt (const MiniPlugin::Parameters& accepted, bool keepValues)
{
    // The lock is held.
    controls.adopt (accepted, keepValues);
    takeRecords (accepted);
}

void SoundPlugin::takeRecords (const MiniPlugin::Parameters& accepted) noexcept
{
    // The sound starts with the values its record holds; those the host keeps reach it
    // through sendChangedValues.
    controlCount = (int) std::min<std::uint32_t> (accepted.count, MiniPlugin::MAX_PARAMETERS);
    for (int i = 0; i < maxControls; ++i)
        lastSent[(size_t) i] = i < controlCount ? accepted.items[i].value : 0.0f;
}

int SoundPlugin::getNumControls() { return controls.size(); }

float SoundPlugin::getControlValue (int index, bool normalised) { return controls.get (index, normalised); }

juce::String SoundPlugin::getControlName (int index) { return controls.name (index); }

juce::String SoundPlugin::getControlText (int index) { return juce::String (getControlValue (index, false), 2); }

float SoundPlugin::getDebugControl (int index) { return getControlValue (index, false); }

void SoundPlugin::setDebugControl (int index, float value) { controls.set (index, value, false); }

//==============================================================================
void SoundPlugin::getBackground (juce::MemoryBlock& picture)
{
    if (! readBackground (exports, status, picture))
        halted = true;
}

bool SoundPlugin::readBackground (const Exports& from, PluginStatus& callStatus, juce::MemoryBlock& picture)
{
    picture.reset();

    if (from.getBackground == nullptr)
        return true;

    const char* data = nullptr;
    std::int32_t size = 0;
    juce::String text;

    // The text is read, bounded by the size it claims, inside the guard.
    if (! guardedRun (callStatus, CallThread::message, "getBackground", entryOf (from.getBackground), [&] {
            from.getBackground (&data, &size);
            if (data != nullptr && size > 1)
                text = juce::String::fromUTF8 (data, (int) strnlen (data, (size_t) size));
        }))
        return false;

    juce::MemoryOutputStream decoded;
    if (text.isNotEmpty() && juce::Base64::convertFromBase64 (decoded, text))
        picture.append (decoded.getData(), decoded.getDataSize());
    return true;
}

int SoundPlugin::getDebugData (const float** debugAudio, vemra::Graph** graph, vemra::Console** console)
{
    DebugCopies::Request request (debugAudio, graph, console);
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

    // What the pointers lead to is copied into this host's own buffers inside the guard. The
    // block path asks after every block, so a failure here is the audio thread's.
    if (! callSound (CallThread::audio, "getDebugData", entryOf (from.getDebugData), [&] {
            from.getDebugData (sound, &foreignAudio, &foreignCount, &foreignGraph, &foreignConsole);
            debugCopies.takeForeign (request, foreignAudio, foreignCount, foreignGraph, foreignConsole);
        }))
        return request.count;

    return debugCopies.finish (request);
}
