// The synth host's exports: those every legacy host resolves, and its note objects' own,
// which its voices call.
#pragma once

#include "engine/hosts/LegacyExports.h"
#include "engine/hosts/SynthPluginVoice.h"

namespace Engine
{
struct SynthExports : LegacyExports<MiniPlugin::Synth>
{
    SynthPluginVoice::NoteExports notes;
};
} // namespace Engine
