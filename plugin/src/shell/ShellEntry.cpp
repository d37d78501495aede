// The entry of an exported plug-in's shell ("Effect Plugin.so", "Synth Plugin.so"). The file
// the shell was loaded from carries the built sound and the identity record behind the
// shell's own image (ExportPayload); without them there is no plug-in to give: the entry
// answers null and says why in one line. Otherwise JUCE's wrapper builds the processor
// around the sound, and the entry presents the record's id and name, never the identity
// cache the engine's hosts write (which would say 'EFPL' or 'SYPL' for every export).
#include "ShellProcessor.h"
#include "Vst2Presentation.h"
#include "plugin/ExportPayload.h"
#include "platform/Log.h"

#include <atomic>
#include <utility>
#include <map>
#include <mutex>

#ifndef VEMRA_SHELL_SYNTH
 #error "each shell target says whether it plays a synth"
#endif

extern "C" Vst2::AEffect* vemraJuceVstPluginMain (Vst2::audioMasterCallback audioMaster);

namespace
{
constexpr bool playsSynth = VEMRA_SHELL_SYNTH != 0;
constexpr auto recordType = playsSynth ? VemraPluginIdentity::synthType : VemraPluginIdentity::effectType;

// What the entry hands createPluginFilter on the entry's thread, and what it built.
thread_local const ExportPayload* payloadBeingLoaded = nullptr;
thread_local ShellProcessor* processorBeingCreated = nullptr;

std::atomic<Vst2::AEffectDispatcherProc> wrapperDispatcher { nullptr };

std::mutex processorsLock;
std::map<Vst2::AEffect*, ShellProcessor*> processors;

ShellProcessor* processorOf (Vst2::AEffect* effect)
{
    const std::lock_guard<std::mutex> lock (processorsLock);
    const auto found = processors.find (effect);
    return found != processors.end() ? found->second : nullptr;
}

Vst2::VstIntPtr dispatcher (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                            void* ptr, float opt)
{
    // Only the presentation opcodes look the processor up: the rest (MIDI events among them)
    // may come on the audio thread, which never waits for the lock the host's thread takes.
    if (opcode == Vst2::effGetEffectName || opcode == Vst2::effGetProductString)
        if (auto* processor = processorOf (effect))
            return Vst2Presentation::copyName (
                ptr, processor->getRecord().name,
                (opcode == Vst2::effGetEffectName ? Vst2::kVstMaxEffectNameLen : Vst2::kVstMaxProductStrLen) - 1);
    if (Vst2Presentation::answers (opcode))
        return Vst2Presentation::answer (*effect, processorOf (effect), opcode, index, value, ptr);

    const auto forward = wrapperDispatcher.load();
    if (opcode == Vst2::effClose)
    {
        const std::lock_guard<std::mutex> lock (processorsLock);
        processors.erase (effect);
    }
    return forward (effect, opcode, index, value, ptr, opt);
}

Vst2::AEffect* refuse (const std::string& why)
{
    Platform::Log::error ((playsSynth ? "Synth Plugin: no plug-in: " : "Effect Plugin: no plug-in: ") + why + "\n");
    return nullptr;
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Only this file's entry reaches the wrapper, and always with a payload.
    jassert (payloadBeingLoaded != nullptr);
    auto* processor = new ShellProcessor (payloadBeingLoaded->record, payloadBeingLoaded->sound.getPath(),
                                          ExportPayload::ownFile(), playsSynth);
    processorBeingCreated = processor;
    return processor;
}

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback audioMaster)
{
    const std::string ownFile = ExportPayload::ownFile();
    if (ownFile.empty())
        return refuse ("the shell cannot find its own file");

    const auto payload = ExportPayload::open (ownFile, recordType);
    if (! payload)
        return refuse (payload.error());

    payloadBeingLoaded = &payload.value();
    processorBeingCreated = nullptr;
    auto* effect = vemraJuceVstPluginMain (audioMaster);
    payloadBeingLoaded = nullptr;
    auto* processor = std::exchange (processorBeingCreated, nullptr);
    if (effect == nullptr)
        return refuse ("the plug-in could not be created");

    if (processor == nullptr || ! processor->isSoundLoaded())
    {
        const auto why = processor != nullptr ? ": " + processor->getLoadFailure() : std::string();
        effect->dispatcher (effect, Vst2::effClose, 0, 0, nullptr, 0.0f);
        return refuse (ownFile + ": its built sound could not be loaded" + why);
    }

    {
        const std::lock_guard<std::mutex> lock (processorsLock);
        processors[effect] = processor;
    }
    Vst2Presentation::present (*effect);
    effect->uniqueID = Vst2::VstInt32 (processor->getRecord().id);
    wrapperDispatcher.store (effect->dispatcher);
    effect->dispatcher = dispatcher;
    return effect;
}

// The older entry, which some hosts look for first; named by its assembler label, as the
// wrapper's own is.
extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* vemraMainEntry (
    Vst2::audioMasterCallback audioMaster) __asm__("main");
extern "C" Vst2::AEffect* vemraMainEntry (Vst2::audioMasterCallback audioMaster) { return VSTPluginMain (audioMaster); }
