// Reads what the window shows of a Sound from its exports: which parts its controls belong
// to (for the window's preset copy) and its picture. The exports are the user's code and the
// part names their memory: every call runs under a crash guard, and one that faults reads as
// no answer instead of taking the host down.
#pragma once

#include "engine/hosts/LoadFacts.h"
#include "engine/hosts/SoundPlugin.h"

namespace Engine
{
class SoundParts
{
public:
    /** Fills the facts' parts for the first count controls of the instance. Run it where the
        instance does not play (a load before it plays, a re-creation under the host's lock). */
    static void read (const SoundPlugin::Exports& from, MiniPlugin::Handle instance, int count, LoadFacts& into);
    /** Calls the picture export under a guard (a fault is reported against callStatus) and
        decodes it into picture, empty when there is none; false when the call faulted. */
    static bool readBackground (const SoundPlugin::Exports& from, PluginStatus& callStatus, juce::MemoryBlock& picture);
};
} // namespace Engine
