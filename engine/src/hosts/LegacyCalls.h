// The calls both legacy hosts (effect and synth) make alike into a mini-plugin's optional
// exports: the background picture and the debug data, each inside the crash guard.
#pragma once

#include "engine/debug/DebugCopies.h"
#include "engine/debug/DebugSharedMemory.h"
#include "engine/debug/DebugState.h"
#include "engine/hosts/IPlugin.h"
#include "engine/hosts/PluginStatus.h"

#include <plugin.h>

namespace Engine::LegacyCalls
{
/** True for version words of 0.7.2 and later, the first whose objects the hosts can run. */
bool isSupportedVersion (std::uint32_t word);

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
