#include "engine/hosts/EffectPlugin.h"

#include "records/ControlRecords.h"
#include "engine/hosts/GuardedCall.h"
#include "engine/hosts/MiniPluginAlerts.h"
#include "engine/identity/IdentityCache.h"
#include "hosts/ExportTable.h"
#include "hosts/LegacyCalls.h"
#include "hosts/LibraryOpening.h"
#include "platform/Log.h"

#include <vemra/console.h>
#include <vemra/foreigngraph.h>
#include <vemra/graph.h>

#include <cerrno>
#include <utility>

namespace Engine
{
namespace
{
const char* const alertTitle = "Effect Belmor";

const char* const notFoundWarning =
    "Could not find mini plugin. Check that the mini plugin (e.g. MyEffect.so)\n"
    "exists in the build folder of your Vemra Projects folder. If coding/debugging, these\n"
    "files are in the ../build folder adjacent to your MyEffect folder.\n";

const char* const loadFailedWarning =
    "Could not load mini plugin. The .so file was found, but failed to initialise.\n"
    "This is normally a result of code errors; check initialising code, global variables,\n"
    "array access, and pointer usage. This is not generally an issue in process().\n";

const LegacyCalls::LoadWarnings warnings { alertTitle, notFoundWarning, loadFailedWarning };
} // namespace

EffectPlugin::EffectPlugin()
{
    status.soundKind = false;
    status.effectKind = true;
    status.loaded = false;
    status.setName ("MyEffect");
    identityCache.store (HostIdentity::effect);
    load ("MyEffect", true);
}

EffectPlugin::~EffectPlugin()
{
    wait (-1);
    unload();
    release();
}

bool EffectPlugin::isSupportedVersion (std::uint32_t word) { return LegacyCalls::isSupportedVersion (word); }

//==============================================================================
bool EffectPlugin::process (const float** inputs, float** outputs, int numSamples)
{
    if (! wait (0))
        return true;

    bool ok = true;

    // A missing process export is reported (status 6) by the first block only; the blocks
    // after it pass through until the status is cleared or another library is loaded.
    const bool reportedMissing = exports.process == nullptr && status.code == statusExportMissing;

    if (isAttached())
        ok = runRoundTrip ({ inputs, outputs, numSamples, sampleRate, Debug::EventKind::process }, *this);
    else if (canCall() && ! reportedMissing)
    {
        pushValues();
        ok = guardedCall (status, CallThread::audio, exports.process, "MyEffect::process", object, inputs, outputs,
                          (std::int32_t) numSamples)
            == statusOk;
        if (ok)
            takeBackValues();
    }
    else
        LegacyCalls::passThrough (inputs, outputs, numSamples);

    release();
    return ok;
}

void EffectPlugin::onControl (int index, float value)
{
    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Debug::EventKind::control, (std::uint32_t) index, Debug::floatWord (value)));
        return;
    }

    if (canCall())
    {
        pushValues();
        guardedCall (status, CallThread::message, exports.onControl, "MyEffect::onControl", object,
                     (std::int32_t) index, value);
        if (canCall())
            takeBackValues();
    }
}

void EffectPlugin::onPreset (int index)
{
    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Debug::EventKind::preset, (std::uint32_t) index));
        return;
    }

    if (canCall())
    {
        pushValues();
        guardedCall (status, CallThread::message, exports.onPreset, "MyEffect::onPreset", object, (std::int32_t) index);
        if (canCall())
            takeBackValues();
    }
}

float EffectPlugin::getDebugControl (int index) { return getControlValue (index, false); }

void EffectPlugin::setDebugControl (int index, float value) { controls.set (index, value, false); }

//==============================================================================
bool EffectPlugin::load (const char* nameOrPath, bool quiet)
{
    // The caller keeps the audio thread away already (the processor's lock, or nothing
    // plays yet), so the exchange needs no lock of its own and waits for no block.
    juce::CriticalSection unshared;
    return loadBeside (nameOrPath, quiet, { unshared, 0.0 });
}

bool EffectPlugin::loadBeside (const char* nameOrPath, bool quiet, const SwapMoment& swap)
{
    // A waiting report is printed before the name and the library it speaks of change.
    CrashReport::printPending (status);

    Candidate next;
    next.status.soundKind = false;
    next.status.effectKind = true;
    next.status.setName (LibraryOpening::nameToLoad (nameOrPath, status));

    if (const int failure = prepare (next, quiet); failure != statusOk)
    {
        // Only loads and unloads, which never overlap, replace the object: it can be read here.
        if (object != nullptr)
        {
            // What plays keeps playing; a fault while the new one started does not halt it.
            // Only the status changes, an atomic: the blocks are not kept from the lock.
            if (failure != statusNotFound && failure != statusLoadFailed)
                status.code = failure == statusCrashed ? statusCreateFailed : failure;
            return false;
        }

        // Nothing plays: the host takes the name it was asked for, as a load always has.
        const juce::ScopedLock lock (swap.lock);
        status.setName (next.status.fullPath.isNotEmpty() ? next.status.fullPath : next.status.getName());
        status.loaded = false;
        exports = {};
        version = 0;
        facts = {};
        closeLibrary();
        // A file that is missing or no library is said by the warning and the error line;
        // the status code speaks of mini-plugins that were loaded.
        if (failure == statusLoadFailed)
            status.code = statusOk;
        else if (failure != statusNotFound)
            status.code = failure;
        return false;
    }

    // Everything that allocates or waits is done before the exchange, which the audio
    // thread may make: the name the host's controls will be kept under, and their shape.
    next.controlsName = next.status.getName();
    next.keepValues = prepareControls (*next.object, next.controlsName);

    // What the window shows of it, read while it does not play yet: the window reads this
    // copy and never calls into the mini-plugin that plays.
    LoadFacts fresh;
    fresh.loaded = true;
    fresh.debugBuild = ((next.version >> 24) & 1) != 0;
    LegacyCalls::readBackground (next.exports.getBackground, next.status, fresh.background);

    offer.hand (next, swap, status, [this] (Candidate& candidate) { exchange (candidate); });
    controls.settle();
    facts = std::move (fresh);

    // next now holds the one that played.
    destroy (next);

    // Said here, once per load, rather than by the block path, which asks for debug data
    // after every block and may not print.
    if (exports.getDebugData == nullptr)
        CrashReport::noteMissingExport (status, "getDebugData()");

    return true;
}

int EffectPlugin::prepare (Candidate& next, bool quiet)
{
    juce::String path;
    auto& found = next.exports;
    if (const int failure = LegacyCalls::openSupported (next.status, next.library, found.getVersion, next.version, path,
                                                        quiet, warnings);
        failure != statusOk)
        return failure;

    // Every export is optional here: a missing one is said where it is called.
    ExportTable table (next.library);
    table.resolve (found.create, "effectCreate");
    table.resolve (found.destroy, "effectDestroy");
    table.resolve (found.process, "effectProcess");
    table.resolve (found.onControl, "effectOnControl");
    table.resolve (found.onPreset, "effectOnPreset");
    table.resolve (found.getBackground, "getBackground");
    table.resolve (found.getDebugData, "getDebugData");

    return createObject (next, juce::File (path));
}

int EffectPlugin::createObject (Candidate& next, const juce::File& file)
{
    void* created = nullptr;
    const float rate = (float) sampleRate;

    if (next.exports.create == nullptr)
        Platform::Log::out ("Could not create effect (" + std::string (next.status.name) + "):\n "
                            + std::to_string (errno));
    else
        guardedRun (next.status, CallThread::message, "effectCreate", entryOf (next.exports.create),
                    [&] { created = next.exports.create (rate); });

    next.object = static_cast<MiniPlugin::Effect*> (created);
    next.objectRate = rate;
    if (next.object == nullptr)
        return statusCreateFailed;

    // Records that do not hold what they claim would be read out of bounds by every host
    // and window that shows them: such a mini-plugin is not kept.
    if (const auto problem = MiniPlugin::ControlRecords::check (next.object->parameters, next.object->presets);
        problem.isNotEmpty())
    {
        Platform::Log::out (("Refused mini plugin (" + file.getFullPathName() + "): " + problem + "\n").toStdString());
        destroy (next);
        return statusCreateFailed;
    }

    // The type test reads the object's type information inside the mini-plugin.
    MiniPlugin::Synth* asSynth = nullptr;
    auto* effect = next.object;
    if (! guardedRun (next.status, CallThread::message, "effectCreate", entryOf (next.exports.create),
                      [&] { asSynth = dynamic_cast<MiniPlugin::Synth*> (effect); }))
    {
        destroy (next);
        return statusCreateFailed;
    }

    next.synth = asSynth;
    return statusOk;
}

bool EffectPlugin::takeOffer() noexcept
{
    return offer.take (status, [this] (Candidate& candidate) { exchange (candidate); });
}

void EffectPlugin::exchange (Candidate& other) noexcept
{
    // The candidate's status was named as setName names the host's, so the two swap whole.
    status.exchangeIdentity (other.status, false);
    library.swap (other.library);
    std::swap (exports, other.exports);
    std::swap (version, other.version);
    std::swap (object, other.object);
    std::swap (synth, other.synth);
    std::swap (objectRate, other.objectRate);
    keptName.swapWith (other.controlsName);

    debugCopies.clearConsole();
    commitControls (other.keepValues);
    status.code = statusOk;
}

void EffectPlugin::destroy (Candidate& gone)
{
    if (gone.object == nullptr)
        return;

    auto* doomed = gone.object;
    gone.object = nullptr;
    gone.synth = nullptr;

    if (gone.exports.destroy == nullptr)
        Platform::Log::out ("Could not destroy effect (" + std::string (gone.status.name) + "):\n "
                            + std::to_string (errno));
    else
        guardedRun (gone.status, CallThread::message, "effectDestroy", entryOf (gone.exports.destroy),
                    [&] { gone.exports.destroy (doomed); });
}

void EffectPlugin::unload()
{
    // Before the library the report's frame lies in is freed.
    CrashReport::printPending (status);

    if (object != nullptr)
    {
        forgetControls();
        auto* doomed = object;
        object = nullptr;
        synth = nullptr;

        if (exports.destroy == nullptr)
        {
            Platform::Log::out ("Could not destroy effect (" + std::string (status.name) + "):\n "
                                + std::to_string (errno));
            status.code = statusDestroyFailed;
        }
        else if (! guardedRun (status, CallThread::message, "effectDestroy", entryOf (exports.destroy),
                               [&] { exports.destroy (doomed); }))
        {
            status.code = statusDestroyFailed;
        }
    }

    status.loaded = false;
    exports = {};
    facts = {};
    closeLibrary();
}

PluginStatus& EffectPlugin::getStatus()
{
    CrashReport::printPending (status);
    return status;
}

int EffectPlugin::getStatusCode()
{
    CrashReport::printPending (status);
    return status.code;
}

//==============================================================================
void EffectPlugin::setSampleRate (float rate)
{
    sampleRate = rate;

    // Compared with what the object was last told, so that a rate that changed while it was
    // halted still reaches it once it runs again.
    if (! canCall() || rate == objectRate)
        return;

    objectRate = rate;
    auto* effect = object;
    pushValues();
    // The block path tells the rate before every block, so a failure here is reported as
    // the audio thread's, whichever thread called.
    if (guardedRun (status, CallThread::audio, "MyEffect::setSampleRate", nullptr,
                    [effect, rate] { effect->setSampleRate (rate); }))
        takeBackValues();
}

void EffectPlugin::getBackground (juce::MemoryBlock& picture)
{
    LegacyCalls::refreshBackground (exports.getBackground, library.isOpen(), status, "effect", picture);
}

int EffectPlugin::getDebugData (const float** debugAudio, GraphDestination* graph, vemra::Console** console)
{
    return LegacyCalls::readDebugData (debugCopies, getBlock(), canCall(), exports.getDebugData, object, status,
                                       debugAudio, graph, console);
}
} // namespace Engine
