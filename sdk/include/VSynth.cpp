// The unit that turns a synth into a mini-plugin of the legacy synth ABI: the build
// compiles it with PLUGIN_NAME set to the synth's class.
#define VEMRA 1

#include "VSynth.h"

#ifndef PLUGIN_NAME
 #define PLUGIN_NAME MySynth
#endif

#ifdef PLUGIN_HEADER
 #include PLUGIN_HEADER
#else
 #include PLUGIN_V
#endif

namespace
{
/** VSynth around a new PLUGIN_NAME, default-constructible as the export helpers need. */
struct PluginSynth : VSynth
{
    PluginSynth() : VSynth (vemra::adapters::make<PLUGIN_NAME>()) {}
};
} // namespace

PLUGIN (MiniPlugin::Synth)

PTR_FUNCTION synthCreate (float sampleRate)
{
    return MiniPlugin::Exports::create<PluginSynth, MiniPlugin::Synth> ([sampleRate] { vemra::fs = sampleRate; });
}

MINIPLUGIN_SYNTH_EXPORTS (PluginSynth)
