// The calls both legacy hosts (effect and synth) make alike into a mini-plugin's optional
// exports: the background picture and the debug data, each inside the crash guard.
#pragma once

#include "engine/debug/DebugCopies.h"
#include "engine/debug/DebugSharedMemory.h"
#include "engine/debug/DebugState.h"
#include "engine/hosts/IPlugin.h"
#include "engine/hosts/PluginStatus.h"
#include "platform/DynamicLibrary.h"

#include <plugin.h>

namespace Engine::LegacyCalls
{
/** True for version words of 0.7.2 and later, the first whose objects the hosts can run. */
bool isSupportedVersion (std::uint32_t word);

/** What a host says when a load that is not quiet fails: the alert's title and texts. */
struct LoadWarnings
{
    const char* title;
    const char* notFound;
    const char* loadFailed;
};

/** The loadFailed text of both hosts. */
inline constexpr const char* loadFailedWarning =
    "Could not load mini plugin. The .so file was found, but failed to initialise.\n"
    "This is normally a result of code errors; check initialising code, global variables,\n"
    "array access, and pointer usage. This is not generally an issue in process().\n";

/** Opens the library the status names (see LibraryOpening) and reads its version word under
    a guard: 0 when it is open and supported, else the status code of the failure (1 missing,
    3 not loadable, 9 faulted, 10 too old), after the warning for a load that is not quiet.
    path receives the file's full path once it is found. */
int openSupported (PluginStatus& status, Platform::DynamicLibrary& library, MiniPlugin::GetVersionFunction& getVersion,
                   std::uint32_t& version, juce::String& path, bool quiet, const LoadWarnings& warnings);

/** Copies inputs 0 and 1 to outputs 0 and 1 where they differ. */
void passThrough (const float** inputs, float** outputs, int numSamples) noexcept;

/** Calls the picture export under a guard (a fault is reported against callStatus) and
    decodes its Base64 text into picture; false, leaving picture, when there is none. */
bool readBackground (MiniPlugin::GetBackgroundFunction getBackground, PluginStatus& callStatus,
                     juce::MemoryBlock& picture);

/** getBackground of both hosts: refreshes the status' cached picture from the mini-plugin
    and copies it into picture when there is one; status 1 without a library, 5 when the
    export is missing (said with what, "effect" or "synth"). */
void refreshBackground (MiniPlugin::GetBackgroundFunction getBackground, bool libraryOpen, PluginStatus& status,
                        const char* what, juce::MemoryBlock& picture);

/** getDebugData of both hosts: each wanted output from the attached debugger's block where
    it has one, the rest from the object through the export (when callable), copied into
    copies under a guard; a fault halts the mini-plugin (status 9, reported later). */
int readDebugData (DebugCopies& copies, Debug::SharedMemory<Debug::State>* shared, bool callable,
                   MiniPlugin::GetDebugDataFunction getDebugData, MiniPlugin::Effect* object, PluginStatus& status,
                   const float** debugAudio, IPlugin::GraphDestination* graph, vemra::Console** console);
} // namespace Engine::LegacyCalls
