// The unit that turns an effect into a mini-plugin of the legacy effect ABI: the build
// compiles it with PLUGIN_NAME set to the effect's class.
#define VEMRA 1

#include "VEffect.h"

#ifndef PLUGIN_NAME
 #define PLUGIN_NAME MyEffect
#endif

#ifdef PLUGIN_HEADER
 #include PLUGIN_HEADER
#else
 #include PLUGIN_V
#endif

namespace
{
/** VEffect around a new PLUGIN_NAME, default-constructible as the export helpers need. */
struct PluginEffect : VEffect
{
    PluginEffect() : VEffect (vemra::adapters::make<PLUGIN_NAME>()) {}
};
} // namespace

PLUGIN (MiniPlugin::Effect)

PTR_FUNCTION effectCreate (float sampleRate)
{
    return MiniPlugin::Exports::create<PluginEffect, MiniPlugin::Effect> ([sampleRate] { vemra::fs = sampleRate; });
}

MINIPLUGIN_EFFECT_EXPORTS (PluginEffect)
