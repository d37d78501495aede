// A voice of the synth host: it drives one of the mini-plugin's note objects through the
// note exports, each under the crash guard, or, while the step debugger is attached, queues
// the same calls as events for the harness. Without a note (nothing loaded, or the synth
// created none) a held note sounds as a sine at its pitch with its velocity as amplitude.
//
// Processing and the note calls are kept out of the debugger's attach and detach by the
// voice's own semaphore.
#pragma once

#include "engine/debug/DebugInstance.h"
#include "engine/hosts/PluginStatus.h"
#include "engine/hosts/Voice.h"

#include <plugin.h>

#include <atomic>

namespace Engine
{
class SynthPluginVoice final : public Voice, public Debug::Instance
{
public:
    /** The note exports a voice calls; null where the library lacks one. */
    struct NoteExports
    {
        MiniPlugin::Note::StartFunction start = nullptr;
        MiniPlugin::Note::StopFunction stop = nullptr;
        MiniPlugin::Note::PitchWheelFunction pitchWheel = nullptr;
        MiniPlugin::Note::ControlChangeFunction controlChange = nullptr;
        MiniPlugin::Note::ProcessFunction process = nullptr;
    };

    /** hostStatus is the owning host's, which every guarded call reports against;
        exports are the host's, read as the calls are made. */
    SynthPluginVoice (int voiceIndex, PluginStatus& hostStatus, const NoteExports& exports);

    int getIndex() const noexcept { return index; }

    /** The mini-plugin's note object this voice drives, or null. Set only while no block
        renders (a load or an unload, under the processor's plug-in lock). */
    void setNote (MiniPlugin::Note* newNote) noexcept { note = newNote; }
    MiniPlugin::Note* getNote() const noexcept { return note; }

    void onStartNote (int noteNumber, float velocity) override;
    bool onStopNote (float velocity) override;
    void onPitchWheel (int value) override;
    void onControlChange (int controller, int value) override;
    bool process (float* const* channels, int channelCount, int sampleCount, int startSample) override;
    void reset() override;

    /** The fallback tone's frequency for the last note started. */
    float getFrequency() const noexcept { return frequency; }

private:
    bool canCall() const noexcept { return note != nullptr && hostStatus.code != statusCrashed; }
    bool appendVoiceEvent (Debug::EventKind kind, std::uint32_t second, std::uint32_t third,
                           std::uint8_t stillSounding) noexcept;
    bool renderFallback (float* const* channels, int sampleCount) noexcept;

    const int index;
    PluginStatus& hostStatus;
    const NoteExports& exports;
    MiniPlugin::Note* note = nullptr;

    float frequency = 440.0f;
    float velocity = 0.0f;
    float phase = 0.0f;
    float increment = 0.0f;
};
} // namespace Engine
