// The names in which the effect host and the synth host differ and nothing else: the
// exports they resolve, the labels their crash reports give, the debugger's event kinds and
// the texts of a failed load's alert. Each line holds both, the synth's first.
#pragma once

#include "engine/debug/DebugState.h"
#include "hosts/LegacyCalls.h"

#include <plugin.h>

#include <type_traits>

namespace Engine
{
template <typename Object>
struct LegacyKind
{
    static constexpr bool synth = std::is_same_v<Object, MiniPlugin::Synth>;

    static constexpr const char* what = synth ? "synth" : "effect";
    // The effect host's log lines have always been left open, the next one joining them.
    static constexpr const char* logLineEnd = synth ? "\n" : "";
    static constexpr const char* createExport = synth ? "synthCreate" : "effectCreate";
    static constexpr const char* destroyExport = synth ? "synthDestroy" : "effectDestroy";
    static constexpr const char* processExport = synth ? "synthProcess" : "effectProcess";
    static constexpr const char* onControlExport = synth ? "synthOnControl" : "effectOnControl";
    static constexpr const char* onPresetExport = synth ? "synthOnPreset" : "effectOnPreset";

    static constexpr const char* processLabel = synth ? "MySynth::process" : "MyEffect::process";
    static constexpr const char* onControlLabel = synth ? "MySynth::onControl" : "MyEffect::onControl";
    static constexpr const char* onPresetLabel = synth ? "MySynth::onPreset" : "MyEffect::onPreset";
    static constexpr const char* setSampleRateLabel = synth ? "MySynth::setSampleRate" : "MyEffect::setSampleRate";

    static constexpr auto processEvent = synth ? Debug::EventKind::synthProcess : Debug::EventKind::process;
    static constexpr auto controlEvent = synth ? Debug::EventKind::synthControl : Debug::EventKind::control;
    static constexpr auto presetEvent = synth ? Debug::EventKind::synthPreset : Debug::EventKind::preset;

    static constexpr LegacyCalls::LoadWarnings warnings {
        synth ? "Synth Belmor" : "Effect Belmor",
        synth ? "Could not find mini plugin. Check that the mini plugin (e.g. MySynth.so)\n"
                "exists in the build folder of your Vemra Projects folder. If coding/debugging, these\n"
                "files are in the ../build folder adjacent to your MySynth folder.\n"
              : "Could not find mini plugin. Check that the mini plugin (e.g. MyEffect.so)\n"
                "exists in the build folder of your Vemra Projects folder. If coding/debugging, these\n"
                "files are in the ../build folder adjacent to your MyEffect folder.\n",
        LegacyCalls::loadFailedWarning
    };
};
} // namespace Engine
