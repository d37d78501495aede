// One loaded live build: the library and the Sound exports the worker calls, with the
// metadata the build was recorded with. Of that metadata only the control count (checked
// against the library's) and the preset names are used; the controls themselves, their
// names, keys and values come from the library. Freeing the last reference unloads the
// library, so every DSP instance made from it must be destroyed first: each instance holds
// a reference while its DSP lives.
#pragma once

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

    Platform::DynamicLibrary library;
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
    MiniPlugin::Sound::GetMetadataVersionFunction getMetadataVersion = nullptr; // optional
    MiniPlugin::Sound::GetControlKeyFunction getControlKey = nullptr;           // optional
};
