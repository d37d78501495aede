// Reads which parts a Sound's controls belong to from its metadata exports, for the window's
// preset copy. The exports are the user's code and the part names their memory: every call
// runs under a crash guard, and one that faults reads as no answer instead of taking the
// host down.
#pragma once

#include "engine/LoadFacts.h"
#include "engine/SoundPlugin.h"

class SoundParts
{
public:
    /** Fills the facts' parts for the first count controls of the instance. Run it where the
        instance does not play (a load before it plays, a re-creation under the host's lock). */
    static void read (const SoundPlugin::Exports& from, MiniPlugin::Handle instance, int count, LoadFacts& into);
};
