// One loaded live build: the library and the Sound exports the worker calls, with the
// metadata the build was recorded with. Of that metadata the control count (checked against
// the library's), the ranges and initial values and the preset names are used; the controls'
// names, keys, scopes and values come from the library. Freeing the last reference unloads the
// library, so every DSP instance made from it must be destroyed first: each instance holds
// a reference while its DSP lives.
#pragma once

#include "engine/hosts/GuardedCall.h"
#include "live/BelmorTarpo.h"

#include "platform/DynamicLibrary.h"

#include <miniplugin.h>

#include <string>

struct BelmorTarpo::Module
{
    explicit Module (juce::var buildMetadata) : metadata (std::move (buildMetadata)) {}

    /** Opens the library and looks the exports up: false, with the reason, when it cannot be
        loaded or misses a required export. */
    bool bind (const juce::String& path, std::string& reason);

    /** The number of controls the metadata records. */
    int metadataControlCount() const;

    /** A number the metadata records for control index ("min", "max", "initial"); otherwise
        when it records none. */
    float metadataControlNumber (int index, const char* name, float otherwise = 0.0f) const;

    /** Runs function, a call into the library (entry the export it calls, named by export, a
        text of static storage), under the crash guard the engine's hosts use: false when it
        faulted or let an exception escape, which the log then reports. The worker alone calls
        it. */
    template <typename Function>
    bool guarded (const char* exportName, const void* entry, Function&& function)
    {
        return Engine::guardedRun (status, Engine::CallThread::message, exportName, entry,
                                   std::forward<Function> (function));
    }

    Platform::DynamicLibrary library;
    Engine::PluginStatus status; // names the build in a fault's report
    juce::var metadata;

    MiniPlugin::Sound::CreateFunction create = nullptr;
    MiniPlugin::Sound::DestroyFunction destroy = nullptr;
    MiniPlugin::Sound::ProcessFunction process = nullptr;
    MiniPlugin::Sound::ProcessWithInputFunction processWithInput = nullptr; // optional
    MiniPlugin::Sound::OnControlFunction onControl = nullptr;
    MiniPlugin::Sound::OnPresetFunction onPreset = nullptr;
    MiniPlugin::Sound::GetNumControlsFunction getNumControls = nullptr;
    MiniPlugin::Sound::GetControlNameFunction getControlName = nullptr;
    MiniPlugin::Sound::GetControlTypeFunction getControlType = nullptr;
    MiniPlugin::Sound::GetControlValueFunction getControlValue = nullptr;
    MiniPlugin::Sound::GetMetadataVersionFunction getMetadataVersion = nullptr;             // optional
    MiniPlugin::Sound::GetControlKeyFunction getControlKey = nullptr;                       // optional
    MiniPlugin::Sound::GetControlScopeFunction getControlScope = nullptr;                   // optional
    MiniPlugin::Sound::GetControlScopeStartFunction getControlScopeStart = nullptr;         // optional
    MiniPlugin::Sound::GetControlScopeSizeFunction getControlScopeSize = nullptr;           // optional
    MiniPlugin::Sound::IsControlInputFunction isControlInput = nullptr;                     // optional
    MiniPlugin::Sound::GetControlCanonicalIndexFunction getControlCanonicalIndex = nullptr; // optional
};
