// The exports a legacy host (effect or synth) resolves from its mini-plugin's library at the
// load, typed for its object: the audio thread never looks a name up.
#pragma once

#include <plugin.h>

namespace Engine
{
template <typename Object>
struct LegacyExports
{
    typename Object::CreateFunction create = nullptr;
    typename Object::DestroyFunction destroy = nullptr;
    typename Object::ProcessFunction process = nullptr;
    typename Object::OnControlFunction onControl = nullptr;
    typename Object::OnPresetFunction onPreset = nullptr;
    MiniPlugin::GetVersionFunction getVersion = nullptr;
    MiniPlugin::GetBackgroundFunction getBackground = nullptr;
    MiniPlugin::GetDebugDataFunction getDebugData = nullptr;
};
} // namespace Engine
