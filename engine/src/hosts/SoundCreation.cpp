#include "hosts/SoundCreation.h"

#include "hosts/ExportTable.h"
#include "engine/hosts/GuardedCall.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine
{
namespace
{
template <std::uint32_t Size>
bool isTerminated (const MiniPlugin::Text<Size>& text)
{
    return std::memchr (text.string, 0, sizeof (text.string)) != nullptr;
}
} // namespace

juce::String SoundCreation::check (const SoundPlugin::Exports& from, MiniPlugin::Handle sound,
                                   MiniPlugin::Parameters& copy, int& channels)
{
    // Runs under a crash guard: every pointer here comes from the sound.
    const auto* record = from.getControls (sound);
    const int count = from.getNumControls (sound);
    const int soundChannels = from.getNumChannels (sound);

    if (record == nullptr)
        return "it hands out no controls";
    if (count < 0 || count > SoundPlugin::maxControls || (std::uint32_t) count != record->count)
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

    std::copy_n (record->items, count, copy.items);
    copy.count = (std::uint32_t) count;
    copy.groups.count = record->groups.count;
    std::copy_n (record->groups.items, record->groups.count, copy.groups.items);
    channels = soundChannels;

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
    table.require (getABIVersion, "getMiniPluginABIVersion");
    table.require (found.create, "soundCreate");
    table.require (found.destroy, "soundDestroy");
    table.require (found.onControl, "soundOnControl");
    table.require (found.onPreset, "soundOnPreset");
    table.require (found.process, "soundProcess");
    table.require (found.getControls, "getControls");
    table.require (found.getNumControls, "soundGetNumControls");
    table.require (found.getNumChannels, "soundGetNumChannels");
    table.require (found.getControlValue, "soundGetControlValue");
    table.require (found.getControlName, "soundGetControlName");
    table.require (found.getControlType, "soundGetControlType");
    table.require (found.getControlMin, "soundGetControlMin");
    table.require (found.getControlMax, "soundGetControlMax");
    table.require (found.getControlDefault, "soundGetControlDefault");

    std::uint32_t abi = 0;
    if (getABIVersion != nullptr
        && ! guardedRun (named, CallThread::message, "getMiniPluginABIVersion", entryOf (getABIVersion),
                         [&] { abi = getABIVersion(); }))
        return statusCrashed;

    if (! table.hasEveryRequired() || abi != MiniPlugin::ABI_VERSION)
    {
        Platform::Log::out (
            ("Refused mini plugin (" + path + "): it does not offer Sound ABI version 1\n").toStdString());
        return statusOutdated;
    }

    table.resolve (found.processWithInput, "soundProcessWithInput");
    table.resolve (found.getNumPresets, "soundGetNumPresets");
    table.resolve (found.getPresetName, "soundGetPresetName");
    table.resolve (found.getControlMetadataVersion, "soundGetControlMetadataVersion");
    table.resolve (found.getControlScope, "soundGetControlScope");
    table.resolve (found.getControlScopeStart, "soundGetControlScopeStart");
    table.resolve (found.getControlScopeSize, "soundGetControlScopeSize");
    table.resolve (found.isControlInput, "soundIsControlInput");
    table.resolve (found.getDebugData, "getDebugData");
    table.resolve (found.getBackground, "getBackground");
    return statusOk;
}

bool SoundCreation::create (const SoundPlugin::Exports& from, float rate, PluginStatus& callStatus,
                            MiniPlugin::Parameters& controls, MiniPlugin::Handle& instance, int& channels)
{
    MiniPlugin::Handle created = nullptr;

    if (! guardedRun (callStatus, CallThread::message, "soundCreate", entryOf (from.create),
                      [&] { created = from.create (rate); }))
        return false;

    if (created == nullptr)
    {
        callStatus.code = statusCreateFailed;
        return false;
    }

    juce::String problem;
    if (! guardedRun (callStatus, CallThread::message, "soundCreate", entryOf (from.create),
                      [&] { problem = check (from, created, controls, channels); }))
    {
        destroyQuietly (from, created);
        callStatus.code = statusCrashed;
        return false;
    }

    if (problem.isNotEmpty())
    {
        Platform::Log::out (
            ("Refused mini plugin (" + juce::String::fromUTF8 (callStatus.name) + "): " + problem + "\n")
                .toStdString());
        destroyQuietly (from, created);
        callStatus.code = statusCreateFailed;
        return false;
    }

    instance = created;
    return true;
}

void SoundCreation::destroyQuietly (const SoundPlugin::Exports& from, MiniPlugin::Handle sound)
{
    // A failing destroy is ignored: the sound is forgotten either way.
    Platform::Fault fault;
    Platform::CrashGuard::call ([&] { from.destroy (sound); }, fault);
}
} // namespace Engine
