/*
 * Plays a synth mini-plugin through a juce::Synthesiser that has a fixed set of voices and one
 * SimpleSound. load builds a Candidate (library, exports, version, object) apart from the synth
 * that is playing, and swaps it in only after every step has succeeded. The swap unloads the old
 * object, binds each voice to the new object's note at the same index, and commits the controls.
 * Every voice holds references to this object's status and to exports.notes, so assigning exports
 * changes what each voice calls. unload unbinds every voice before it destroys the object.
 */
#include "engine/hosts/SynthPlugin.h"

#include "engine/hosts/GuardedCall.h"
#include "engine/hosts/SimpleSound.h"
#include "engine/identity/IdentityCache.h"
#include "hosts/ExportTable.h"
#include "hosts/SynthWaveFiles.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Engine
{
/** A library being made ready, with its object; its status names it for the reports. */
struct SynthPlugin::Candidate
{
    PluginStatus status;
    Platform::DynamicLibrary library;
    SynthExports exports;
    std::uint32_t version = 0;
    // The candidate holds this until load hands it to the synth; load then sets it back to nullptr
    // so the candidate no longer refers to it.
    MiniPlugin::Synth* object = nullptr;
};

SynthPlugin::SynthPlugin (const char* initialName)
{
    status.soundKind = false;
    status.effectKind = false;
    status.loaded = false;
    // With no name given, the status is named "MySynth" and nothing is loaded, so no note object
    // is bound to any voice.
    status.setName (initialName != nullptr ? initialName : "MySynth");
    identityCache.store (HostIdentity::synth);

    // Each voice shares status and exports.notes by reference, so a later assignment to exports
    // reaches every voice without rebinding.
    for (int i = 0; i < numVoices; ++i)
        hostVoices[(size_t) i] = new SynthPluginVoice (i, status, exports.notes);

    // A voice takes the synthesiser's rate as it is added, and its fallback tone divides by
    // it: the rate comes first (a change of rate turns every voice's note off, so the voices
    // exist by then).
    setCurrentPlaybackSampleRate (hostRate);
    addSound (new SimpleSound());
    // addVoice gives the voices to juce::Synthesiser to own, and hostVoices keeps plain pointers
    // to the same voices for direct calls; they are added from the last index down.
    for (int i = numVoices; --i >= 0;)
        addVoice (hostVoices[(size_t) i]);

    if (initialName != nullptr)
        load (initialName, true);
}

SynthPlugin::~SynthPlugin()
{
    // Waits with no time limit before tearing down. unload then unbinds the voices and destroys
    // the object, and release lets waiters go.
    wait (-1);
    unload();
    release();
}

//==============================================================================
bool SynthPlugin::load (const char* nameOrPath, bool quiet)
{
    // The new synth is built entirely inside the candidate, so until the swap below the playing
    // synth is untouched.
    Candidate next;
    nameCandidate (next.status, nameOrPath);

    // If a synth is already playing, the failure goes to keepPlayingAfter; otherwise
    // forgetFailedLoad gets it along with the candidate's status. Either way the candidate is
    // dropped and false is returned.
    if (const int failure = prepare (next, quiet); failure != statusOk)
    {
        if (object != nullptr)
            keepPlayingAfter (failure);
        else
            forgetFailedLoad (failure, next.status);
        return false;
    }

    const auto controlsName = next.status.getName();
    // The controls are prepared against the new object while the old one still exists; keepValues
    // is passed to commitControls after the swap.
    const bool keepValues = prepareControls (*next.object, controlsName);

    LoadFacts fresh = readFacts (next.exports, next.version, next.status);

    // The one that played goes first: its notes leave the voices before its object does,
    // and no voice stays sounding over a note object the new synth never started.
    unload();
    for (auto* voice : hostVoices)
        voice->killNote();

    // unload has already closed the old library, so the swap moves the new library in and leaves
    // the closed one in the candidate.
    status.exchangeIdentity (next.status, true);
    library.swap (next.library);
    exports = next.exports;
    version = next.version;
    object = synth = next.object;
    facts = std::move (fresh);
    // The object was created at hostRate (see createObject), so that is the rate it currently has.
    objectRate = (float) hostRate;
    keptName = controlsName;
    next.object = nullptr;

    // Voice i is bound to note i of the new object, after unload cleared every voice's binding.
    for (int i = 0; i < numVoices; ++i)
        hostVoices[(size_t) i]->setNote (object->notes[i]);

    debugCopies.clearConsole();
    commitControls (keepValues);
    controls.settle();
    status.code = statusOk;

    noteMissingDebugData();

    return true;
}

// Opens the library and resolves its common exports, then resolves the five note entry points by
// name, then creates the object. The code of the first step that fails is returned.
int SynthPlugin::prepare (Candidate& next, bool quiet)
{
    juce::String path;
    if (const int failure = openAndResolve (next.status, next.library, next.exports, next.version, path, quiet);
        failure != statusOk)
        return failure;

    auto& found = next.exports;
    ExportTable table (next.library);
    table.resolve (found.notes.start, "noteOnStart");
    table.resolve (found.notes.stop, "noteOnStop");
    table.resolve (found.notes.pitchWheel, "noteOnPitchWheel");
    table.resolve (found.notes.controlChange, "noteOnControlChange");
    table.resolve (found.notes.process, "noteProcess");

    return createObject (next, juce::File (path));
}

int SynthPlugin::createObject (Candidate& next, const juce::File& file)
{
    void* created = nullptr;
    // The rate is read once, so the create call and the later objectRate see the same value.
    const float rate = (float) hostRate;

    {
        // The wave files exist only inside this scope, so they are removed as soon as the create
        // call returns, whatever happened in it.
        const SynthWaveFiles waveFiles;

        if (next.exports.create == nullptr)
            Platform::Log::out ("Could not load synth (" + std::string (next.status.name) + "):\n "
                                + std::to_string (errno) + "\n");
        else
            guardedRun (next.status, CallThread::message, "synthCreate", entryOf (next.exports.create),
                        [&] { created = next.exports.create (rate); });
    }

    // A synth that creates nothing would only ever play the fallback tone while the build
    // said it succeeded: it is refused as failing to initialise.
    next.object = static_cast<MiniPlugin::Synth*> (created);
    if (next.object == nullptr)
        return statusCreateFailed;

    // A non-empty problem from checking the parameter and preset records refuses the object: it is
    // destroyed and statusCreateFailed is returned.
    if (const auto problem = MiniPlugin::ControlRecords::check (next.object->parameters, next.object->presets);
        problem.isNotEmpty())
    {
        Platform::Log::out (next.status.shown (
            ("Refused mini plugin (" + file.getFullPathName() + "): " + problem + "\n").toStdString()));
        // std::exchange clears next.object before destruction, so the candidate never holds a
        // destroyed object.
        destroyObject (next.status, next.exports, std::exchange (next.object, nullptr), false);
        return statusCreateFailed;
    }

    return statusOk;
}

void SynthPlugin::unload()
{
    // Pending crash reports are printed against the status of the synth that played.
    CrashReport::printPending (status);

    // No voice may reach into the object once it is gone.
    for (auto* voice : hostVoices)
        voice->setNote (nullptr);

    if (object != nullptr)
    {
        // forgetControls runs while the object still exists. object and synth are cleared before
        // destroyObject, so nothing reaches the object during its destruction.
        forgetControls();
        auto* doomed = std::exchange (object, nullptr);
        synth = nullptr;
        destroyObject (status, exports, doomed, true);
    }

    // This reset runs whether or not an object existed, leaving exports, version and facts empty
    // and the library closed.
    status.loaded = false;
    exports = {};
    version = 0;
    facts = {};
    closeLibrary();
}

//==============================================================================
void SynthPlugin::setSampleRate (float rate)
{
    // A rate that isPlayableRate refuses leaves hostRate, the object and the voices unchanged.
    if (! isPlayableRate (rate))
        return;

    hostRate = rate;
    tellRate (rate);
    setCurrentPlaybackSampleRate (rate);
}

void SynthPlugin::attach (Debug::SharedMemory<Debug::State>* sharedBlock)
{
    Debug::Instance::attach (sharedBlock);
    for (auto* voice : hostVoices)
        voice->attach (sharedBlock);
}

// An index outside 0 to numVoices - 1 is ignored.
void SynthPlugin::endVoice (int voice)
{
    if (voice >= 0 && voice < numVoices)
        hostVoices[(size_t) voice]->killNote();
}

//==============================================================================
void SynthPlugin::allNotesOff (int midiChannel, bool allowTailOff)
{
    // The base class stops the notes on midiChannel; afterwards every voice is killed, whatever
    // the channel or allowTailOff.
    juce::Synthesiser::allNotesOff (midiChannel, allowTailOff);
    for (int i = numVoices; --i >= 0;)
        hostVoices[(size_t) i]->killNote();
}

// Picks among active voices that can play the sound, oldest first. It takes a voice already on the
// same note, then a released one, then one whose key is up, then the oldest, skipping the lowest
// and highest held notes. Example: held notes 60 (oldest), 64 and 67, all keys down, new note 72.
// Then low is 60 and top is 67, no voice matches the first three tests, and 64 is stolen.
juce::SynthesiserVoice* SynthPlugin::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    std::array<juce::SynthesiserVoice*, numVoices> byAge {};
    int count = 0;
    for (auto* voice : hostVoices)
        if (voice->canPlaySound (sound) && voice->isVoiceActive())
            byAge[(size_t) count++] = voice;

    if (count == 0)
        return nullptr;

    std::sort (byAge.begin(), byAge.begin() + count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) {
        return a->wasStartedBefore (*b);
    });

    // The lowest and the highest note still held (not released) stay; one held note is kept
    // as the lowest.
    const juce::SynthesiserVoice* low = nullptr;
    const juce::SynthesiserVoice* top = nullptr;
    for (int i = 0; i < count; ++i)
    {
        const auto* voice = byAge[(size_t) i];
        if (voice->isPlayingButReleased())
            continue;
        const int note = voice->getCurrentlyPlayingNote();
        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;
        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }
    if (top == low)
        top = nullptr;

    const auto firstOldest = [&] (auto&& wanted) -> juce::SynthesiserVoice* {
        for (int i = 0; i < count; ++i)
            if (wanted (byAge[(size_t) i]))
                return byAge[(size_t) i];
        return nullptr;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    if (auto* samePitch = firstOldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return samePitch;
    if (auto* released = firstOldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return released;
    if (auto* pedalled = firstOldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return pedalled;
    if (auto* oldest = firstOldest (unprotected))
        return oldest;

    // This is reached only when every active voice is low or top: the top voice is stolen when
    // there is one, otherwise the low voice.
    return top != nullptr ? const_cast<juce::SynthesiserVoice*> (top) : const_cast<juce::SynthesiserVoice*> (low);
}

void SynthPlugin::prepareVoices (int maxSamples, int maxChannels)
{
    for (auto* voice : hostVoices)
        voice->prepare (maxSamples, maxChannels);
}

// Every voice is reset first; allNotesOff then stops the notes and kills every voice.
void SynthPlugin::resetVoices()
{
    for (int i = numVoices; --i >= 0;)
        hostVoices[(size_t) i]->reset();
    allNotesOff (0, false);
}

// While the debugger is attached every change is a record in the block's bounded queue:
// idle voices would fill it and push out the records of the notes that sound.
bool SynthPlugin::reachesVoice (const SynthPluginVoice& voice) noexcept
{
    // Without the debugger every voice gets the call; with it attached, only the active voices do.
    return ! voice.isAttached() || voice.isVoiceActive();
}

void SynthPlugin::sendPitchWheel (int value)
{
    for (auto* voice : hostVoices)
        if (reachesVoice (*voice))
            voice->onPitchWheel (value);
}

void SynthPlugin::sendController (int controller, int value)
{
    for (auto* voice : hostVoices)
        if (reachesVoice (*voice))
            voice->onControlChange (controller, value);
}
} // namespace Engine
