/*
 * Resolves a sound mini-plugin's exports and creates an instance, refusing one whose exports
 * disagree with its own control record. resolveExports requires the core exports and a matching
 * ABI version, then looks up the optional ones. create calls the create export under the crash
 * guard, then check under a second guard. check compares each control's name, type, range and
 * default between the record and the per-control exports, and only then copies the record and
 * current values into the caller's Parameters. A sound refused or faulting after creation is
 * destroyed with destroyQuietly.
 */
#include "hosts/SoundCreation.h"

#include "hosts/ExportTable.h"
#include "engine/hosts/GuardedCall.h"
#include "records/ControlRecords.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine
{
// Returns an empty string when the sound is accepted, else the reason it is refused. The checks
// run in order: record present, count within 0..maxControls and equal to the record's, one or two
// channels, the record's own checks, then every control.
juce::String SoundCreation::check (const SoundPlugin::Exports& from, MiniPlugin::Handle sound,
                                   MiniPlugin::Parameters& copy, int& channels)
{
    // Runs under a crash guard: every pointer here comes from the sound.
    const auto* record = from.getControls (sound);
    const int count = from.getNumControls (sound);
    const int soundChannels = from.getNumChannels (sound);

    if (record == nullptr)
        return "it hands out no controls";
    // For example, an export counting 3 against a record of 4 gives "it counts 3 controls, its
    // record 4".
    if (count < 0 || count > SoundPlugin::maxControls || (std::uint32_t) count != record->count)
        return "it counts " + juce::String (count) + " controls, its record " + juce::String (record->count);
    if (soundChannels != 1 && soundChannels != 2)
        return "it has " + juce::String (soundChannels) + " channels";
    // The record's own checks are the ones the build tool's probe makes too.
    if (const auto problem = MiniPlugin::ControlRecords::checkSound (*record); problem.found())
        return problem.detail;

    for (int i = 0; i < count; ++i)
    {
        const auto& control = record->items[i];
        const auto which = "control " + juce::String (i);

        const char* name = from.getControlName (sound, i);
        // A null name from the export refuses the sound, like a name that differs.
        if (name == nullptr || ! (control.name == name))
            return which + " is named differently by its export";
        if (from.getControlType (sound, i) != control.type)
            return which + " has another type in its export";
        if (from.getControlMin (sound, i) != control.min || from.getControlMax (sound, i) != control.max)
            return which + " has another range in its exports";
        if (from.getControlDefault (sound, i) != control.initial)
            return which + " has another default in its export";
    }

    // Copying starts only after every check passed, so on refusal copy and channels are left
    // unchanged.
    std::copy_n (record->items, count, copy.items);
    copy.count = (std::uint32_t) count;
    copy.groups.count = record->groups.count;
    std::copy_n (record->groups.items, record->groups.count, copy.groups.items);
    channels = soundChannels;

    // Only finite current values replace the record's; a NaN or infinite value keeps the record's
    // value.
    for (int i = 0; i < count; ++i)
        if (const float value = from.getControlValue (sound, i); std::isfinite (value))
            copy.items[i].value = value;

    return {};
}

int SoundCreation::resolveExports (Platform::DynamicLibrary& library, SoundPlugin::Exports& found, PluginStatus& named,
                                   const juce::String& path)
{
    // Resolved once here: the audio thread never looks a name up.
    ExportTable table (library);

    MiniPlugin::GetABIVersionFunction getABIVersion = nullptr;
    table.require (getABIVersion, MiniPlugin::Sound::Exports::getMiniPluginABIVersion);
    table.require (found.create, MiniPlugin::Sound::Exports::soundCreate);
    table.require (found.destroy, MiniPlugin::Sound::Exports::soundDestroy);
    table.require (found.onControl, MiniPlugin::Sound::Exports::soundOnControl);
    table.require (found.onPreset, MiniPlugin::Sound::Exports::soundOnPreset);
    table.require (found.process, MiniPlugin::Sound::Exports::soundProcess);
    table.require (found.getControls, MiniPlugin::Sound::Exports::getControls);
    table.require (found.getNumControls, MiniPlugin::Sound::Exports::soundGetNumControls);
    table.require (found.getNumChannels, MiniPlugin::Sound::Exports::soundGetNumChannels);
    table.require (found.getControlValue, MiniPlugin::Sound::Exports::soundGetControlValue);
    table.require (found.getControlName, MiniPlugin::Sound::Exports::soundGetControlName);
    table.require (found.getControlType, MiniPlugin::Sound::Exports::soundGetControlType);
    table.require (found.getControlMin, MiniPlugin::Sound::Exports::soundGetControlMin);
    table.require (found.getControlMax, MiniPlugin::Sound::Exports::soundGetControlMax);
    table.require (found.getControlDefault, MiniPlugin::Sound::Exports::soundGetControlDefault);

    std::uint32_t abi = 0;
    // The ABI export is called only when it was found; a fault while asking returns statusCrashed
    // before anything else is checked.
    if (getABIVersion != nullptr
        && ! guardedRun (named, CallThread::message, "getMiniPluginABIVersion", entryOf (getABIVersion),
                         [&] { abi = getABIVersion(); }))
        return statusCrashed;

    // A missing required export or a different ABI version refuses the library as outdated.
    if (! table.hasEveryRequired() || abi != MiniPlugin::ABI_VERSION)
    {
        Platform::Log::out (
            ("Refused mini plugin (" + path + "): it does not offer Sound ABI version 1\n").toStdString());
        return statusOutdated;
    }

    // Optional exports may stay null once resolved; the sound is accepted without them.
    table.resolve (found.processWithInput, MiniPlugin::Sound::Exports::soundProcessWithInput);
    table.resolve (found.getNumPresets, MiniPlugin::Sound::Exports::soundGetNumPresets);
    table.resolve (found.getPresetName, MiniPlugin::Sound::Exports::soundGetPresetName);
    table.resolve (found.getControlMetadataVersion, MiniPlugin::Sound::Exports::soundGetControlMetadataVersion);
    table.resolve (found.getControlScope, MiniPlugin::Sound::Exports::soundGetControlScope);
    table.resolve (found.getControlScopeStart, MiniPlugin::Sound::Exports::soundGetControlScopeStart);
    table.resolve (found.getControlScopeSize, MiniPlugin::Sound::Exports::soundGetControlScopeSize);
    table.resolve (found.isControlInput, MiniPlugin::Sound::Exports::soundIsControlInput);
    table.resolve (found.getDebugData, "getDebugData");
    table.resolve (found.getBackground, "getBackground");
    return statusOk;
}

bool SoundCreation::create (const SoundPlugin::Exports& from, float rate, PluginStatus& callStatus,
                            MiniPlugin::Parameters& controls, MiniPlugin::Handle& instance, int& channels)
{
    MiniPlugin::Handle created = nullptr;

    // A fault in create returns false at once; there is no handle to destroy.
    if (! guardedRun (callStatus, CallThread::message, "soundCreate", entryOf (from.create),
                      [&] { created = from.create (rate); }))
        return false;

    // A null handle from a create that returned is a refusal, not a crash.
    if (created == nullptr)
    {
        callStatus.code = statusCreateFailed;
        return false;
    }

    juce::String problem;
    // A fault during check destroys the new sound and reports statusCrashed.
    if (! guardedRun (callStatus, CallThread::message, "soundCreate", entryOf (from.create),
                      [&] { problem = check (from, created, controls, channels); }))
    {
        destroyQuietly (from, created);
        callStatus.code = statusCrashed;
        return false;
    }

    // A refusal is logged under the status name; the sound is destroyed and statusCreateFailed is
    // set.
    if (problem.isNotEmpty())
    {
        Platform::Log::out (
            ("Refused mini plugin (" + juce::String::fromUTF8 (callStatus.name) + "): " + problem + "\n")
                .toStdString());
        destroyQuietly (from, created);
        callStatus.code = statusCreateFailed;
        return false;
    }

    // instance is written only on success and otherwise keeps its old value.
    instance = created;
    return true;
}

void SoundCreation::destroyQuietly (const SoundPlugin::Exports& from, MiniPlugin::Handle sound)
{
    // A failing destroy is ignored: the sound is forgotten either way.
    Platform::Fault fault;
    // The fault record is dropped, so a crashing destroy neither changes a status nor is reported.
    Platform::CrashGuard::call ([&] { from.destroy (sound); }, fault);
}
} // namespace Engine
