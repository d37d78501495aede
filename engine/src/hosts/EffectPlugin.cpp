#include "engine/hosts/EffectPlugin.h"

#include "records/ControlRecords.h"
#include "engine/hosts/GuardedCall.h"
#include "engine/identity/IdentityCache.h"
#include "hosts/LegacyCalls.h"
#include "platform/Log.h"

#include <cerrno>
#include <utility>

namespace Engine
{
EffectPlugin::EffectPlugin (const char* initialName)
{
    status.soundKind = false;
    status.effectKind = true;
    status.loaded = false;
    status.setName (initialName != nullptr ? initialName : "MyEffect");
    identityCache.store (HostIdentity::effect);
    if (initialName != nullptr)
        load (initialName, true);
}

EffectPlugin::~EffectPlugin()
{
    wait (-1);
    unload();
    release();
}

bool EffectPlugin::isSupportedVersion (std::uint32_t word) { return LegacyCalls::isSupportedVersion (word); }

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
    Candidate next;
    nameCandidate (next.status, nameOrPath);

    if (const int failure = prepare (next, quiet); failure != statusOk)
    {
        // Only loads and unloads, which never overlap, replace the object: it can be read
        // here, and what plays keeps playing without the blocks being kept from the lock.
        if (object != nullptr)
        {
            keepPlayingAfter (failure);
            return false;
        }

        const juce::ScopedLock lock (swap.lock);
        forgetFailedLoad (failure, next.status);
        return false;
    }

    // Everything that allocates or waits is done before the exchange, which the audio
    // thread may make: the name the host's controls will be kept under, and their shape.
    next.controlsName = next.status.getName();
    next.keepValues = prepareControls (*next.object, next.controlsName);

    LoadFacts fresh = readFacts (next.exports, next.version, next.status);

    offer.hand (next, swap, status, [this] (Candidate& candidate) { exchange (candidate); });
    controls.settle();
    facts = std::move (fresh);

    // next now holds the one that played.
    destroy (next);

    noteMissingDebugData();

    return true;
}

int EffectPlugin::prepare (Candidate& next, bool quiet)
{
    juce::String path;
    if (const int failure = openAndResolve (next.status, next.library, next.exports, next.version, path, quiet);
        failure != statusOk)
        return failure;

    return createObject (next, juce::File (path));
}

int EffectPlugin::createObject (Candidate& next, const juce::File& file)
{
    void* created = nullptr;
    const float rate = (float) hostRate;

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
        Platform::Log::out (next.status.shown (
            ("Refused mini plugin (" + file.getFullPathName() + "): " + problem + "\n").toStdString()));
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
    // Alike in shape to the Sound host's exchange, but each swaps what its own candidate
    // holds (a Sound also its instance, channels and queue), so the two stay apart.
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

    destroyObject (gone.status, gone.exports, doomed, false);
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
        destroyObject (status, exports, doomed, true);
    }

    status.loaded = false;
    exports = {};
    facts = {};
    closeLibrary();
}

//==============================================================================
void EffectPlugin::setSampleRate (float rate)
{
    if (! isPlayableRate (rate))
        return;

    hostRate = rate;
    tellRate (rate);
}
} // namespace Engine
